// The login card's views on the offscreen platform: what each shows in each state of the card,
// which controls are enabled when, the text fields' input rules and the backdrop.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "accounts/login/login_input_field.h"
#include "accounts/login/login_language_menu.h"
#include "accounts/login/login_organization_picker.h"
#include "accounts/login/login_test_window.h"
#include "accounts/login/login_views.h"
#include "ui/theme/reduced_motion.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_views_test {

namespace {

using Text = LoginTextField;
using Field = LoginRegistrationField;

QString labelText(const QWidget* root, const char* name) {
  const auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

// Looks the control up as the common button base, so push buttons, links and the kind choices can
// all be reached the same way. A null result carries meaning too: the sign-in test reads it as
// "this button is not there".
QAbstractButton* button(const LoginTestWindow& w, const char* name) {
  return w.find<QAbstractButton>(QString::fromLatin1(name));
}

// Every visible button of the current content with its enabled state.
QMap<QString, bool> buttonStates(const LoginTestWindow& w) {
  QMap<QString, bool> states;
  // Only the card's current content is walked, so buttons elsewhere in the window do not get into
  // the map.
  for (auto* b : w.card()->content()->findChildren<QAbstractButton*>()) {
    // Visibility is asked relative to the card, so it does not depend on whether the window itself
    // is on screen. Buttons without a name cannot be keyed, and suggestion rows all share one
    // name, so they would overwrite each other in the map.
    if (!b->isVisibleTo(w.card()) || b->objectName().isEmpty() || b->objectName() == "suggestionRow") continue;
    states[b->objectName()] = b->isEnabled();
  }
  return states;
}

// Writes through the controller instead of typing, so it does not need the account fields to be on
// screen. Both passwords are equal, and the address is the one later checks expect to find again
// on the sign-in form.
void fillAccount(LoginCardController& c) {
  c.setText(Text::firstName, "Anna");
  c.setText(Text::lastName, "Berg");
  c.setText(Text::email, "anna@clinic.se");
  c.setText(Text::password, "Secret-123");
  c.setText(Text::confirmPassword, "Secret-123");
}

TEST(LoginViews, TheSignInFormWithAndWithoutRequiredSignIn) {
  struct Case {
    bool require;
    const char* subtitle;
    bool skip;
  };
  const Case cases[] = {
      {true, "Recordings, schedule and reports sync to your account. Sign in to continue.", false},
      {false,
       "Recordings, schedule and reports sync to your account. The Free plan keeps working on this device while "
       "you're signed out.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.require);
    LoginTestWindow w;
    w.open(c.require);
    ASSERT_TRUE(qobject_cast<LoginSignInForm*>(w.card()->content()));
    EXPECT_EQ(labelText(w.card(), "headerTitle"), "SIGN IN TO YOUR CLINIC");
    EXPECT_EQ(labelText(w.card(), "headerProduct"), "DizoduRorari");
    EXPECT_EQ(labelText(w.card(), "headerSubtitle"), c.subtitle);
    // With required sign-in the skip button must be absent, not merely disabled: the lookup
    // returns null and converts to false.
    EXPECT_EQ(bool(button(w, "skipButton")), c.skip);
    EXPECT_EQ(button(w, "signInButton")->text(), "Sign in");
    EXPECT_EQ(button(w, "googleButton")->text(), "Continue with Google");
    EXPECT_EQ(button(w, "appleButton")->text(), "Continue with Apple");
    EXPECT_EQ(button(w, "registerLink")->text(), "New user? Register by clicking here.");
    EXPECT_EQ(labelText(w.card(), "orContinueWithLabel"), "or continue with");
    EXPECT_EQ(w.find<LoginInputField>("signInPassword")->echoMode(), QLineEdit::Password);
  }
}

TEST(LoginViews, WhileBusyEveryButtonButSkipIsDisabled) {
  LoginTestWindow w;
  Gate gate;
  // The fake sign-in suspends on the gate, which keeps the controller busy for as long as the test
  // needs to look at the card. Without it the sign-in could finish before the busy state is
  // checked.
  w.auth.signIn = [&](QString, QString) -> Task<void> { co_await gate.wait(); };
  w.open(false);
  auto* email = w.find<LoginInputField>("signInEmail");
  auto* password = w.find<LoginInputField>("signInPassword");
  QTest::keyClicks(email, " anna@clinic.se ");
  QTest::keyClicks(password, "pw");
  QTest::keyClick(password, Qt::Key_Return);  // the action key signs in
  ASSERT_TRUE(w.controller().busy());
  EXPECT_EQ(w.auth.calls, QStringList{"signIn anna@clinic.se pw"});
  EXPECT_EQ(button(w, "signInButton")->text(), QString::fromUtf8("Signing in…"));
  // Comparing the whole map also catches a named button that should not be there, which separate
  // checks of the five expected ones would miss.
  EXPECT_EQ(buttonStates(w), (QMap<QString, bool>{{"signInButton", false},
                                                   {"googleButton", false},
                                                   {"appleButton", false},
                                                   {"registerLink", false},
                                                   {"skipButton", true}}));
  QTest::mouseClick(button(w, "signInButton"), Qt::LeftButton);
  EXPECT_EQ(w.auth.calls.size(), 1) << "a second press starts nothing";
  gate.open();
  ASSERT_TRUE(spinUntil([&] { return w.overlay->isClosing(); })) << "signed in: the dialog closes";
}

TEST(LoginViews, TheRegistrationFormInEachSituation) {
  struct Case {
    const char* name;
    bool account;
    LoginRegistrationKind kind;
    const char* title;
    const char* content;
    const char* primary;
    const char* back;
  };
  const Case cases[] = {
      {"new clinic", false, LoginRegistrationKind::adminClinic, "REGISTER YOUR CLINIC", "admin-clinic-fields",
       "Create account", "Already have an account? Sign in"},
      {"join, no account", false, LoginRegistrationKind::tenantUser, "REGISTER YOUR CLINIC", "tenant-account-first",
       "Create account and search clinics", "Already have an account? Sign in"},
      {"new clinic, account", true, LoginRegistrationKind::adminClinic, "SET UP YOUR CLINIC", "admin-clinic-fields",
       "Create account", "Use another account"},
      {"join, account", true, LoginRegistrationKind::tenantUser, "SET UP YOUR CLINIC", "tenant-fields",
       "Send access request", "Use another account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoginTestWindow w;
    w.open();
    auto& ctl = w.controller();
    ctl.switchToRegister();
    // To reach the state "signed in but without a clinic", the account is made through the join
    // route, whose first step creates only the account. The kind under test is selected
    // afterwards, so this detour does not decide which form is shown.
    if (c.account) {
      ctl.selectRegistrationKind(LoginRegistrationKind::tenantUser);
      fillAccount(ctl);
      ctl.continueTenantRegistration();
      spinUntil([&] { return !ctl.busy(); });
    }
    ctl.selectRegistrationKind(c.kind);
    // The content key changes with the selected kind, but the old content can still be fading out,
    // so the wait asks for the key and for a settled window. The result is not checked here; the
    // assertions that follow report a form that never arrived.
    spinUntil([&] {
      auto* shown = qobject_cast<LoginRegistrationForm*>(w.card()->content());
      return shown && shown->contentKey() == c.content && w.settled();
    });
    auto* form = qobject_cast<LoginRegistrationForm*>(w.card()->content());
    ASSERT_TRUE(form);
    EXPECT_EQ(labelText(form, "headerTitle"), c.title);
    // The name, e-mail and password fields appear exactly when there is no account yet, whichever
    // kind is selected.
    EXPECT_EQ(bool(form->findChild<LoginRegistrationAccountFields*>()), !c.account);
    EXPECT_EQ(form->contentKey(), c.content);
    ASSERT_TRUE(form->findChild<QWidget*>(c.content));
    // The pattern matches the content of each kind: "admin-clinic-fields", "tenant-account-first"
    // and "tenant-fields". If the outgoing content were still alive beside the new one, the count
    // would be 2.
    EXPECT_EQ(form->findChildren<QWidget*>(QRegularExpression("^(admin-clinic-fields|tenant-.*)$")).size(), 1)
        << "the previous content has gone after the cross-fade";
    EXPECT_EQ(button(w, "registrationPrimary")->text(), c.primary);
    EXPECT_EQ(button(w, "registrationBack")->text(), c.back);
    EXPECT_TRUE(button(w, "kindAdminClinic")->isChecked() == (c.kind == LoginRegistrationKind::adminClinic));
    EXPECT_TRUE(button(w, "kindTenantUser")->isChecked() == (c.kind == LoginRegistrationKind::tenantUser));
  }
}

TEST(LoginViews, WhileARegistrationStepRunsTheFormIsDisabledAndSaysWhatRuns) {
  for (bool joining : {false, true}) {
    SCOPED_TRACE(joining ? "join" : "new clinic");
    LoginTestWindow w;
    Gate gate;
    // Both final steps wait on the same gate, so each round can use either one without knowing
    // which the form will call. The search is left ungated because the join round needs its hit
    // before the form can be sent.
    w.deps.clinic = [&]() -> Task<void> { co_await gate.wait(); };
    w.deps.join = [&]() -> Task<void> { co_await gate.wait(); };
    w.deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
      co_return QList<OrganizationSuggestion>{clinicHit("c1", "Smile AB", "5566778899")};
    };
    w.open();
    auto& ctl = w.controller();
    ctl.switchToRegister();
    if (joining) {
      ctl.selectRegistrationKind(LoginRegistrationKind::tenantUser);
      fillAccount(ctl);
      ctl.continueTenantRegistration();
      // The search field exists only after the account step, so the wait covers both the end of
      // that step and the arrival of the new content.
      ASSERT_TRUE(spinUntil([&] { return !ctl.busy() && w.find<LoginInputField>("organizationSearch"); }));
      QTest::keyClicks(w.find<LoginInputField>("organizationSearch"), "Smile");
      // No suggestion row is clicked in this round. Typing "Smile" brings the single hit "Smile
      // AB", and the request below is expected to go out with that alone.
      ASSERT_TRUE(spinUntil([&] { return !ctl.organizationSuggestions().isEmpty(); }));
    } else {
      fillAccount(ctl);
      // The first element spells out std::pair, which fixes the element type of the list; the bare
      // braces after it are converted to that type. The literals decay to const char*, so their
      // differing lengths do not matter.
      for (auto [f, t] : {std::pair{Text::clinicName, "Smile AB"}, {Text::organizationalId, "5566778899"},
                          {Text::dentistCount, "2"}, {Text::address, "Gatan 1"}, {Text::postalCode, "111 22"},
                          {Text::city, "Lund"}})
        ctl.setText(f, t);
    }
    QTest::mouseClick(button(w, "registrationPrimary"), Qt::LeftButton);
    // The click is handled synchronously, so the controller has to be busy as soon as it returns.
    // The closed gate then keeps the texts and disabled states steady for the checks.
    ASSERT_TRUE(ctl.busy());
    EXPECT_EQ(button(w, "registrationPrimary")->text(), joining ? "Sending request..." : "Creating account...");
    EXPECT_FALSE(button(w, "registrationPrimary")->isEnabled());
    EXPECT_FALSE(button(w, "registrationBack")->isEnabled());
    EXPECT_FALSE(w.find<RegistrationKindSelector>("RegistrationKindSelector")->isEnabled());
    gate.open();
    ASSERT_TRUE(spinUntil([&] { return ctl.mode() == LoginAuthMode::registrationSuccess; }));
  }
}

TEST(LoginViews, FieldMessagesStandAboveTheirFieldsAndTypingClearsThem) {
  LoginTestWindow w;
  w.open();
  w.controller().switchToRegister();
  // Pressing the primary button on an untouched form makes the validation put a message at the
  // fields, which is the starting point for everything below.
  QTest::mouseClick(button(w, "registrationPrimary"), Qt::LeftButton);
  auto wrapper = [&](const char* field) { return w.find<LoginFieldWithError>(QString(field) + "Wrapper"); };
  EXPECT_EQ(wrapper("firstName")->message(), "Required");
  EXPECT_EQ(wrapper("city")->message(), "Required");
  // The password messages are checked only for being there, so their wording can change without
  // breaking this test.
  ASSERT_TRUE(wrapper("registerPassword")->message());
  ASSERT_TRUE(wrapper("confirmPassword")->message());
  // The message stands just above its field.
  auto* message = wrapper("firstName")->findChild<QLabel*>("fieldMessage");
  // QRect::bottom() is the last row inside the rectangle, so a strict comparison also accepts a
  // field that follows without a gap: a message at y 0 with height 14 has bottom 13, and a field
  // starting at 14 passes.
  EXPECT_LT(message->geometry().bottom(), wrapper("firstName")->field()->geometry().top());

  QTest::keyClicks(w.find<LoginInputField>("firstName"), "A");
  EXPECT_FALSE(wrapper("firstName")->message());
  EXPECT_TRUE(wrapper("lastName")->message());
  QTest::keyClicks(w.find<LoginInputField>("registerPassword"), "x");
  EXPECT_FALSE(wrapper("registerPassword")->message());
  EXPECT_FALSE(wrapper("confirmPassword")->message()) << "the password clears the confirmation's message too";
  EXPECT_EQ(w.controller().text(Text::firstName), "A");
}

TEST(LoginViews, TheOrganizationIdFieldTakesOnlyDigitsAndHyphens) {
  LoginTestWindow w;
  w.open();
  w.controller().switchToRegister();
  auto* field = w.find<LoginInputField>("organizationalId");
  // The filter drops single characters and keeps the rest: from "55a6 6-7x" the letters and the
  // space go, leaving "5566-7".
  QTest::keyClicks(field, "55a6 6-7x");
  EXPECT_EQ(field->text(), "5566-7");
  // Pasting must pass the same filter as typing. "ab12-3c4" is reduced to "12-34" rather than
  // refused as a whole, and is inserted at the cursor, which stands at the end of "5566-7". The
  // controller must receive the filtered text as well.
  QApplication::clipboard()->setText("ab12-3c4");
  field->paste();
  EXPECT_EQ(field->text(), "5566-712-34");
  EXPECT_EQ(w.controller().text(Text::organizationalId), "5566-712-34");
  // The number of dentists has no filter.
  auto* dentists = w.find<LoginInputField>("dentistCount");
  QTest::keyClicks(dentists, "2.5");
  EXPECT_EQ(dentists->text(), "2.5");
}

TEST(LoginViews, TypedTextsSurviveSwitchingTheKind) {
  LoginTestWindow w;
  w.open();
  w.controller().switchToRegister();
  QTest::keyClicks(w.find<LoginInputField>("clinicName"), "Smile AB");
  QTest::keyClicks(w.find<LoginInputField>("registerEmail"), "anna@clinic.se");
  QTest::mouseClick(button(w, "kindTenantUser"), Qt::LeftButton);
  // Waiting for the settled window matters as much as the new content: until the cross-fade ends,
  // widgets of both kinds can exist, and a lookup by name could return one that is on its way out.
  ASSERT_TRUE(spinUntil([&] { return w.find<QWidget>("tenant-account-first") && w.settled(); }));
  QTest::mouseClick(button(w, "kindAdminClinic"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !w.find<QWidget>("tenant-account-first") && w.settled(); }));
  EXPECT_EQ(w.find<LoginInputField>("clinicName")->text(), "Smile AB");
  EXPECT_EQ(w.find<LoginInputField>("registerEmail")->text(), "anna@clinic.se");
  // The sign-in form shares the address.
  QTest::mouseClick(button(w, "registrationBack"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return w.find<LoginInputField>("signInEmail") != nullptr; }));
  EXPECT_EQ(w.find<LoginInputField>("signInEmail")->text(), "anna@clinic.se");
}

TEST(LoginViews, TheClinicSearchShowsWhatTheSearchStands) {
  LoginTestWindow w;
  Gate gate;
  QList<OrganizationSuggestion> answer;
  // The answer is captured by reference and read only after the gate, so the test can change it
  // between searches. Once opened the gate stays open, so later searches run straight through.
  w.deps.search = [&](QString) -> Task<QList<OrganizationSuggestion>> {
    co_await gate.wait();
    co_return answer;
  };
  w.open();
  auto& ctl = w.controller();
  ctl.switchToRegister();
  ctl.selectRegistrationKind(LoginRegistrationKind::tenantUser);
  fillAccount(ctl);
  ctl.continueTenantRegistration();
  ASSERT_TRUE(spinUntil([&] { return w.find<LoginOrganizationPicker>("tenant-fields") != nullptr; }));
  auto* picker = w.find<LoginOrganizationPicker>("tenant-fields");
  auto* field = picker->searchField();
  EXPECT_EQ(field->label(), "Find clinic");

  QTest::keyClicks(field, "S");
  // Past the search's debounce, when a search would have started.
  EXPECT_TRUE(holdsFor(350, [&] { return picker->suggestionsState() == "nothing"; }))
      << "one character shows nothing, even without results";

  // "Sm" is the first text long enough to search for. The closed gate holds that search, so the
  // searching state can be inspected before any answer exists.
  QTest::keyClicks(field, "m");
  ASSERT_TRUE(spinUntil([&] { return ctl.searchingOrganizations(); }));
  EXPECT_EQ(picker->suggestionsState(), "searching");
  EXPECT_EQ(labelText(picker, "suggestionsMessage"), "Searching clinics...");
  EXPECT_TRUE(field->isBusy()) << "a spinner at the field's end";
  gate.open();
  // The answer list is still empty at this point, which is what leads to "noResults". The message
  // is awaited separately, because the label's text may follow the state a little later.
  ASSERT_TRUE(spinUntil([&] { return picker->suggestionsState() == "noResults"; }));
  ASSERT_TRUE(spinUntil([&] { return labelText(picker, "suggestionsMessage") == "No clinic found for that search."; }))
      << labelText(picker, "suggestionsMessage").toStdString();
  EXPECT_FALSE(field->isBusy());

  // Only the first hit gets a city, so only its row has a second line to show; the height
  // comparison below relies on this difference.
  OrganizationSuggestion withAddress = clinicHit("c1", "Smile AB", "5566778899");
  withAddress.city = "Lund";
  answer = {withAddress, clinicHit("c2", "Smiley", "1122334455")};
  QTest::keyClicks(field, "i");
  ASSERT_TRUE(spinUntil([&] { return picker->suggestionsState() == "list"; }));
  const auto texts = picker->findChildren<OrganizationSuggestionText*>();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_GT(texts[0]->sizeHint().height(), texts[1]->sizeHint().height()) << "no second line without address";
  auto* list = picker->findChild<QWidget*>("suggestionList");
  ASSERT_TRUE(list);
  EXPECT_LE(list->sizeHint().height(), LoginOrganizationPicker::kListMaxHeight);

  QTest::mouseClick(picker->findChildren<QAbstractButton*>("suggestionRow").value(1), Qt::LeftButton);
  EXPECT_EQ(picker->suggestionsState(), "selected");
  // Choosing a row rewrites the field as name and id in brackets. That is a text change like
  // typing, so the check below makes sure it does not set off a search of its own.
  EXPECT_EQ(field->text(), "Smiley (1122334455)");
  // Past the search's debounce, when a search would have started.
  EXPECT_TRUE(holdsFor(350, [&] { return !ctl.searchingOrganizations(); })) << "choosing a clinic starts no search";

  // A failing search shows its text in the error colour.
  w.deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
    throw std::runtime_error("down");
    // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
    // would leave the call itself instead of arriving when the task is awaited.
    co_return QList<OrganizationSuggestion>{};
  };
  // Removing the closing bracket turns the chosen clinic back into an edited search text, "Smiley
  // (1122334455", which starts a new search, now with the failing function.
  QTest::keyClick(field, Qt::Key_Backspace);
  ASSERT_TRUE(spinUntil([&] {
    return picker->suggestionsState() == "error" &&
           labelText(picker, "suggestionsMessage") == "Could not search clinics right now.";
  })) << labelText(picker, "suggestionsMessage").toStdString();
}

