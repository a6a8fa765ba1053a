// The state of the login card and every step of signing in and registering. It works without
// widgets: the card's views read its state, write typed texts into it and call its actions; it
// tells them about changes through signals.
//
// The controller lives as long as the card is shown. Every action checks after each wait that the
// controller still exists and drops its result otherwise. An account that this card created or
// took over and whose clinic step is not done is signed out when the card goes away, so that an
// abandoned registration never leaves an unverified account signed in.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "accounts/organization_suggestion.h"
#include "cloud/auth/cloud_auth.h"
#include "accounts/login/login_messages.h"
#include "accounts/login/login_registration_validation.h"

class AppLocalizations;
class LoginAuth;
class LoginPageDependencies;

// Which content the card shows.
enum class LoginAuthMode { signIn, registration, registrationSuccess };

// The card's text fields. The sign-in and registration forms share the e-mail and password.
enum class LoginTextField {
  email,
  firstName,
  lastName,
  password,
  confirmPassword,
  clinicName,
  organizationalId,
  dentistCount,
  address,
  postalCode,
  city,
  organizationSearch,
};
inline constexpr int kLoginTextFieldCount = 12;

class LoginCardController : public QObject {
  Q_OBJECT
 public:
  // The catalogue of the card's current language.
  using CatalogueSource = std::function<std::shared_ptr<const AppLocalizations>()>;

  static constexpr int kSearchDebounceMs = 260;

  // The clinic search waits kSearchDebounceMs on a timer of `timers` (the event loop's by default).
  LoginCardController(bool requireSignIn, const LoginPageDependencies& dependencies, LoginAuth& auth,
                      CatalogueSource catalogue, QObject* parent = nullptr,
                      PeriodicTimerFactory timers = qtPeriodicTimers());
  ~LoginCardController() override;

  bool requireSignIn() const { return _requireSignIn; }
  LoginAuthMode mode() const { return _mode; }
  LoginRegistrationKind registrationKind() const { return _registrationKind; }
  const std::optional<CloudUser>& pendingAccount() const { return _pendingAccount; }
  std::optional<LoginRegistrationKind> successKind() const { return _successKind; }
  bool newAccountCreated() const { return _newAccountCreated; }
  bool busy() const { return _busy; }
  const LoginFieldMessages& fieldErrors() const { return _fieldErrors; }
  const QList<OrganizationSuggestion>& organizationSuggestions() const { return _organizationSuggestions; }
  const std::optional<OrganizationSuggestion>& selectedOrganization() const { return _selectedOrganization; }
  bool searchingOrganizations() const { return _searchingOrganizations; }
  const std::optional<QString>& organizationSearchError() const { return _organizationSearchError; }
  int searchGeneration() const { return _searchGeneration; }
  // A search is scheduled and has not started yet.
  bool searchScheduled() const { return _searchDebounce != nullptr; }

  QString text(LoginTextField field) const { return _texts[size_t(field)]; }
  // What the user typed. A change of the clinic search text schedules a search.
  void setText(LoginTextField field, const QString& text);

  // The actions of the card's controls. Each is refused while an operation runs.
  void loginWithEmail();
  void loginWithGoogle();
  void loginWithApple();
  void switchToRegister();
  void selectRegistrationKind(LoginRegistrationKind kind);
  void continueTenantRegistration();
  void registerAccount();
  void selectOrganization(const OrganizationSuggestion& organization);
  void clearRegistrationFieldErrors(const QList<LoginRegistrationField>& fields);
  void switchToSignIn();
  // "Skip for now": closes the dialog, also while an operation runs.
  void skip();

 Q_SIGNALS:
  // The state changed (one signal per state change).
  void changed();
  // The controller itself wrote the text of a field.
  void textReplaced(LoginTextField field);
  // A message for the bottom of the window.
  void snackBar(const QString& text);
  // The dialog should close.
  void closeRequested();

 private:
  using Alive = std::shared_ptr<bool>;

  std::shared_ptr<const AppLocalizations> catalogue() const;
  void setBusy(bool busy);
  void replaceText(LoginTextField field, const QString& text);
  void setRegistrationFieldErrors(LoginFieldMessages errors);
  bool applyFirebaseRegistrationFieldError(const AppLocalizations& l10n, const QString& code);
  bool applyOrganizationRegistrationFieldError(const AppLocalizations& l10n, const QString& code);
  LoginRegistrationIssues validateRegistration();
  void scheduleOrganizationSearch();
  void startSearchDebounce();

  Task<void> runLoginWithEmail(std::shared_ptr<const AppLocalizations> l10n);
  Task<void> runProviderSignIn(bool apple);
  Task<void> runRegister(std::shared_ptr<const AppLocalizations> l10n);
  Task<void> runContinueTenantRegistration(std::shared_ptr<const AppLocalizations> l10n);
  Task<void> runSwitchToSignIn();
  Task<void> searchOrganizations(QString query);
  // Sets the name, stores the profile and asks for the verification e-mail; false when the card
  // went away meanwhile.
  Task<bool> finalizeNewAccountProfile(CloudUser user);
  Task<bool> createPendingAccount();
  Task<void> showRegistrationSuccess(LoginRegistrationKind kind);
  void handleRegistrationFailure(std::exception_ptr error, const AppLocalizations& l10n);

  const bool _requireSignIn;
  const LoginPageDependencies& _dependencies;
  LoginAuth& _auth;
  CatalogueSource _catalogue;

  LoginAuthMode _mode = LoginAuthMode::signIn;
  LoginRegistrationKind _registrationKind = LoginRegistrationKind::adminClinic;
  std::optional<CloudUser> _pendingAccount;
  std::optional<LoginRegistrationKind> _successKind;
  bool _newAccountCreated = false;
  bool _busy = false;
  LoginFieldMessages _fieldErrors;
  QList<OrganizationSuggestion> _organizationSuggestions;
  std::optional<OrganizationSuggestion> _selectedOrganization;
  bool _searchingOrganizations = false;
  std::optional<QString> _organizationSearchError;
  int _searchGeneration = 0;
  PeriodicTimerFactory _timers;
  // Runs while a search is scheduled; its first tick starts the search and ends it.
  std::unique_ptr<PeriodicTimer> _searchDebounce;
  std::array<QString, kLoginTextFieldCount> _texts;

  Alive _alive = std::make_shared<bool>(true);
};
