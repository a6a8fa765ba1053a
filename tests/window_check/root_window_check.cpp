// The root view in a real window on an X server: scripts/lib/window_check.sh runs it under
// xvfb-run (not ctest, whose tests draw offscreen). Signed out, the sign-in modal opens over the
// content; the language chip switches to Arabic live, and the rebuilt content must stay below the
// modal. Nothing is compared pixel by pixel.
// With DIZODU_WINDOW_SHOTS=<folder> it also saves pictures of the whole screen, in each language
// and theme, as opened and after live switches, for a look by eye.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "accounts/login/login_card.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_language_menu.h"
#include "accounts/login/login_page.h"
#include "app/my_app.h"
#include "support/async_test.h"
#include "support/identity_harness.h"
#include "support/root_view_layers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/widgets/modal_overlay.h"

namespace {

using root_view_layers::modalAboveContent;
using root_view_layers::placeholder;

// The product's window: the engine's view at the host's size, holding the root view.
class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != u"xcb")
      GTEST_FAIL() << "needs a real X display (platform xcb, not " << QGuiApplication::platformName().toStdString()
                   << "): run scripts/lib/window_check.sh";
    _harness = std::make_unique<IdentityHarness>(QStringLiteral("127.0.0.1:9"));  // nobody signed in
    runTask(_harness->client().restoreSession());
    _theme = ThemeModeService::instance().mode().value();
  }
  void TearDown() override {
    closeWindow();
    runTask(LocaleService::instance().setLocale(std::nullopt));
    runTask(ThemeModeService::instance().setThemeMode(_theme));
  }

  void openWindow(const char* language, ThemeMode theme) {
    runTask(LocaleService::instance().setLocale(QLocale(QString::fromLatin1(language))));
    runTask(ThemeModeService::instance().setThemeMode(theme));
    _view = std::make_unique<QWidget>();
    _view->setObjectName(QStringLiteral("EngineView"));
    auto* layout = new QVBoxLayout(_view.get());
    layout->setContentsMargins(0, 0, 0, 0);
    app = new MyApp();
    layout->addWidget(app);
    _view->setGeometry(0, 0, 1280, 720);
    _view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_view.get()));
    ASSERT_TRUE(spinUntil([&] { return modal() && placeholder(*app); })) << "the sign-in modal opens";
    ASSERT_TRUE(settled(language));
  }
  void closeWindow() {
    _view.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ModalOverlay* modal() const { return ModalOverlay::find(app, QString::fromLatin1(LoginPage::kOverlayName)); }
  LoginCard* card() const { return static_cast<LoginPage*>(modal()->content())->card(); }

  // The card speaks `language`, its entrance and the theme's cross-fade are over.
  bool settled(const char* language) {
    const auto expected = lookupAppLocalizations(QString::fromLatin1(language));
    return spinUntil([&] {
      if (!modal() || !placeholder(*app) || app->findChild<QWidget*>(QStringLiteral("themeCrossFade"))) return false;
      auto* page = static_cast<LoginPage*>(modal()->content());
      auto* title = page->card()->content()->findChild<QLabel*>(QStringLiteral("headerTitle"));
      return !page->frame()->isEntering() && title &&
             title->text() == QLocale(QString::fromLatin1(language)).toUpper(expected->login_signInTitle());
    });
  }

  // Chooses a language from the chip's menu with the mouse, as a user does.
  void chooseLanguage(const char* language) {
    LoginLanguageMenu* chip = card()->container()->languageMenu();
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      menu = chip->findChild<QMenu*>(QStringLiteral("loginLanguageMenuPopup"));
      return menu && menu->isVisible();
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QString label = LocaleService::languageLabel(QLocale(QString::fromLatin1(language)));
    QAction* choice = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == label) choice = a;
    ASSERT_TRUE(choice) << label.toStdString();
    QWidget* before = app->content();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(choice).center());
    ASSERT_TRUE(spinUntil([&] { return app->content() != before; })) << "the root view is built anew";
    ASSERT_TRUE(settled(language));
  }

  void switchTheme(ThemeMode theme, const char* language) {
    QWidget* before = app->content();
    runTask(ThemeModeService::instance().setThemeMode(theme));
    ASSERT_TRUE(spinUntil([&] { return app->content() != before; }));
    ASSERT_TRUE(settled(language));
  }

  void typeCredentials() {
    auto* email = card()->content()->findChild<LoginInputField*>(QStringLiteral("signInEmail"));
    auto* password = card()->content()->findChild<LoginInputField*>(QStringLiteral("signInPassword"));
    ASSERT_TRUE(email && password);
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("anna@clinic.se"));
    QTest::keyClicks(password, QStringLiteral("Secret-123"));
  }

  // The whole screen of the X server, as it shows the window.
  void shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("DIZODU_WINDOW_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // Pending paints first, then a round trip to the server, so that the grab shows them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QGuiApplication::sync();
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(screen.save(folder + u'/' + name + QStringLiteral(".png")));
  }

  MyApp* app = nullptr;

 private:
  std::unique_ptr<IdentityHarness> _harness;
  std::unique_ptr<QWidget> _view;
  ThemeMode _theme = ThemeMode::System;
};