TEST(LoginViews, TheSuccessPanelForEachKind) {
  struct Case {
    LoginRegistrationKind kind;
    const char* title;
    const char* body;
    const char* pill;
  };
  const Case cases[] = {
      {LoginRegistrationKind::adminClinic, "Your clinic is registered", "Sign in with your new account to set up your team.",
       "You are the organization admin"},
      {LoginRegistrationKind::tenantUser, "Access request sent", "The clinic admin can approve it in Settings.",
       "Awaiting admin approval"},
  };
  for (const Case& c : cases) {
    LoginTestWindow w;
    w.deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
      co_return QList<OrganizationSuggestion>{clinicHit("c1", "Smile AB", "5566778899")};
    };
    w.open();
    auto& ctl = w.controller();
    ctl.switchToRegister();
    fillAccount(ctl);
    // No kind is selected in this branch, because the form opens on registering a new clinic. The
    // join branch must select its kind first, then create the account and get a hit before it can
    // register.
    if (c.kind == LoginRegistrationKind::adminClinic) {
      for (auto [f, t] : {std::pair{Text::clinicName, "Smile AB"}, {Text::organizationalId, "5566778899"},
                          {Text::dentistCount, "2"}, {Text::address, "Gatan 1"}, {Text::postalCode, "111 22"},
                          {Text::city, "Lund"}})
        ctl.setText(f, t);
    } else {
      ctl.selectRegistrationKind(LoginRegistrationKind::tenantUser);
      ctl.continueTenantRegistration();
      ASSERT_TRUE(spinUntil([&] { return !ctl.busy(); }));
      ctl.setText(Text::organizationSearch, "Smile");
      spinUntil([&] { return !ctl.organizationSuggestions().isEmpty(); });
    }
    // Registers through the controller instead of the button, since this test is about the panel
    // that follows and not about the form.
    ctl.registerAccount();
    ASSERT_TRUE(spinUntil([&] { return ctl.mode() == LoginAuthMode::registrationSuccess; }));
    QWidget* panel = w.card()->content();
    ASSERT_TRUE(qobject_cast<LoginRegistrationSuccessPanel*>(panel));
    EXPECT_EQ(labelText(panel, "successEyebrow"), "REGISTRATION COMPLETE");
    EXPECT_EQ(labelText(panel, "successTitle"), c.title);
    EXPECT_EQ(labelText(panel, "successBody"), c.body);
    EXPECT_EQ(labelText(panel, "statusPillText"), c.pill);
    EXPECT_EQ(labelText(panel, "verificationNoteText"),
              QString::fromUtf8("We've emailed you a verification link — confirm your address before signing in."));
    EXPECT_EQ(button(w, "backToLogin")->text(), "Go back to login");
    QTest::mouseClick(button(w, "backToLogin"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return qobject_cast<LoginSignInForm*>(w.card()->content()) != nullptr; }));
    // The address of the finished registration is carried over to the sign-in form, both in the
    // controller and in the field the user sees.
    EXPECT_EQ(ctl.text(Text::email), "anna@clinic.se");
    EXPECT_EQ(w.card()->content()->findChild<LoginInputField*>("signInEmail")->text(), "anna@clinic.se");
  }
}

