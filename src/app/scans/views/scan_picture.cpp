/*
 * Downloads a picture, decodes it on a worker and draws it fitted into a widget, with optional
 * zoom and pan. load() clears the old picture and starts run() detached; run() waits for fetch()
 * and hands the result back through setState(). A request number ties the two together, so a
 * result whose number is out of date is dropped. Wheel, pinch and drag change the scale and the
 * pan, from which pictureRect() derives the drawn rectangle, while clampPan() keeps the pan in
 * bounds.
 */
#include "scans/views/scan_picture.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/async/on_worker.h"
#include "base/errors/app_exception.h"
#include "base/errors/format_error.h"
#include "cloud/http/http_exchange.h"
#include "scans/scans_log.h"
#include "scans/views/scan_route.h"
#include "scans/views/scan_widgets.h"
#include "ui/kv/kv_spinner.h"
#include "ui/theme/app_theme.h"

namespace scan_picture {

// `network` is a reference held across the wait, so the caller must keep the manager alive until
// the task ends; run() does so with its shared pointer.
Task<QImage> fetch(QNetworkAccessManager& network, QUrl url) {
  const QNetworkRequest request(url);
  Task<HttpResponse> sending =
      http_exchange::send(network, request, QByteArrayLiteral("GET"), QByteArray(), std::chrono::seconds(60));
  const HttpResponse response = co_await std::move(sending);
  if (!response.isSuccess()) {
    throw AppException(QStringLiteral("HTTP %1").arg(response.statusCode));
  }
  const QByteArray bytes = response.bodyBytes;
  auto decode = [bytes] { return QImage::fromData(bytes); };
  Task<QImage> decoding = onWorker(std::move(decode));
  QImage image = co_await std::move(decoding);
  // fromData() answers undecodable or empty data with a null image and does not throw, so the
  // failure is raised here.
  if (image.isNull()) throw FormatError(QStringLiteral("the answer is no picture"));
  co_return image;
}

}  // namespace scan_picture

ScanPictureView::ScanPictureView(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  KvSpinner::Props spinnerProps;
  spinnerProps.color = _props.spinnerColor;
  _spinner = new KvSpinner(spinnerProps, this);
  _spinner->setObjectName(QStringLiteral("scanPictureSpinner"));
  _spinner->hide();
  if (_props.zoomable) {
    setCursor(Qt::OpenHandCursor);
    // Touch screens pinch; touchpads send the platform's own zoom gesture, which needs no grab.
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
  }
}

// The view owns its download: one that goes, or is replaced, stops it.
ScanPictureView::~ScanPictureView() {
  // The QPointer in run() still points here while this body executes, so the number has to change
  // before the abort can wake that coroutine.
  ++_request;  // what the aborted download gives is for nobody
  abortDownloads();
}

void ScanPictureView::abortDownloads() {
  if (!_network) return;
  for (QNetworkReply* reply : _network->findChildren<QNetworkReply*>()) reply->abort();
}

void ScanPictureView::showLoading() { setState(State::loading); }

void ScanPictureView::load(const QUrl& url) {
  _image = QImage();
  _scale = 1.0;
  _pan = {};
  setState(State::loading);
  // A client per view and no cache: the picture stays in memory only while it is shown.
  if (!_network) _network = std::make_shared<QNetworkAccessManager>();
  // Raised before the abort, so that a run woken by it is already out of date: after a second
  // load() the first run holds 1 while _request is 2.
  const quint64 request = ++_request;
  abortDownloads();
  detach(run(QPointer<ScanPictureView>(this), _network, url, request), "scan picture");
}

// Static, with a guarded pointer and a share of the manager: the view may be deleted during the
// wait, and the manager then lives on until this coroutine is done.
Task<void> ScanPictureView::run(QPointer<ScanPictureView> view, std::shared_ptr<QNetworkAccessManager> network,
                                QUrl url, quint64 request) {
  std::optional<QImage> image;
  QString failure;
  try {
    image = co_await scan_picture::fetch(*network, url);
  } catch (...) {
    if (!view || view->_request != request) co_return;  // stopped by its view
    failure = scan_route::shownErrorText(std::current_exception());
    qCInfo(lcScans).noquote() << QStringLiteral("A scan picture could not be loaded: ") + failure;
  }
  if (!view || view->_request != request) co_return;
  if (!image) {
    view->setState(State::failed);
    co_return;
  }
  // Stored before the state changes, because setState() limits the pan by the picture's size and
  // tells its listeners at once.
  view->_image = *image;
  view->setState(State::shown);
}

void ScanPictureView::setState(State state) {
  _state = state;
  _spinner->setVisible(state == State::loading);
  // Called directly to centre the spinner and to limit the pan for a new picture. It passes null,
  // so resizeEvent() must not read its argument.
  resizeEvent(nullptr);
  Q_EMIT stateChanged(state);
  update();
}

void ScanPictureView::resizeEvent(QResizeEvent*) {
  const QSize size = _spinner->sizeHint();
  _spinner->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
  clampPan();
}

