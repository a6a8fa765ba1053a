// The settings screen's confirmations in a real window on an X server, for a look by eye: the pilot
// seed confirmation (English only, also in the Arabic look), the checklist delete confirmation and
// the question before a sign-out during a recording, in the light and the dark theme and in Arabic
// from right to left.
// scripts/lib/settings_dialogs_gallery.sh runs it under xvfb-run and names the folder.
#include <QApplication>
#include <QGraphicsEffect>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

#include "audits/visit_audit_records.h"
#include "settings/settings_dialogs.h"
#include "support/async_test.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace settings_dialogs_gallery {

namespace {

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

  Gallery(const QString& language, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    auto* layout = new QVBoxLayout(window.get());
    layout->addWidget(new QLabel(QStringLiteral("Settings"), window.get()));
    layout->addStretch(1);
    window->setGeometry(0, 0, 1280, 900);
  }
};

// Waits until the dialog is fully shown, takes the picture and closes the dialog.
bool shootDialog(QWidget* window, const QString& folder, const QString& name) {
  KvModalPage* page = nullptr;
  if (!spinUntil([&] {
        page = KvModalPage::find(window);
        return page && page->isVisible() && page->backdropBlurred() && page->overlay() &&
               !page->overlay()->isClosing() && !page->overlay()->content()->graphicsEffect();
      }, 10000)) {
    std::fprintf(stderr, "the %s dialog did not show\n", qPrintable(name));
    return false;
  }
  const bool shot = gallery::shoot(folder, name);
  page->close(std::nullopt);
  spinUntil([&] { return KvModalPage::find(window) == nullptr; }, 10000);
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "settings_dialogs_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const QString english = QStringLiteral("en");
  const QString arabic = QStringLiteral("ar");
  const bool ok = gallery::showEach<Gallery>(gallery::looks(english, arabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    detach(showTolbekPilotSeedConfirmationDialog(g.window.get(), false), "gallery seed dialog");
    bool shot = shootDialog(g.window.get(), folder, QStringLiteral("pilot-seed-%1").arg(look));
    VisitAuditProfile profile;
    profile.id = QStringLiteral("p1");
    profile.name = QStringLiteral("Akutbesök");
    detach(showVisitAuditDeleteConfirmationDialog(g.window.get(), profile), "gallery delete dialog");
    shot &= shootDialog(g.window.get(), folder, QStringLiteral("audit-delete-%1").arg(look));
    detach(showSignOutDuringRecordingDialog(g.window.get()), "gallery sign-out dialog");
    shot &= shootDialog(g.window.get(), folder, QStringLiteral("sign-out-recording-%1").arg(look));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace settings_dialogs_gallery