TEST(LoginViews, AProviderAccountSeesNoVerificationNote) {
  LoginTestWindow w;
  w.auth.google = []() -> Task<std::optional<CloudProviderSignInResult>> {
    co_return CloudProviderSignInResult{fakeUser("g1", "g@b.se"), true, std::nullopt};
  };
  w.open();
  // A Google account that has no clinic yet lands on the registration form with the account part
  // already done, so the account fields are absent and only the clinic's details are filled in
  // below.
  QTest::mouseClick(button(w, "googleButton"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return qobject_cast<LoginRegistrationForm*>(w.card()->content()) != nullptr; }));
  EXPECT_EQ(labelText(w.card()->content(), "headerTitle"), "SET UP YOUR CLINIC");
  EXPECT_FALSE(w.card()->content()->findChild<LoginRegistrationAccountFields*>());
  auto& ctl = w.controller();
  for (auto [f, t] : {std::pair{Text::clinicName, "Smile AB"}, {Text::organizationalId, "5566778899"},
                      {Text::dentistCount, "2"}, {Text::address, "Gatan 1"}, {Text::postalCode, "111 22"},
                      {Text::city, "Lund"}})
    ctl.setText(f, t);
  QTest::mouseClick(button(w, "registrationPrimary"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return ctl.mode() == LoginAuthMode::registrationSuccess; }));
  // The note asks the user to confirm an address, so it must be missing as a widget here, whereas
  // an account made with e-mail and password does show it.
  EXPECT_FALSE(w.card()->content()->findChild<QWidget*>("verificationNote"));
}

