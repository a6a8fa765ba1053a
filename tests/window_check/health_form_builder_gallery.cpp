// The form builder page in a real window on an X server, for a look by eye: the wide window with the
// preview pane beside the Questions tab, a narrow window without the pane, the Questions tab while
// its edited language is switched off, and the line over the bottom bar while the draft cannot be
// saved. Light, dark and Arabic from right to left.
// scripts/lib/health_form_builder_gallery.sh runs it under xvfb-run and names the folder.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/prefs/preferences.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/fb_frame.h"
#include "forms/views/health_form_builder_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace health_form_builder_gallery {

namespace {

struct Texts {
  const char* language;
  const char* formLanguage;
};

const Texts kEnglish{"en", "en"};
const Texts kArabic{"ar", "ar"};

// Lets the page's loads, fade and rebuilds run until `done` holds (at most a few seconds).
void runUntil(const std::function<bool()>& done) {
  if (!QTest::qWaitFor(done, 5000)) std::fprintf(stderr, "the builder did not settle in time\n");
  QCoreApplication::processEvents();
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MemoryPreferences prefs;
  std::shared_ptr<HealthFormTemplatesRepo> repo =
      std::make_shared<HealthFormTemplatesRepo>([] { return std::optional<QString>(QStringLiteral("gallery")); }, &prefs);
  HealthFormBuilderPage* page = nullptr;
  QString formLanguage;

  Gallery(const Texts& t, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromUtf8(t.language)));
    formLanguage = QString::fromUtf8(t.formLanguage);
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
  }

  void open() {
    HealthFormTemplate form = buildDefaultEuHealthDeclarationTemplate();
    repo->saveTemplatesForCurrentUser({form});
    page = openHealthFormBuilderPage(window.get(), form,
                                     {std::make_shared<HealthFormRepoBuilderStore>(repo), {}}, {});
    runUntil([&] { return page->state().templateId().has_value() && page->graphicsEffect() == nullptr; });
    page->state().switchLang(formLanguage);
    QCoreApplication::processEvents();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "health_form_builder_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("health-form-builder-%1").arg(QString::fromLatin1(v.name));
    g.open();
    bool shot = gallery::shoot(folder, name + QStringLiteral("-wide"));
    g.window->setGeometry(0, 0, 1100, 860);
    runUntil([&] { return g.page->pane() == nullptr; });
    shot &= gallery::shoot(folder, name + QStringLiteral("-narrow"));
    g.page->state().disableLang(QStringLiteral("uk"));
    g.page->state().switchLang(QStringLiteral("uk"));
    QCoreApplication::processEvents();
    shot &= gallery::shoot(folder, name + QStringLiteral("-disabled-language"));
    g.prefs.setFailing(true);
    g.page->state().setName(g.page->state().name() + QStringLiteral(" 2"));
    runUntil([&] { return g.page->draftNotice()->isVisible(); });
    shot &= gallery::shoot(folder, name + QStringLiteral("-draft-not-saved"));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace health_form_builder_gallery
