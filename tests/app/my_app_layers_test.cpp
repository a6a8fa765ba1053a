// The root view builds its content anew on a change of language or theme; the sign-in modal that
// stays open across the rebuild must still stand above the new content in the whole window, and
// so must a modal that opens again after a sign-out.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QVBoxLayout>

#include "accounts/login/login_input_field.h"
#include "accounts/login/login_page.h"
#include "app/my_app.h"
#include "cloud/auth/cloud_auth.h"
#include "support/async_test.h"
#include "support/identity_harness.h"
#include "support/root_view_layers.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/theme_mode_service.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace my_app_layers_test {

namespace {

using root_view_layers::modalAboveContent;
using root_view_layers::placeholder;

// The root view inside a plain view, as the engine's view holds it in the product.
struct RootWindow : root_view_layers::RootViewHost {
  RootWindow() : RootViewHost(QSize(1280, 720)) {}
  ModalOverlay* modal() const { return ModalOverlay::find(app, QString::fromLatin1(LoginPage::kOverlayName)); }
  // Waits until the content has been built anew (and shows its placeholder) after `change`.
  bool rebuiltAfter(const std::function<void()>& change) {
    QWidget* before = app->content();
    change();
    return spinUntil([&] { return app->content() != before && placeholder(*app); });
  }
};

// Keeps the chosen language and theme of the process as they were.
struct KeepLanguageAndTheme {
  ThemeMode theme = ThemeModeService::instance().mode().value();
  ~KeepLanguageAndTheme() {
    runTask(LocaleService::instance().setLocale(std::nullopt));
    runTask(ThemeModeService::instance().setThemeMode(theme));
  }
};

void setLanguage(const char* code) { runTask(LocaleService::instance().setLocale(QLocale(QString::fromLatin1(code)))); }
void setTheme(ThemeMode mode) { runTask(ThemeModeService::instance().setThemeMode(mode)); }

TEST(MyAppLayers, AChangeOfLanguageOrThemeKeepsTheOpenSignInModalAboveTheContent) {
  KeepLanguageAndTheme keep;
  IdentityHarness harness(QStringLiteral("127.0.0.1:9"));  // nobody signed in
  runTask(harness.client().restoreSession());
  setLanguage("en");
  setTheme(ThemeMode::Light);
  RootWindow w;
  ASSERT_TRUE(spinUntil([&] { return w.modal() && placeholder(*w.app); }));
  EXPECT_EQ(modalAboveContent(*w.app, w.modal()), QString());
  ModalOverlay* modal = w.modal();

  ASSERT_TRUE(w.rebuiltAfter([] { setLanguage("ar"); }));
  EXPECT_EQ(w.modal(), modal) << "the same modal stays open";
  EXPECT_EQ(modalAboveContent(*w.app, w.modal()), QString()) << "after a change of language";

  ASSERT_TRUE(w.rebuiltAfter([] { setTheme(ThemeMode::Dark); }));
  EXPECT_EQ(modalAboveContent(*w.app, w.modal()), QString()) << "after a change of theme";
  // Once the cross-fade of the old picture has gone, the modal is still on top.
  ASSERT_TRUE(spinUntil([&] { return !w.app->findChild<QWidget*>(QStringLiteral("themeCrossFade")); }));
  EXPECT_EQ(modalAboveContent(*w.app, w.modal()), QString());
}

TEST(MyAppLayers, TheModalThatOpensAgainAfterASignOutStaysAboveLaterRebuilds) {
  const auto authority = IdentityHarness::emulatorAuthority();
  if (!authority) GTEST_SKIP() << IdentityHarness::missingEmulatorMessage().toStdString();
  KeepLanguageAndTheme keep;
  IdentityHarness harness(*authority);
  const QString email = IdentityHarness::uniqueEmail();
  harness.createVerifiedUser(email, QStringLiteral("Secret-123"));
  runTask(harness.client().restoreSession());
  setLanguage("sv");
  setTheme(ThemeMode::Light);
  RootWindow w;
  ASSERT_TRUE(spinUntil([&] { return w.modal() && placeholder(*w.app); }));

  // Signing in through the card closes it.
  ASSERT_TRUE(w.rebuiltAfter([] { setLanguage("uk"); }));
  auto* page = static_cast<LoginPage*>(w.modal()->content());
  ASSERT_TRUE(spinUntil([&] { return page->findChild<LoginInputField*>(QStringLiteral("signInEmail")) != nullptr; }));
  QTest::keyClicks(page->findChild<LoginInputField*>(QStringLiteral("signInEmail")), email);
  QTest::keyClicks(page->findChild<LoginInputField*>(QStringLiteral("signInPassword")), QStringLiteral("Secret-123"));
  QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("signInButton")), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !w.app->findChild<ModalOverlay*>(); }, 30000)) << "the card closes on sign-in";

  // Signing out opens it again, above the content; and it stays above through later rebuilds.
  // The card opens after the next frame and the shell follows the sign-out on its own turns: wait
  // until the card stands above the content (a card left below it would never get there).
  runTask(CloudAuth::signOut());
  ASSERT_TRUE(spinUntil([&] { return w.modal() != nullptr; }));
  QString layers;
  EXPECT_TRUE(spinUntil([&] { return (layers = modalAboveContent(*w.app, w.modal())).isEmpty(); })) << "after the sign-out: "
                                                                                                      << layers.toStdString();
  ASSERT_TRUE(w.rebuiltAfter([] { setLanguage("ar"); }));
  EXPECT_EQ(modalAboveContent(*w.app, w.modal()), QString()) << "after a change of language";
  ASSERT_TRUE(w.rebuiltAfter([] { setTheme(ThemeMode::Dark); }));
  EXPECT_EQ(modalAboveContent(*w.app, w.modal()), QString()) << "after a change of theme";
}

}  // namespace

}  // namespace my_app_layers_test
