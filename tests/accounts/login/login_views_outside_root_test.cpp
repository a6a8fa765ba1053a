// The login card's views opened outside the root view, in a window of their own: they take their
// texts from the root view's catalogue, or from the language the application would show when no
// root view exists, instead of failing for want of a catalogue above them.
#include <gtest/gtest.h>

#include <QLabel>

#include "accounts/login/login_fakes.h"
#include "accounts/login/login_organization_picker.h"
#include "accounts/login/login_views.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace login_views_outside_root_test {

namespace {

using Text = LoginTextField;

QString labelText(const QWidget* root, const char* name) {
  const auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<none>");
}

struct BareWindowFixture {
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  LoginCardController controller{true, deps, auth, [] { return lookupAppLocalizations(QStringLiteral("en")); }};
};

TEST(LoginViewsOutsideTheRoot, WithoutARootViewTheApplicationsLanguageIsShown) {
  auto& locales = LocaleService::instance();
  runTask(locales.setLocale(QLocale("sv")));
  BareWindowFixture f;
  {
    LoginSignInForm form(f.controller, true, true);  // no parent at all
    EXPECT_EQ(labelText(&form, "headerTitle"), QString::fromUtf8("LOGGA IN PÅ DIN KLINIK"));
  }
  QWidget window;
  auto* form = new LoginSignInForm(f.controller, true, true, &window);
  EXPECT_EQ(labelText(form, "headerTitle"), QString::fromUtf8("LOGGA IN PÅ DIN KLINIK"));
  form->sync();
  runTask(locales.setLocale(std::nullopt));
}

TEST(LoginViewsOutsideTheRoot, EveryViewInABareWindowTakesTheRootViewsCatalogue) {
  QWidget root;  // the root view of the application, with its catalogue
  root.setProperty(ModalOverlay::kApplicationRootProperty, true);
  AppLocalizationsScope::install(&root, AppLocalizationsDelegate::instance().load(QLocale("uk")));
  const auto uk = lookupAppLocalizations(QStringLiteral("uk"));

  BareWindowFixture f;
  f.deps.search = [](QString) -> Task<QList<OrganizationSuggestion>> {
    co_return QList<OrganizationSuggestion>{clinicHit("c1", "Smile AB", "5566778899")};
  };
  auto& c = f.controller;
  QWidget window;
  auto open = [&](auto make) {
    QWidget* view = make(&window);
    view->show();
    return std::unique_ptr<QWidget>(view);
  };

  auto signIn = open([&](QWidget* p) { return new LoginSignInForm(c, true, true, p); });
  EXPECT_EQ(labelText(signIn.get(), "headerTitle"), QLocale("uk").toUpper(uk->login_signInTitle()));

  c.switchToRegister();
  auto admin = open([&](QWidget* p) { return new LoginRegistrationForm(c, p); });
  EXPECT_EQ(labelText(admin.get(), "headerTitle"), QLocale("uk").toUpper(uk->login_registerTitle()));
  EXPECT_EQ(static_cast<LoginRegistrationForm*>(admin.get())->contentKey(), "admin-clinic-fields");

  c.selectRegistrationKind(LoginRegistrationKind::tenantUser);
  auto first = open([&](QWidget* p) { return new LoginRegistrationForm(c, p); });
  EXPECT_EQ(labelText(first.get(), "noteText"), uk->login_tenantAccountFirst());

  for (auto [field, text] : {std::pair{Text::firstName, "Anna"}, {Text::lastName, "Berg"}, {Text::email, "anna@clinic.se"},
                             {Text::password, "Secret-123"}, {Text::confirmPassword, "Secret-123"}})
    c.setText(field, text);
  c.continueTenantRegistration();
  ASSERT_TRUE(spinUntil([&] { return c.pendingAccount().has_value(); }));
  auto tenant = open([&](QWidget* p) { return new LoginRegistrationForm(c, p); });
  ASSERT_TRUE(tenant->findChild<LoginOrganizationPicker*>());
  static_cast<LoginRegistrationForm*>(tenant.get())->sync();

  c.setText(Text::organizationSearch, "Smile");
  ASSERT_TRUE(spinUntil([&] { return !c.organizationSuggestions().isEmpty(); }));
  c.registerAccount();
  ASSERT_TRUE(spinUntil([&] { return c.mode() == LoginAuthMode::registrationSuccess; }));
  auto success = open([&](QWidget* p) { return new LoginRegistrationSuccessPanel(c, p); });
  EXPECT_EQ(labelText(success.get(), "successTitle"), uk->login_accessRequestSentTitle());
}

}  // namespace

}  // namespace login_views_outside_root_test
