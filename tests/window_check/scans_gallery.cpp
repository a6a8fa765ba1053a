// The scan detail page (both tabs) and the image viewer in a real window on an X server, for a
// look by eye, in the light and the dark theme and in Arabic from right to left. The picture comes
// from the storage fake. scripts/lib/scans_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QBuffer>
#include <QPainter>

#include "base/time/app_clock.h"
#include "scans/views/scan_detail_page.h"
#include "scans/views/scan_image_viewer_page.h"
#include "scans/views/scan_picture.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "window_check/gallery_support.h"

namespace {

struct Texts {
  QString locale;
  QString text;
};
const Texts kEnglish{QStringLiteral("en"),
                     QStringLiteral("Patient intake form\nName: ____________\nAllergies: penicillin\n"
                                    "Current medication: none\nLast visit: 2024-11-02\n\nSigned at reception.")};
const Texts kArabic{QStringLiteral("ar"), QStringLiteral("استمارة المريض\nالحساسية: البنسلين\nالأدوية الحالية: لا شيء")};

// A page photo: paper on a dark desk with a few lines of "text".
QByteArray pagePhoto() {
  QImage image(900, 1200, QImage::Format_RGB32);
  image.fill(QColor(60, 52, 46));
  QPainter p(&image);
  p.fillRect(QRect(90, 80, 720, 1040), QColor(245, 242, 235));
  p.setPen(QPen(QColor(70, 70, 80), 6));
  for (int y = 180; y < 1000; y += 60) p.drawLine(150, y, 150 + (y * 37 % 500) + 100, y);
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

struct Gallery {
  StorageTestEnv storage;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  ScanDetailPage* page = nullptr;

  Gallery(const Texts& x, Brightness brightness, Qt::LayoutDirection direction) {
    storage.fake.putObject(storage.bucket(), "users/u1/scans/intake.jpg", pagePhoto(), "image/jpeg");
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(x.locale));
    window->setGeometry(0, 0, 1280, 900);
    new SnackMessenger(window.get());
    const DocList pages{DocMap{}, DocMap{}};
    DocMap data{{QStringLiteral("text"), x.text},
                {QStringLiteral("file"), QStringLiteral("gs://test-bucket/users/u1/scans/intake.jpg")},
                {QStringLiteral("confidence"), 0.93},
                {QStringLiteral("language"), x.locale},
                {QStringLiteral("fullTextAnnotation"), DocMap{{QStringLiteral("pages"), pages}}},
                {QStringLiteral("metadata"),
                 DocMap{{QStringLiteral("detectedAt"), QDateTime(QDate::currentDate(), QTime(9, 30))}}}};
    ScansRepo::Options options;
    options.storage = storage.client.get();
    page = ScanDetailPage::open(window.get(), std::make_shared<const ScannedDocument>(QStringLiteral("d"), data),
                                options);
  }

  ScansRepo::Options options() const {
    ScansRepo::Options o;
    o.storage = storage.client.get();
    return o;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "scans_gallery");
  if (!pictures) return 2;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    // The route fades in: wait for it to stand.
    spinUntil([&] { return !g.page->graphicsEffect(); }, 5000);
    bool shot = gallery::shoot(*pictures, QStringLiteral("scan-detail-text-%1").arg(look));
    g.page->setTab(ScanDetailPage::Tab::image);
    ScanPictureView* picture = g.page->imageBody()->picture();
    spinUntil([&] { return picture->state() != ScanPictureView::State::loading; }, 20000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-detail-image-%1").arg(look));
    ScanImageViewerPage* viewer = ScanImageViewerPage::open(
        g.page, QStringLiteral("gs://test-bucket/users/u1/scans/intake.jpg"), QStringLiteral("intake.jpg"), g.options());
    spinUntil([&] { return viewer->picture()->state() != ScanPictureView::State::loading && !viewer->graphicsEffect(); },
              20000);
    shot &= gallery::shoot(*pictures, QStringLiteral("scan-viewer-%1").arg(look));
    return shot;
  });
  return ok ? 0 : 1;
}