TEST(LoginViews, ABackdropClickClosesOnlyWhenSignInIsNotRequired) {
  for (bool require : {true, false}) {
    SCOPED_TRACE(require);
    LoginTestWindow w;
    w.open(require);
    w.settle();
    auto* frame = w.page->frame();
    const QPoint beside(20, 20);
    // The click goes to the scroll area's viewport, found by the object name Qt gives it, because
    // that is the widget lying under the free space around the card. The point is near its top
    // left corner.
    QTest::mouseClick(frame->findChild<QWidget*>("qt_scrollarea_viewport"), Qt::LeftButton, {}, beside);
    if (require) {
      // That something does not happen can only be watched for a while, so the condition has to
      // hold for 50 ms; the other branch waits for the closing instead.
      EXPECT_TRUE(holdsFor(50, [&] { return !w.overlay->isClosing(); })) << "a required sign-in does not close";
    } else {
      EXPECT_TRUE(spinUntil([&] { return w.overlay->isClosing(); }));
    }
    // A click on the card itself never closes it.
    if (require) {
      QTest::mouseClick(w.card()->container(), Qt::LeftButton, {}, w.card()->container()->panelRect().center());
      EXPECT_FALSE(w.overlay->isClosing());
    }
  }
}

TEST(LoginViews, TheModalLayerIsABlackBarrierAt54PercentLabelledLogin) {
  for (const char* language : {"en", "sv"}) {
    LoginTestWindow w(language);
    w.open();
    w.settle();
    EXPECT_EQ(w.overlay->accessibleName(), QString(language) == "en" ? "Login" : "Logga in");
    EXPECT_EQ(w.overlay->objectName(), LoginPage::kOverlayName);
    EXPECT_EQ(w.overlay->geometry(), w.window.rect());
    const QImage shot = w.window.grab().toImage();
    // A corner far from the card: the page colour under black at 54 % and the frame's own layer.
    const QColor corner = shot.pixelColor(5, 5);
    // Black at 54 % leaves 46 % of the colour beneath, so even a white page would drop from 255 to
    // about 117. The limit of 110 therefore also counts on a darker page colour or the frame's own
    // layer.
    EXPECT_LT(corner.lightness(), 110);
    EXPECT_EQ(w.find<LoginLanguageMenu>("LoginLanguageMenu")->text(), QString(language).toUpper());
  }
}