QRectF ScanPictureView::fittedRect() const {
  if (_image.isNull() || width() <= 0 || height() <= 0) return {};
  // Scales up as well as down: a picture of 1000 x 2000 in a view of 400 x 400 becomes 200 x 400
  // at (100, 0).
  const QSizeF picture = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
  return QRectF(QPointF((width() - picture.width()) / 2, (height() - picture.height()) / 2), picture);
}

QRectF ScanPictureView::pictureRect() const {
  const QRectF fitted = fittedRect();
  if (fitted.isEmpty()) return fitted;
  const QSizeF zoomed = fitted.size() * _scale;
  const QPointF centre = fitted.center() + _pan;
  return QRectF(centre - QPointF(zoomed.width() / 2, zoomed.height() / 2), zoomed);
}

// The picture may be moved only as far as it is larger than the view.
void ScanPictureView::clampPan() {
  const QRectF fitted = fittedRect();
  if (fitted.isEmpty()) return;
  // Half the overhang: a fitted 200 x 400 at scale 2 in a view of 400 x 400 may move 0 px sideways
  // and 200 px up or down. The floor of 0 keeps the lower bound from passing the upper one, which
  // std::clamp requires.
  const double maxX = std::max(0.0, (fitted.width() * _scale - width()) / 2);
  const double maxY = std::max(0.0, (fitted.height() * _scale - height()) / 2);
  _pan = QPointF(std::clamp(_pan.x(), -maxX, maxX), std::clamp(_pan.y(), -maxY, maxY));
}

void ScanPictureView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (_state == State::shown) {
    const QRectF target = pictureRect();
    if (_props.cornerRadius > 0) {
      QPainterPath clip;
      clip.addRoundedRect(target, _props.cornerRadius, _props.cornerRadius);
      p.setClipPath(clip);
    }
    p.drawImage(target, _image);
  } else if (_state == State::failed) {
    const QColor muted = AppTheme::of(this).colorScheme.onSurfaceVariant;
    const QRectF icon(QPointF(width() / 2.0 - 24, height() / 2.0 - 24), QSizeF(48, 48));
    material_symbols::paint(p, icon, scan_icons::brokenImage, muted, layoutDirection());
  }
}

void ScanPictureView::wheelEvent(QWheelEvent* event) {
  if (!_props.zoomable || _state != State::shown) {
    QWidget::wheelEvent(event);
    return;
  }
  // A common wheel notch is 120: one up multiplies the scale by 1.2, one down divides it by 1.2,
  // and a fine step of 60 gives about 1.095.
  zoomAbout(event->position(), std::pow(1.2, event->angleDelta().y() / 120.0));
  event->accept();
}

bool ScanPictureView::event(QEvent* event) {
  const bool zooming = _props.zoomable && _state == State::shown;
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (!zooming) return QWidget::event(event);
    // The touchpad's pinch: each step gives the change of size as a fraction (0.1 is 10 % larger).
    if (gesture->gestureType() == Qt::ZoomNativeGesture) zoomAbout(gesture->position(), 1 + gesture->value());
    event->accept();
    return true;
  }
  if (event->type() == QEvent::Gesture) {
    auto* gestures = static_cast<QGestureEvent*>(event);
    auto* pinch = static_cast<QPinchGesture*>(gestures->gesture(Qt::PinchGesture));
    if (!zooming || !pinch) return QWidget::event(event);
    // The touch screen's pinch: the factor since its last step, about the fingers' centre.
    if (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)
      zoomAbout(mapFromGlobal(pinch->centerPoint()), pinch->scaleFactor());
    gestures->accept(pinch);
    return true;
  }
  return QWidget::event(event);
}

// Zooms by `factor` within the limits, about `at`: the point of the picture under it stays there.
void ScanPictureView::zoomAbout(QPointF at, double factor) {
  // A touchpad step of -1 or less arrives here as a factor of 0 or below, which would collapse or
  // mirror the picture.
  if (!std::isfinite(factor) || factor <= 0) return;
  const double next = std::clamp(_scale * factor, kMinScale, kMaxScale);
  if (next == _scale) return;
  const QPointF centre = fittedRect().center() + _pan;
  // The point lies at - centre from the centre, and zooming stretches that distance by next /
  // _scale, so the centre moves back by the growth. With the centre at x = 200, the pointer at 300
  // and the scale going from 1 to 2, the pan changes by -100: the centre is at 100 and the point,
  // now 200 away, is still at 300.
  _pan += (at - centre) * (1 - next / _scale);
  _scale = next;
  clampPan();
  update();
}

void ScanPictureView::mousePressEvent(QMouseEvent* event) {
  if (!_props.zoomable || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  _dragFrom = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void ScanPictureView::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragFrom) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // Adds only the step since the last event. As the pan is limited after each step, a drag past
  // the edge stores no excess, and turning back moves the picture at once.
  _pan += event->position() - *_dragFrom;
  _dragFrom = event->position();
  clampPan();
  update();
}

void ScanPictureView::mouseReleaseEvent(QMouseEvent* event) {
  if (!_dragFrom) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  _dragFrom.reset();
  setCursor(Qt::OpenHandCursor);
}
