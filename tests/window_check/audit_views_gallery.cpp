// The audit's settings card and checklist editor in a real window on an X server, for a look by
// eye: the card with the built-in, an own and an imported checklist (the imported one active), then
// the editor opened over the window on the own checklist, in the light and the dark theme and in
// Arabic from right to left. scripts/lib/audit_views_gallery.sh runs it under xvfb-run and names
// the folder for the pictures of the whole screen.
#include <QApplication>
#include <QGraphicsEffect>
#include <QVBoxLayout>
#include <cstdio>

#include "audits/views/audit_profile_editor_page.h"
#include "audits/views/settings_visit_audit_card.h"
#include "audits/visit_audit_repo.h"
#include "audits/visit_audit_store.h"
#include "base/prefs/preferences.h"
#include "support/async_test.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace audit_views_gallery {

namespace {

const QString kOwn = QStringLiteral(
    "# Akutbesök\n\nGranska akutbesökets journal.\n\n## Orsak till besöket\nVarför patienten sökte.\n\n"
    "## Smärtanamnes\n\n## Undersökning och fynd\n\n## Behandling och råd\n");
const QString kImported = QStringLiteral("- Samtycke dokumenterat\n- Röntgen motiverad\n- Uppföljning planerad\n");

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MemoryPreferences prefs;
  VisitAuditStore store{VisitAuditStore::Options{
      [] { return std::optional<QString>(); }, &prefs,
      std::make_shared<VisitAuditRepo>(
          VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}}),
      {}}};
  SettingsVisitAuditCard* card = nullptr;

  Gallery(const QString& language, Brightness brightness, Qt::LayoutDirection direction) {
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    window->setLayoutDirection(direction);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(language));
    runTask(store.saveProfile(kOwn, QStringLiteral("Akutbesök"), VisitAuditProfileSource::custom));
    const ImportedVisitAuditProfile imported =
        runTask(store.importProfileMarkdown(QStringLiteral("Klinikens rutiner.md"), kImported));
    Q_UNUSED(imported);

    // The card takes its texts from where it is built: the page is inside the window first.
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new QWidget(window.get());
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    card = new SettingsVisitAuditCard(store, {}, page);
    card->setMaximumWidth(720);
    column->addWidget(card);
    column->addStretch(1);
    layout->addWidget(new KvPaneScroll(new KvPageBody(page)));
    window->setGeometry(0, 0, 1280, 900);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "audit_views_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const QString english = QStringLiteral("en");
  const QString arabic = QStringLiteral("ar");
  const bool ok = gallery::showEach<Gallery>(gallery::looks(english, arabic), [&](Gallery& g, const auto& v) {
    const QString look = QString::fromLatin1(v.name);
    if (!spinUntil([&] { return g.store.isLoaded() && g.card->rows().size() == 3; }, 10000)) {
      std::fprintf(stderr, "the card did not list the checklists\n");
      return false;
    }
    bool shot = gallery::shoot(folder, QStringLiteral("audit-card-%1").arg(look));
    detach([](QWidget* anchor, VisitAuditStore* store, VisitAuditProfile profile) -> Task<void> {
      Task<std::optional<VisitAuditProfile>> editing = pushAuditProfileEditor(anchor, *store, std::move(profile));
      co_await std::move(editing);
    }(g.window.get(), &g.store, g.store.profiles()[1]), "gallery editor");
    ModalOverlay* overlay = nullptr;
    if (!spinUntil([&] {
          overlay = ModalOverlay::find(g.window.get(), QStringLiteral("auditProfileEditor"));
          // The fade-in is over once the content has no effect left.
          return overlay && !overlay->isClosing() && overlay->content()->isVisible() &&
                 !overlay->content()->graphicsEffect();
        }, 10000)) {
      std::fprintf(stderr, "the editor did not show\n");
      return false;
    }
    shot &= gallery::shoot(folder, QStringLiteral("audit-editor-%1").arg(look));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace audit_views_gallery
