// The Forms tab in a real window on an X server, for a look by eye: each of its four tabs at a
// window of 1280, the Setup tab at 900 (its cards stacked below 720 of content) and the empty card.
// Light, dark and Arabic from right to left (the page itself stays English). Nobody is signed in,
// so nothing reaches the cloud. scripts/lib/forms_page_gallery.sh runs it under xvfb-run.
#include <QApplication>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "accounts/user_settings_service.h"
#include "base/prefs/preferences.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_templates_repo.h"
#include "forms/views/forms_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"
#include "window_check/gallery_support.h"

// The program's own names, apart from those of the programs built into one executable with it.
namespace forms_page_gallery {

namespace {

struct Texts {
  const char* language;
};

const Texts kEnglish{"en"};
const Texts kArabic{"ar"};

void runUntil(const std::function<bool()>& done) {
  if (!QTest::qWaitFor(done, 5000)) std::fprintf(stderr, "the page did not settle in time\n");
  QCoreApplication::processEvents();
}

std::optional<QString> nobody() { return std::nullopt; }

Stream<std::optional<QString>> noChanges() {
  return Stream<std::optional<QString>>([](StreamListener<std::optional<QString>>) { return Subscription(); });
}

struct Gallery {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  MemoryPreferences prefs;
  MemoryPreferences refusing;  // keeps nothing: no template at all
  UsersRepo users = [] {
    UsersRepo::Options options;
    options.currentUid = nobody;
    options.currentEmail = nobody;
    options.currentDisplayName = nobody;
    options.uidChanges = noChanges;
    return UsersRepo(options);
  }();
  UserSettingsService settings{users, WhisperPreferencesRepo(prefs)};
  FormsPage* page = nullptr;

  Gallery(const Texts& t, Brightness brightness, Qt::LayoutDirection direction) {
    window->setLayoutDirection(direction);
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    theme_install::install(AppTheme::forBrightness(brightness), window.get());
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromUtf8(t.language)));
    window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
    new SnackMessenger(window.get());
  }

  void open(bool failingStore) {
    refusing.setFailing(true);
    FormsPage::Services services;
    services.controller.service = std::make_shared<HealthFormSettingsService>(
        HealthFormTemplatesRepo(nobody, failingStore ? &refusing : &prefs), users);
    services.controller.settings = &settings;
    services.controller.currentUid = nobody;
    services.controller.userChanges = noChanges;
    page = new FormsPage(std::move(services), window.get());
    page->setGeometry(window->rect());
    page->show();
    runUntil([&] { return !page->controller().isLoading(); });
  }
  void show(const QString& tab, const QString& language = QStringLiteral("sv")) {
    page->controller().selectTab(tab);
    page->controller().selectLanguage(language);
    page->rebuild();
    QCoreApplication::processEvents();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::optional<QString> pictures = gallery::pictureFolder(argc, argv, "forms_page_gallery");
  if (!pictures) return 2;
  const QString& folder = *pictures;
  const bool ok = gallery::showEach<Gallery>(gallery::looks(kEnglish, kArabic, false), [&](Gallery& g, const auto& v) {
    const QString name = QStringLiteral("forms-page-%1").arg(QString::fromLatin1(v.name));
    g.open(false);
    bool shot = true;
    for (const QString& tab : {QStringLiteral("setup"), QStringLiteral("questions"), QStringLiteral("translations"),
                              QStringLiteral("messages")}) {
      g.show(tab);
      shot &= gallery::shoot(folder, name + u'-' + tab);
    }
    g.show(QStringLiteral("questions"), QStringLiteral("ar"));
    shot &= gallery::shoot(folder, name + QStringLiteral("-questions-ar"));
    g.window->setGeometry(0, 0, 900, 860);
    g.page->setGeometry(g.window->rect());
    g.show(QStringLiteral("setup"));
    shot &= gallery::shoot(folder, name + QStringLiteral("-setup-narrow"));
    delete g.page;
    g.window->setGeometry(0, 0, 1280, gallery::windowHeight(900));
    g.open(true);
    shot &= gallery::shoot(folder, name + QStringLiteral("-empty"));
    return shot;
  });
  return ok ? 0 : 1;
}

}  // namespace forms_page_gallery
