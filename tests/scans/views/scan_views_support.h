// What the scan page tests share: a themed window with a catalogue and a snack messenger, the
// storage fake holding a JPEG page, and scanned documents made from their fields.
#pragma once

#include <QBuffer>
#include <QImage>
#include <QWidget>
#include <memory>

#include "scans/scanned_document.h"
#include "scans/scans_repo.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace scan_views_test {

inline constexpr const char* kPictureUri = "gs://test-bucket/users/u1/scans/page.jpg";
inline constexpr const char* kMissingUri = "gs://test-bucket/users/u1/scans/missing.jpg";

// A JPEG of 400 × 300 pixels.
inline QByteArray jpegBytes() {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 60));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

struct Host {
  explicit Host(const QString& language = QStringLiteral("en")) {
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(language));
    window.resize(900, 760);
    messenger = new SnackMessenger(&window);
    messenger->setDisplayDuration(60'000);
    window.show();
    storage.fake.putObject(storage.bucket(), "users/u1/scans/page.jpg", jpegBytes(), "image/jpeg");
    storage.fake.setDownloadTokens(storage.bucket(), "users/u1/scans/page.jpg", "tok-secret");
  }
  ScansRepo::Options repoOptions() const {
    ScansRepo::Options options;
    options.storage = storage.client.get();
    return options;
  }
  ModalOverlay* route(const char* name) const { return ModalOverlay::find(&window, QString::fromLatin1(name)); }
  // A route that is on screen and not on its way out.
  bool routeShown(const char* name) const {
    const ModalOverlay* overlay = route(name);
    return overlay && !overlay->isClosing();
  }

  StorageTestEnv storage;
  QWidget window;
  SnackMessenger* messenger;
};

inline ScannedDocumentRef document(DocMap data, const QString& id = QStringLiteral("doc-1")) {
  return std::make_shared<const ScannedDocument>(id, std::move(data));
}

}  // namespace scan_views_test
