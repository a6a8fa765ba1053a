/*
 * Checks the root view: which language it picks, how it replaces its content when the language or
 * theme changes, and where overlays opened from it attach. The language and theme live in
 * process-wide services, so a test that changes them puts the earlier theme back and clears the
 * chosen locale at its end. A change reaches the view in two stages: the service's task finishes
 * first, and the new shell appears later, while the event loop runs. The tests therefore keep the
 * old content pointer and spin until content() returns another.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/l10n/app_localizations.h"
#include "app/my_app.h"
#include "ui/widgets/modal_overlay.h"
#include "support/async_test.h"
#include "ui/theme/theme_mode_service.h"
#include "shell/desktop_chrome.h"
#include "shell/home_scaffold.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace my_app_test {

TEST(MyApp, TheChosenLocaleWinsElseTheDeviceElseEnglish) {
  struct Case {
    const char* name;
    std::optional<QLocale> chosen;
    QStringList device;
    QLocale::Language expected;
  };
  // The device list is tried in order and matched by language alone: in the second case de-DE is
  // passed over and uk-UA gives Ukrainian, although en follows it.
  const Case cases[] = {
      {"stored Swedish", QLocale("sv"), {"en-US", "en"}, QLocale::Swedish},
      {"none: the device's first supported", std::nullopt, {"de-DE", "uk-UA", "en"}, QLocale::Ukrainian},
      {"none: the device's region does not matter", std::nullopt, {"ar-EG"}, QLocale::Arabic},
      {"none: nothing supported falls back to English", std::nullopt, {"de-DE", "fr"}, QLocale::English},
      {"none: no device languages", std::nullopt, {}, QLocale::English},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(l10n::resolveAppLocale(c.chosen, c.device).language(), c.expected);
  }
}

TEST(MyApp, ALocaleOrThemeChangeRebuildsTheShellAndArabicReadsRightToLeft) {
  auto& locale = LocaleService::instance();
  auto& theme = ThemeModeService::instance();
  // Set before the root view is built, so its first content is already Swedish and needs no wait.
  runTask(locale.setLocale(QLocale("sv")));
  MyApp app;
  QWidget* first = app.content();
  ASSERT_TRUE(qobject_cast<DesktopChrome*>(first));
  EXPECT_TRUE(qobject_cast<HomeScaffold*>(static_cast<DesktopChrome*>(first)->child()));
  EXPECT_EQ(app.locale().language(), QLocale::Swedish);
  EXPECT_EQ(app.layoutDirection(), Qt::LeftToRight);

  runTask(locale.setLocale(QLocale("ar")));
  EXPECT_EQ(app.content(), first) << "rebuilt inside the change notification";
  // From here on `first` serves only for comparison, since the shell it pointed to has been
  // replaced.
  ASSERT_TRUE(spinUntil([&] { return app.content() != first; }));
  EXPECT_EQ(app.locale().language(), QLocale::Arabic);
  EXPECT_EQ(app.layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(app.content()->layoutDirection(), Qt::RightToLeft);

  // The toolkit's standard controls speak the language too, where the system has its texts.
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

  QWidget* second = app.content();
  app.resize(400, 300);
  app.show();
  const ThemeMode before = theme.mode().value();
  // Dark becomes Light and any other mode becomes Dark, so the value set always differs from the
  // one stored.
  runTask(theme.setThemeMode(before == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark));
  EXPECT_EQ(app.content(), second) << "rebuilt inside the change notification";
  ASSERT_TRUE(spinUntil([&] { return app.content() != second; }));
  // A change of brightness fades the old picture out over the new theme, then the picture goes.
  EXPECT_NE(app.findChild<QLabel*>(QStringLiteral("themeCrossFade")), nullptr);
  // The label is looked up afresh on each pass, so no pointer to it is held while it goes away.
  EXPECT_TRUE(spinUntil([&] { return !app.findChild<QLabel*>(QStringLiteral("themeCrossFade")); }));

  runTask(theme.setThemeMode(before));
  runTask(locale.setLocale(std::nullopt));
}

TEST(MyApp, TheOpenTabStaysThroughALanguageAndAThemeChange) {
  auto& locale = LocaleService::instance();
  auto& theme = ThemeModeService::instance();
  MyApp app;
  // Looked up on every call, because each rebuild brings a new chrome and scaffold; a pointer kept
  // across one would be stale. Gives null when the content has no such scaffold.
  const auto scaffold = [&app]() -> HomeScaffold* {
    auto* chrome = qobject_cast<DesktopChrome*>(app.content());
    return chrome ? qobject_cast<HomeScaffold*>(chrome->child()) : nullptr;
  };
  ASSERT_TRUE(spinUntil([&] { return scaffold() && scaffold()->userState().has_value(); }));
  scaffold()->selectTabByName(QStringLiteral("forms"));
  ASSERT_EQ(scaffold()->currentTab(), ShellTabId::forms);

  QWidget* first = app.content();
  runTask(locale.setLocale(QLocale("uk")));
  // The pointer comparison comes first, since the old scaffold already has a user state and would
  // end the wait too early.
  ASSERT_TRUE(spinUntil([&] { return app.content() != first && scaffold() && scaffold()->userState().has_value(); }));
  EXPECT_EQ(scaffold()->currentTab(), ShellTabId::forms);
  // This reference belongs to the current scaffold's frame, so it is read only before the next
  // rebuild.
  const DesktopShellFrame::Props& shown = scaffold()->frame()->props();
  EXPECT_EQ(shown.selectedId, QStringLiteral("forms"));
  ASSERT_GE(shown.index, 0);
  EXPECT_EQ(shown.pages.value(shown.index), scaffold()->page(ShellTabId::forms));

  // A different tab from the first round, so a rebuild that merely went back to forms would fail.
  scaffold()->selectTabByName(QStringLiteral("settings"));
  QWidget* second = app.content();
  const ThemeMode before = theme.mode().value();
  runTask(theme.setThemeMode(before == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark));
  ASSERT_TRUE(spinUntil([&] { return app.content() != second && scaffold() && scaffold()->userState().has_value(); }));
  EXPECT_EQ(scaffold()->currentTab(), ShellTabId::settings);

  runTask(theme.setThemeMode(before));
  runTask(locale.setLocale(std::nullopt));
}

// In the product the root view sits inside the engine's view: an overlay must still cover the root
// view, where the theme and the catalogue are installed, not the window above it.
TEST(MyApp, OverlaysOpenInsideTheRootViewsThemeAndCatalogue) {
  QWidget engineView;
  auto* layout = new QVBoxLayout(&engineView);
  // Adding it to the layout makes engineView its parent, which deletes it at the end of the test.
  auto* app = new MyApp();
  layout->addWidget(app);
  QWidget* anchor = app->content();
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(ModalOverlay::hostFor(anchor), app);
  const AppLocalizations* seen = nullptr;
  // The builder must run inside open(), as `seen` is checked straight afterwards; it stays null if
  // the builder is not called or finds no catalogue.
  ModalOverlay::open(anchor, ModalOverlay::Options{}, [&](QWidget* parent) {
    seen = AppLocalizations::of(parent);
    return new QLabel(parent);
  });
  EXPECT_NE(seen, nullptr);
}

}  // namespace my_app_test