// The card's entrance fades it in and lifts it into place; when the platform asks for reduced
// motion the card stands in its end state from the first frame.
TEST(LoginViews, WithReducedMotionTheCardShowsItsEndStateAtOnce) {
  // The platform answer is global, so it is reset by a destructor, which also runs when an ASSERT
  // returns early. Otherwise the forced answer would leak into later tests.
  struct Restore {
    ~Restore() { reduced_motion::setPlatformAnswer(std::nullopt); }
  } restore;
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "animations on");
    // Has to be set before the window is built and opened, because the entrance starts on opening.
    reduced_motion::setPlatformAnswer(reduced);
    LoginTestWindow w;
    w.open();
    LoginModalFrame* frame = w.page->frame();
    auto* column = frame->findChild<QWidget*>(QStringLiteral("loginColumn"));
    ASSERT_TRUE(column);
    // Read directly after opening, without a wait in between, so that the first state is seen and
    // not a later one of the animation.
    EXPECT_EQ(frame->isEntering(), !reduced);
    EXPECT_EQ(column->graphicsEffect() != nullptr, !reduced) << "the fade";
    const QMargins margins = column->layout()->contentsMargins();
    // The lift shows as unequal top and bottom margins of the column. Equal margins mean the card
    // is in its final place, which reduced motion must give at once and the animation only after
    // settling.
    EXPECT_EQ(margins.top() == margins.bottom(), reduced) << "risen into place: " << margins.top() << " / "
                                                          << margins.bottom();
    w.settle();
    EXPECT_EQ(column->layout()->contentsMargins().top(), column->layout()->contentsMargins().bottom()) << "the end state";
  }
}

}  // namespace

}  // namespace login_views_test
