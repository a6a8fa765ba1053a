// Screenshots of the login card in English, Swedish and Arabic, light and dark (under
// build/screenshots/), for a look by eye; each also checks the layout direction it was taken in.
#include <gtest/gtest.h>

#include <QTest>

#include "accounts/login/login_input_field.h"
#include "accounts/login/login_test_window.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_screenshots_test {

namespace {

// Walks the login card through its states and saves a picture of each, with fakes in place of the
// backend. One test covers sign-in, registration and its error messages for each pairing of
// language and brightness; the other follows joining a clinic from the account step to the success
// panel. Pictures are not compared with anything, so a test fails on a wrong layout direction or a
// state that is never reached.
struct Shot {
  const char* language;
  bool dark;
};

TEST(LoginScreenshots, TheCardInThreeLanguagesLightAndDark) {
  const Shot shots[] = {{"en", false}, {"en", true}, {"sv", false}, {"sv", true}, {"ar", false}, {"ar", true}};
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.language);
    const QString tag = QStringLiteral("login_%1_%2").arg(QString::fromLatin1(s.language), s.dark ? "dark" : "light");
    // A window per shot, as the theme is installed when the window is built.
    LoginTestWindow w(QString::fromLatin1(s.language), s.dark);
    w.open(true);
    // Taken before this, a picture could catch the card half faded in; the same goes for each
    // later change of content.
    w.settle();
    EXPECT_EQ(w.card()->layoutDirection(), QString(s.language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    w.screenshot(tag + QStringLiteral("_signin"));

    w.controller().switchToRegister();
    w.settle();
    w.screenshot(tag + QStringLiteral("_register"));

    // Nothing has been typed, so validation stops the call and the card stays on the form with its
    // messages.
    w.controller().registerAccount();  // every field's message
    w.settle();
    w.screenshot(tag + QStringLiteral("_register_errors"));
  }
}

TEST(LoginScreenshots, JoinClinicSearchAndSuccess) {
  for (const char* language : {"en", "ar"}) {
    LoginTestWindow w(QString::fromLatin1(language), false);
    // Set before open(), which hands the dependencies to the dialog.
    w.deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
      // One hit with an address and one without, to show both kinds of row. With two hits the
      // choice is also left to the user.
      OrganizationSuggestion a = clinicHit("c1", "Smile Tandvård AB", "5566778899");
      a.address = "Storgatan 1";
      a.postalCode = "111 22";
      a.city = "Stockholm";
      co_return QList<OrganizationSuggestion>{a, clinicHit("c2", "Smilehuset", "1122334455")};
    };
    w.open(false);
    w.settle();
    auto& c = w.controller();
    c.switchToRegister();
    c.selectRegistrationKind(LoginRegistrationKind::tenantUser);
    w.settle();
    w.screenshot(QStringLiteral("login_%1_join_first").arg(language));
    c.setText(LoginTextField::firstName, "Anna");
    c.setText(LoginTextField::lastName, "Berg");
    c.setText(LoginTextField::email, "anna@clinic.se");
    c.setText(LoginTextField::password, "Secret-123");
    c.setText(LoginTextField::confirmPassword, "Secret-123");
    c.continueTenantRegistration();
    // The search field appears once the account step has finished, so both conditions are awaited.
    ASSERT_TRUE(spinUntil([&] { return !c.busy() && w.find<LoginInputField>("organizationSearch"); }));
    w.settle();
    auto* search = w.find<LoginInputField>("organizationSearch");
    search->setFocus();
    QTest::keyClicks(search, "Smile");
    // The hits alone are not enough: the picture should also be free of the searching state.
    ASSERT_TRUE(spinUntil([&] { return c.organizationSuggestions().size() == 2 && !c.searchingOrganizations(); }));
    w.settle();
    w.screenshot(QStringLiteral("login_%1_join_results").arg(language));
    c.selectOrganization(c.organizationSuggestions().first());
    w.settle();
    w.screenshot(QStringLiteral("login_%1_join_selected").arg(language));
    c.registerAccount();
    ASSERT_TRUE(spinUntil([&] { return c.mode() == LoginAuthMode::registrationSuccess; }));
    w.settle();
    w.screenshot(QStringLiteral("login_%1_success").arg(language));
  }
}

}  // namespace

}  // namespace login_screenshots_test