TEST_F(RealWindow, TheLanguageChipSwitchesToArabicAndTheModalStaysAboveTheContent) {
  openWindow("en", ThemeMode::Light);
  EXPECT_EQ(modalAboveContent(*app, modal()), QString()) << "as opened";
  chooseLanguage("ar");
  EXPECT_EQ(app->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(modalAboveContent(*app, modal()), QString()) << "after the switch to Arabic";
}

TEST_F(RealWindow, ScreenshotsInEachLanguageAndThemeBeforeAndAfterALiveSwitch) {
  if (qEnvironmentVariableIsEmpty("DIZODU_WINDOW_SHOTS")) GTEST_SKIP() << "set DIZODU_WINDOW_SHOTS=<folder>";
  const char* languages[] = {"en", "sv", "uk", "ar"};
  for (ThemeMode theme : {ThemeMode::Light, ThemeMode::Dark}) {
    const QString themeName = theme == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
    for (const char* language : languages) {
      SCOPED_TRACE(language);
      const QString tag = QString::fromLatin1(language) + u'_' + themeName;
      openWindow(language, theme);
      typeCredentials();
      shoot(tag + QStringLiteral("_opened"));
      // Live: to the next language through the chip, then the other theme.
      const char* next = languages[(std::find_if(std::begin(languages), std::end(languages),
                                                 [&](const char* l) { return qstrcmp(l, language) == 0; }) -
                                    std::begin(languages) + 1) % 4];
      chooseLanguage(next);
      EXPECT_EQ(modalAboveContent(*app, modal()), QString());
      shoot(QString::fromLatin1(next) + u'_' + themeName + QStringLiteral("_after_language_switch"));
      const ThemeMode other = theme == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
      switchTheme(other, next);
      EXPECT_EQ(modalAboveContent(*app, modal()), QString());
      shoot(QString::fromLatin1(next) + u'_' + (other == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")) +
            QStringLiteral("_after_theme_switch"));
      closeWindow();
    }
  }
}


// A dialog over a window that keeps a band along its top (the title bar) uncovered: on the real
// screen, the blurred picture behind the dialog shows what lies below the band where it lies, not
// the window again a band's height lower (a second title bar under the first). Pixels of the whole
// screen: the band is red, the rest blue.
TEST(RealWindowDialog, TheBlurredBackdropLiesInPlaceBelowTheTitleBar) {
  if (QGuiApplication::platformName() != u"xcb") GTEST_FAIL() << "needs a real X display: run scripts/lib/window_check.sh";
  constexpr int kBand = 40;
  QWidget window;
  window.setProperty(ModalOverlay::kApplicationRootProperty, true);
  theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  auto* band = new QWidget(&window);
  band->setAttribute(Qt::WA_StyledBackground);
  band->setStyleSheet(QStringLiteral("background: #ff0000;"));
  band->setGeometry(0, 0, 900, kBand);
  auto* below = new QWidget(&window);
  below->setAttribute(Qt::WA_StyledBackground);
  below->setStyleSheet(QStringLiteral("background: #0000ff;"));
  below->setGeometry(0, kBand, 900, 600 - kBand);
  ModalOverlay::setTopInset(&window, kBand);
  window.setGeometry(0, 0, 900, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  KvModalPage* page = KvModalPage::open(
      below, {.title = QStringLiteral("A dialog"), .eyebrow = {}, .width = 420},
      [](KvModalPage* p) { p->setBody(new QLabel(QStringLiteral("Over the window"))); }, [](std::optional<std::any>) {});
  ASSERT_TRUE(page);
  ASSERT_TRUE(spinUntil([&] { return page->backdropBlurred() && !page->graphicsEffect() && !page->overlay()->content()->graphicsEffect(); }));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  window.repaint();
  QGuiApplication::sync();
  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  if (const QString folder = qEnvironmentVariable("DIZODU_WINDOW_SHOTS"); !folder.isEmpty()) {
    QDir().mkpath(folder);
    screen.save(folder + QStringLiteral("/dialog-backdrop-below-title-bar.png"));
  }
  // Beside the card: just below the band, and further down.
  for (const QPoint at : {QPoint(12, kBand + 12), QPoint(12, kBand + 30), QPoint(880, kBand + 20), QPoint(12, 400)}) {
    const QPoint global = window.mapToGlobal(at);
    const QColor c = screen.pixelColor(global * screen.devicePixelRatio());
    EXPECT_GT(c.blue(), c.red() + 40) << at.x() << "," << at.y() << ": " << c.name().toStdString();
  }
  // The band itself is not covered.
  const QColor top = screen.pixelColor(window.mapToGlobal(QPoint(12, 12)) * screen.devicePixelRatio());
  EXPECT_GT(top.red(), 200) << top.name().toStdString();
  page->close(std::nullopt);
}

}  // namespace
