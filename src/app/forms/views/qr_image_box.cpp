/*
 * Loads a QR picture from a web address and paints it centred in a white rounded card. setAddress
 * resets the box and starts run, which awaits fetch; fetch downloads within its limits and has
 * decode turn the bytes into an image through onWorker. Failures travel as exceptions from fetch
 * to run, which logs them and leaves the card empty. A request number, raised for each new
 * address, keeps a late answer from replacing a newer one.
 */
#include "forms/views/qr_image_box.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "forms/forms_log.h"

namespace {
constexpr int kShadowBlur = 24;
constexpr int kShadowOffset = 4;
constexpr int kTransferTimeoutMs = 60000;
}  // namespace

namespace qr_image {

QImage decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
  return reader.read();
}

Task<QImage> fetch(QNetworkAccessManager& network, QString address, AddressCheck allowed) {
  if (!allowed || !allowed(address)) throw AppException(QStringLiteral("The QR image address is not allowed"));
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  // Counts time without transferred bytes, not the whole download: a slow but steady reply may
  // take longer than 60 seconds.
  request.setTransferTimeout(kTransferTimeoutMs);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(network.get(request),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
  // Shared, not held by reference: the handlers stay connected until the reply's deferred
  // deletion, which may come after this coroutine's frame is gone.
  auto refused = std::make_shared<QString>();
  QNetworkReply* raw = reply.get();
  QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, url, allowed, refused](const QUrl& to) {
    const QUrl target = url.resolved(to);
    if (target.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 && allowed(target.toString())) {
      Q_EMIT raw->redirectAllowed();
      return;
    }
    *refused = QStringLiteral("a redirect to another scheme or a refused address");
    raw->abort();
  });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, refused] {
    const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kMaxBytes) {
      *refused = QStringLiteral("more than 5 MiB");
      raw->abort();
    }
  });
  // Covers a body sent without a length. The first reason recorded is kept, and this handler does
  // not abort a reply already refused.
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, refused](qint64 received, qint64) {
    if (received > kMaxBytes && refused->isEmpty()) {
      *refused = QStringLiteral("more than 5 MiB");
      raw->abort();
    }
  });

  co_await qCoro(raw).waitForFinished();
  // Tested before the reply's error, since abort sets one too and would hide the real reason.
  if (!refused->isEmpty()) throw AppException(QStringLiteral("The QR image was refused: ") + *refused);
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without an HTTP answer the status is invalid and the message reads HTTP 0. A 204 gets through
  // here, but its empty body then fails to decode.
  if (raw->error() != QNetworkReply::NoError || !status.isValid() || status.toInt() < 200 || status.toInt() >= 300) {
    throw AppException(QStringLiteral("The QR image could not be loaded (HTTP %1)").arg(status.toInt()));
  }
  const QByteArray bytes = raw->readAll();
  if (bytes.size() > kMaxBytes) throw AppException(QStringLiteral("The QR image was refused: more than 5 MiB"));
  Task<QImage> decoding = onWorker([bytes] { return decode(bytes); });
  QImage image = co_await std::move(decoding);
  if (image.isNull()) throw AppException(QStringLiteral("The QR image is no picture of at most 4096 × 4096 px"));
  co_return image;
}

}  // namespace qr_image

QrImageBox::QrImageBox(qr_image::AddressCheck allowed, QWidget* parent) : QWidget(parent), _allowed(std::move(allowed)) {
  setObjectName(QStringLiteral("qrImageBox"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(kShadowBlur);
  shadow->setOffset(0, kShadowOffset);
  shadow->setColor(QColor(0, 0, 0, 28));
  setGraphicsEffect(shadow);
}

QrImageBox::~QrImageBox() = default;

QSize QrImageBox::sizeHint() const { return {kCardWidth, kCardWidth}; }

QRect QrImageBox::imageArea() const { return QRect(kPadding, kPadding, kSide, kSide); }

void QrImageBox::setAddress(const QString& address) {
  // A repeated address does nothing, even after a failure. _address starts unset, so the first
  // call gets through.
  if (_address == address) return;
  _address = address;
  _image = QImage();
  _state = State::loading;
  update();
  // A client per box and no cache: the picture stays in memory only while it is shown.
  if (!_network) _network = std::make_shared<QNetworkAccessManager>();
  // The shared client outlives the box if a load is still running. If address A is request 1 and B
  // request 2, A's late answer finds _request at 2 and is dropped.
  detach(run(QPointer<QrImageBox>(this), _network, address, _allowed, ++_request), "QR image");
}

Task<void> QrImageBox::run(QPointer<QrImageBox> box, std::shared_ptr<QNetworkAccessManager> network, QString address,
                           qr_image::AddressCheck allowed, quint64 request) {
  std::optional<QImage> image;
  try {
    Task<QImage> fetching = qr_image::fetch(*network, address, allowed);
    image = co_await std::move(fetching);
  } catch (...) {
    qCInfo(lcForms).noquote() << QStringLiteral("QR image not shown: ") + describeError(std::current_exception());
  }
  // The box may have been deleted during the await, so the weak pointer is tested before a member
  // is read.
  if (!box || box->_request != request) co_return;
  box->_image = image ? *image : QImage();
  box->_state = image ? State::shown : State::failed;
  box->update();
}

void QrImageBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), 16, 16);
  p.fillPath(card, Qt::white);
  if (_image.isNull()) return;
  const QRect area = imageArea();
  // Fitted whole into the area, its sides in their own proportion.
  const double scale = std::min(double(area.width()) / _image.width(), double(area.height()) / _image.height());
  const QSize fitted(qRound(_image.width() * scale), qRound(_image.height() * scale));
  // A 400 × 200 picture has scale 0.5 and is fitted to 200 × 100, so it is drawn at x 16 and y 16
  // + 50 = 66. Smaller pictures are scaled up the same way.
  const QRect target(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                     fitted.width(), fitted.height());
  p.drawImage(target, _image);
}
