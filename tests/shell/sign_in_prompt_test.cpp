// The shell's sign-in prompt: while nobody is signed in the login modal opens after the first
// drawn frame, cannot be dismissed beside the card, closes on sign-in and opens again on a later
// signed-out build; a stored session restores without it; and the language chip switches the
// whole application live, Arabic right to left.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "cloud/auth/credential_store.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"
#include "app/my_app.h"
#include "support/fake_signed_in_user.h"
#include "support/identity_harness.h"
#include "accounts/login/login_input_field.h"
#include "accounts/login/login_language_menu.h"
#include "accounts/login/login_test_window.h"
#include "accounts/login/login_views.h"
#include "shell/home_scaffold.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace sign_in_prompt_test {

namespace {

QByteArray storedVerifiedSession() {
  return QJsonDocument(QJsonObject{{"uid", "u1"}, {"email", "dr@example.com"}, {"displayName", "Dr Berg"},
                                   {"emailVerified", true}, {"refreshToken", "rt-1"}})
      .toJson(QJsonDocument::Compact);
}

// A shell in a themed, localised window, on fakes of the signed-in user and the sign-in calls.
struct ShellFixture {
  FakeSignedInUser user;
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  LoginTestWindow window;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  HomeScaffold* shell = nullptr;

  explicit ShellFixture(bool shown = true) {
    if (!shown) window.window.hide();
    auth.signIn = [this](QString email, QString) -> Task<void> {
      user.signIn({"u1", email, std::nullopt});
      co_return;
    };
    shell = make();
  }
  HomeScaffold* make() {
    HomeScaffold::Services services;
    services.users = user.usersRepoOptions(nullptr);
    services.loginDependencies = &deps;
    services.loginAuth = &auth;
    services.journalIntegration = [this] { return journal.stream(); };
    auto* s = new HomeScaffold(services, &window.window);
    s->setGeometry(window.window.rect());
    s->show();
    return s;
  }
  ModalOverlay* modal() const {
    return ModalOverlay::find(&window.window, QString::fromLatin1(LoginPage::kOverlayName));
  }
  int openModals() const {
    int n = 0;
    for (auto* o : window.window.findChildren<ModalOverlay*>(LoginPage::kOverlayName))
      if (!o->isClosing()) ++n;
    return n;
  }
};

TEST(SignInPrompt, SignedOutTheModalOpensAfterTheFirstFrameAndSignInClosesIt) {
  ShellFixture f(false);  // a window that draws no frame yet
  EXPECT_EQ(f.shell->findChild<QWidget*>("shellLoading")->isVisibleTo(&f.window.window), true)
      << "before the first state";
  ASSERT_TRUE(spinUntil([&] { return f.shell->userState().has_value(); }));
  EXPECT_TRUE(f.shell->signInPromptPending());
  spinFor(200);
  EXPECT_FALSE(f.modal()) << "not before a frame has been drawn";
  f.window.window.show();
  ASSERT_TRUE(spinUntil([&] { return f.modal() != nullptr; }));
  ModalOverlay* modal = f.modal();
  EXPECT_EQ(modal->accessibleName(), "Login");
  auto* page = static_cast<LoginPage*>(modal->content());
  EXPECT_TRUE(page->frame()->requireSignIn());
  EXPECT_FALSE(page->findChild<QAbstractButton*>("skipButton"));

  // Clicks beside the card and Escape do not close it, once it has come in.
  ASSERT_TRUE(spinUntil([&] { return !modal->content()->graphicsEffect() && !page->frame()->isEntering(); }));
  QTest::mouseClick(page->frame()->findChild<QWidget*>("qt_scrollarea_viewport"), Qt::LeftButton, {}, QPoint(10, 10));
  QTest::keyClick(page->findChild<LoginInputField*>("signInEmail"), Qt::Key_Escape);
  spinFor(50);
  EXPECT_FALSE(modal->isClosing());

  // Signing in closes it; the prompt is no longer pending.
  QTest::keyClicks(page->findChild<LoginInputField*>("signInEmail"), "dr@example.com");
  QTest::mouseClick(page->findChild<QAbstractButton*>("signInButton"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !f.shell->signInPromptPending(); }));
  EXPECT_EQ(f.openModals(), 0);
  EXPECT_TRUE(f.shell->userState()->isSignedIn);

  // A later signed-out build opens it again.
  f.user.signOut();
  ASSERT_TRUE(spinUntil([&] { return f.modal() != nullptr; }));
  EXPECT_EQ(f.openModals(), 1);
}

