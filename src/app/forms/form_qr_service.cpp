/*
 * Turns a form's address into a QR code as a PNG, a PDF page or a print job, and runs the steps
 * that publish a form with its code. Publishing goes through FormsRepo one awaited step at a time,
 * because each needs the result of the one before: the form gives the address, the address the
 * image, and the upload the image's address. PDF and print share PrintablePage, so a layout change
 * reaches both.
 */
#include "forms/form_qr_service.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPicture>
#include <cmath>

#include "base/errors/app_exception.h"
#include "forms/forms_log.h"
#include "forms/qr_code.h"
#include "platform/printing.h"

namespace {

constexpr int kPngSide = 512;
// The printable page, in points.
constexpr double kMargin = 56.69;  // 2 cm
constexpr double kTitlePt = 16;
constexpr double kGap = 16;
constexpr double kCodeSide = 200;

QSizeF a4Points() { return QPageSize(QPageSize::A4).size(QPageSize::Point); }

// The page drawn on a painter whose units are points and whose origin is the page's corner.
class PrintablePage {
 public:
  // The code is encoded here, so an address that can't be encoded throws before anything is
  // painted. Level L needs no more modules than M for the same text, which keeps them large at the
  // fixed side.
  PrintablePage(const QString& title, const QString& address, const PdfTheme& theme)
      : _title(title.trimmed()), _code(QrMatrix::encode(address.trimmed(), QrLevel::L)), _font(theme.bold) {
    // A pixel size: the painter's units are points on every device the page is drawn on.
    _font.setPixelSize(static_cast<int>(kTitlePt));
  }

  void paint(QPainter& p) const {
    const QSizeF page = a4Points();
    const QRectF content(kMargin, kMargin, page.width() - 2 * kMargin, page.height() - 2 * kMargin);
    QRectF titleBox;
    if (!_title.isEmpty()) {
      p.setFont(_font);
      titleBox = p.boundingRect(QRectF(0, 0, content.width(), content.height()),
                                Qt::AlignHCenter | Qt::TextWordWrap, _title);
    }
    // Title, gap and code form one column that is centred in the content area. A title 300 wide
    // and 20 high gives a column of 300 × 236; on a page 595 wide its left edge is at 147.5, and
    // the code, 50 further in, starts at 197.5.
    const double width = std::max(titleBox.width(), kCodeSide);
    const double height = titleBox.height() + kGap + kCodeSide;
    const QPointF corner(content.left() + (content.width() - width) / 2, content.top() + (content.height() - height) / 2);
    if (!_title.isEmpty()) {
      p.setPen(Qt::black);
      p.drawText(QRectF(corner, QSizeF(width, titleBox.height())), Qt::AlignHCenter | Qt::TextWordWrap, _title);
    }
    const QPointF codeCorner(corner.x() + (width - kCodeSide) / 2, corner.y() + titleBox.height() + kGap);
    const double module = kCodeSide / _code.size();
    // One filled path: no seams between neighbouring modules in any renderer.
    QPainterPath dark;
    for (int y = 0; y < _code.size(); ++y)
      for (int x = 0; x < _code.size(); ++x)
        if (_code.dark(x, y)) dark.addRect(QRectF(codeCorner.x() + x * module, codeCorner.y() + y * module, module, module));
    dark.setFillRule(Qt::WindingFill);
    p.fillPath(dark.simplified(), Qt::black);
  }

 private:
  QString _title;
  QrMatrix _code;
  QFont _font;
};

}  // namespace

FormQrService::FormQrService(FormsRepo& repo, std::function<QString()> languageCode)
    : _repo(&repo), _languageCode(std::move(languageCode)) {}

Task<GeneratedFormQr> FormQrService::createFormAndQr(HealthFormTemplate tmpl) {
  // Without a language callback the code is empty, which gives "en".
  const QString locale =
      FormsRepoCloudRun::defaultCreateFormLocaleForLanguageCode(_languageCode ? _languageCode() : QString());
  Task<CreatedClinicForm> creating = _repo->createFormForTemplate(locale, std::move(tmpl));
  const CreatedClinicForm created = co_await std::move(creating);
  const QByteArray png = buildQrPngBytes(created.formUrl);
  Task<QString> uploading = _repo->uploadQrForCurrentClinic(created.formId, png);
  const QString qrCodeUrl = co_await std::move(uploading);
  Task<bool> saving = _repo->saveGeneratedFormForCurrentClinic(created.formId, created.formUrl, qrCodeUrl);
  co_await std::move(saving);
  co_return GeneratedFormQr{created.formUrl, qrCodeUrl};
}

Task<std::optional<ClinicFormRecord>> FormQrService::fetchLatestFormForCurrentClinic() {
  return _repo->fetchLatestFormForCurrentClinic();
}

QByteArray FormQrService::buildQrPngBytes(const QString& address) {
  const QrMatrix code = QrMatrix::encode(address, QrLevel::M);
  QImage image(kPngSide, kPngSide, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int span = code.size() + 2 * QrMatrix::kQuietZone;
  // Computes module borders from the image's side instead of adding up a rounded width, so
  // neighbours share a border and no gaps arise. With 29 modules and a margin of 4 the span is 37:
  // the first module runs from 55 to 69, 14 pixels, and the sixth from 125 to 138, 13 pixels.
  const auto edge = [&](int modules) { return static_cast<int>(std::lround(double(modules) * kPngSide / span)); };
  {
    QPainter p(&image);
    for (int y = 0; y < code.size(); ++y) {
      const int top = edge(y + QrMatrix::kQuietZone);
      const int bottom = edge(y + QrMatrix::kQuietZone + 1);
      for (int x = 0; x < code.size(); ++x) {
        if (!code.dark(x, y)) continue;
        const int left = edge(x + QrMatrix::kQuietZone);
        p.fillRect(QRect(left, top, edge(x + QrMatrix::kQuietZone + 1) - left, bottom - top), Qt::black);
      }
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw AppException(QStringLiteral("The QR image could not be encoded as PNG"));
  return bytes;
}

QByteArray FormQrService::buildPrintableQrPdfBytes(const QString& title, const QString& address, const PdfTheme& theme) {
  const PrintablePage page(title, address, theme);
  QByteArray bytes;
  {
    // The locals go in reverse order, painter, writer, then buffer, so each outlives what writes
    // to it. The bytes are declared outside the block and are complete once it ends.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one unit per point
    // The zero margins put the painter's origin at the corner of the sheet; PrintablePage adds its
    // own margin.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    writer.setCreator(QStringLiteral("DizoduRorari"));
    QPainter painter;
    if (!painter.begin(&writer)) throw AppException(QStringLiteral("The PDF writer could not start painting"));
    painter.setRenderHint(QPainter::Antialiasing, false);
    page.paint(painter);
    painter.end();
  }
  return bytes;
}

Task<bool> FormQrService::printQr(QString title, QString address) {
  Task<PdfTheme> loading = pdf_fonts::loadPdfTheme();
  const PdfTheme theme = co_await std::move(loading);
  const PrintablePage page(title, address, theme);
  // The page goes to the printer as a recording of the same drawing, in points.
  QPicture picture;
  {
    // The recording is finished when this painter is destroyed at the end of the block, so the
    // picture's data must not be read before that.
    QPainter painter(&picture);
    page.paint(painter);
  }
  Task<bool> printing = printing::printDocument(QByteArray(picture.data(), picture.size()), QStringLiteral("Document"));
  const bool printed = co_await std::move(printing);
  co_return printed;
}