TEST(SignInPrompt, RepeatedSignedOutBuildsAndANewShellOpenOnlyOneModal) {
  ShellFixture f;
  ASSERT_TRUE(spinUntil([&] { return f.modal() != nullptr; }));
  ModalOverlay* first = f.modal();
  f.user.signOut();  // another signed-out state while the prompt is open
  spinFor(100);
  EXPECT_EQ(f.openModals(), 1);
  // The root view builds the shell anew (language or theme change): the new shell joins the open modal.
  delete f.shell;
  f.shell = f.make();
  ASSERT_TRUE(spinUntil([&] { return f.shell->signInPrompt() != nullptr; }));
  EXPECT_EQ(f.shell->signInPrompt(), first);
  EXPECT_EQ(f.openModals(), 1);
}

TEST(SignInPrompt, AStoredSessionRestoresWithoutTheModal) {
  // The identity client over an in-memory credential store that holds a verified session; the
  // service itself is out of reach, which a restore does not need.
  auto store = std::make_shared<MemoryCredentialStore>();
  IdentityHarness harness(QStringLiteral("127.0.0.1:9"), store);
  runTask(store->write(harness.client().storeKey(), storedVerifiedSession()));
  runTask(harness.client().restoreSession());

  LoginTestWindow window;
  // The product's sign-in facade; the user document is out of reach here.
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
  HomeScaffold::Services services;
  services.journalIntegration = [&] { return journal.stream(); };
  auto* shell = new HomeScaffold(services, &window.window);
  shell->setGeometry(window.window.rect());
  shell->show();
  ASSERT_TRUE(spinUntil([&] { return shell->userState().has_value(); }));
  EXPECT_TRUE(shell->userState()->isSignedIn);
  spinFor(200);
  EXPECT_FALSE(ModalOverlay::find(&window.window, QString::fromLatin1(LoginPage::kOverlayName)));
  EXPECT_FALSE(shell->signInPromptPending());
  EXPECT_TRUE(shell->findChild<QWidget*>("shellFrame")->isVisible());
}

TEST(SignInPrompt, TheLanguageChipSwitchesTheWholeApplicationLive) {
  IdentityHarness harness(QStringLiteral("127.0.0.1:9"));  // nobody signed in
  runTask(harness.client().restoreSession());
  auto& locales = LocaleService::instance();
  runTask(locales.setLocale(QLocale("sv")));

  MyApp app;
  app.resize(1280, 860);
  app.show();
  auto modal = [&] { return ModalOverlay::find(&app, QString::fromLatin1(LoginPage::kOverlayName)); };
  ASSERT_TRUE(spinUntil([&] { return modal() != nullptr; }));
  auto* page = static_cast<LoginPage*>(modal()->content());
  auto title = [&] { return page->card()->content()->findChild<QLabel*>("headerTitle")->text(); };
  EXPECT_EQ(title(), QString::fromUtf8("LOGGA IN PÅ DIN KLINIK"));
  auto* email = page->findChild<LoginInputField*>("signInEmail");
  QTest::keyClicks(email, "anna@clinic.se");

  auto* chip = page->card()->container()->languageMenu();
  EXPECT_EQ(chip->text(), "SV");
  EXPECT_EQ(chip->accessibleName(), "Swedish");
  QTest::mouseClick(chip, Qt::LeftButton);
  ASSERT_TRUE(chip->menu());
  QStringList entries;
  QString checked;
  for (QAction* a : chip->menu()->actions()) {
    entries << a->text();
    if (a->isChecked()) checked = a->text();
  }
  EXPECT_EQ(entries, (QStringList{"English", "Swedish", "Ukrainian", "Arabic"}));
  EXPECT_EQ(checked, "Swedish");
  chip->menu()->actions().at(3)->trigger();
  chip->menu()->close();

  ASSERT_TRUE(spinUntil([&] { return page->card()->content()->findChild<QLabel*>("headerTitle") &&
                                     title() == QString::fromUtf8("سجّل الدخول إلى عيادتك"); }));
  EXPECT_EQ(modal()->content(), page) << "the same dialog, rebuilt in the new language";
  EXPECT_EQ(page->card()->layoutDirection(), Qt::RightToLeft);
  auto* newChip = page->card()->container()->languageMenu();
  EXPECT_EQ(newChip->text(), "AR");
  EXPECT_EQ(page->card()->content()->findChild<LoginInputField*>("signInEmail")->text(), "anna@clinic.se")
      << "the card keeps its state";
  // Arabic is laid out right to left: the e-mail field's icon side and the chip's corner mirror.
  auto* arEmail = page->card()->content()->findChild<LoginInputField*>("signInEmail");
  EXPECT_EQ(arEmail->layoutDirection(), Qt::RightToLeft);
  const QRect panel = page->card()->container()->panelRect();
  EXPECT_LT(newChip->geometry().center().x(), panel.center().x()) << "the chip stands in the leading corner";
  EXPECT_EQ(AppLocalizations::of(page)->localeName(), "ar");
  EXPECT_EQ(modal()->accessibleName(), "Logga in") << "the barrier keeps the label it opened with";

  runTask(locales.setLocale(std::nullopt));
}

}  // namespace

}  // namespace sign_in_prompt_test
