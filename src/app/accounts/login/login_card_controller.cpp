/*
 * Runs the login card's sign-in, registration and clinic search. The calls that start a sign-in or
 * registration check `_busy`, set it and detach a coroutine, which awaits LoginAuth or the
 * dependencies, changes the state and tells the view by signals. The card can be closed during a
 * wait, so the coroutines hold a copy of the shared `_alive` flag and read it before touching
 * members again. `_pendingAccount` is an account that exists and is signed in while its clinic
 * step is still open; leaving that step means signing it out. A completed registration ends signed
 * out, on the success panel.
 */
#include "accounts/login/login_card_controller.h"

#include <QDebug>

#include "base/async/stream.h"
#include "base/text/ecma_text.h"
#include "ui/l10n/app_localizations.h"
#include "accounts/organization_rules.h"
#include "accounts/organization_repo.h"
#include "accounts/login/login_auth.h"
#include "accounts/login/login_page_dependencies.h"
#include "accounts/login/organization_suggestion_labels.h"
#include "accounts/accounts_log.h"

namespace {

using Field = LoginRegistrationField;

// Signs out an account that nobody will finish any more. Runs on its own: the card is gone.
void signOutAbandoned(LoginAuth& auth) { detach(auth.signOut(), "login: abandoned account sign-out"); }

// Call it only in a catch block: outside one, std::current_exception() is null.
void logFailure(const QString& what) {
  qCWarning(lcLogin).noquote() << what + describeError(std::current_exception());
}

// What went wrong, for the log. A sign-in or registration failure is given by its code only: its
// text may repeat what was typed into the form.
QString failureSummary(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CloudAuthException& e) {
    return QStringLiteral("sign-in service code ") + e.code();
  } catch (const OrganizationRegistrationException& e) {
    return QStringLiteral("registration code ") + e.code();
  } catch (...) {
    return describeError(error);
  }
}

// The default argument is evaluated at the call, so without `error` this too belongs inside a
// catch block.
void logCaught(const char* what, std::exception_ptr error = std::current_exception()) {
  qCWarning(lcLogin).noquote() << QString::fromUtf8(what) + failureSummary(error);
}

}  // namespace

// `auth` must outlive the controller: the sign-out of an abandoned account still runs on it after
// the destructor.
LoginCardController::LoginCardController(bool requireSignIn, const LoginPageDependencies& dependencies,
                                         LoginAuth& auth, CatalogueSource catalogue, QObject* parent,
                                         PeriodicTimerFactory timers)
    : QObject(parent),
      _requireSignIn(requireSignIn),
      _dependencies(dependencies),
      _auth(auth),
      _catalogue(std::move(catalogue)),
      _timers(std::move(timers)) {}

// Lowers the flag that running coroutines share, so they stop at their next check, drops the
// search timer and signs out an account left half registered.
LoginCardController::~LoginCardController() {
  *_alive = false;
  _searchDebounce.reset();
  if (_pendingAccount) signOutAbandoned(_auth);
}

std::shared_ptr<const AppLocalizations> LoginCardController::catalogue() const { return _catalogue(); }

void LoginCardController::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  Q_EMIT changed();
}

// Stores the text without a signal, unlike replaceText(), which announces it through textReplaced.
// Equal text returns at once, so a view that answers textReplaced by writing the same text back
// starts no second round.
void LoginCardController::setText(LoginTextField field, const QString& text) {
  if (_texts[size_t(field)] == text) return;
  _texts[size_t(field)] = text;
  if (field == LoginTextField::organizationSearch) scheduleOrganizationSearch();
}

void LoginCardController::replaceText(LoginTextField field, const QString& text) {
  if (_texts[size_t(field)] == text) return;
  _texts[size_t(field)] = text;
  Q_EMIT textReplaced(field);
  if (field == LoginTextField::organizationSearch) scheduleOrganizationSearch();
}

// ---------------------------------------------------------------------------------------------
// Sign-in

void LoginCardController::loginWithEmail() {
  if (_busy) return;
  auto l10n = catalogue();
  setBusy(true);
  detach(runLoginWithEmail(std::move(l10n)), "login: e-mail sign-in");
}

// The catalogue comes as a shared pointer, so it stays valid through the wait even if the language
// changes. Failures are collected in `failure` and shown after the `_alive` check that follows the
// handlers.
Task<void> LoginCardController::runLoginWithEmail(std::shared_ptr<const AppLocalizations> l10n) {
  const Alive alive = _alive;
  const QString email = ecma::trimmed(text(LoginTextField::email));
  const QString password = text(LoginTextField::password);
  std::optional<QString> failure;
  try {
    co_await _auth.signInWithEmailPassword(email, password);
    if (!*alive) co_return;
    Q_EMIT closeRequested();
  } catch (const CloudAuthException& e) {
    logCaught("e-mail sign-in failed: ");
    failure = loginAuthErrorText(*l10n, e.code());
  } catch (...) {
    logCaught("e-mail sign-in failed: ");
    failure = l10n->login_errorSignInFailed();
  }
  // A receiver of closeRequested may have deleted the card, so the flag is read again even after a
  // success.
  if (!*alive) co_return;
  if (failure) Q_EMIT snackBar(*failure);
  setBusy(false);
}

void LoginCardController::loginWithGoogle() {
  if (_busy) return;
  setBusy(true);
  detach(runProviderSignIn(false), "login: Google sign-in");
}

void LoginCardController::loginWithApple() {
  if (_busy) return;
  setBusy(true);
  detach(runProviderSignIn(true), "login: Apple sign-in");
}

Task<void> LoginCardController::runProviderSignIn(bool apple) {
  const Alive alive = _alive;
  auto l10n = catalogue();
  // A reference of its own: after the wait the controller may be gone, and `_auth` with it, yet a
  // new account still has to be signed out.
  LoginAuth& auth = _auth;
  bool failed = false;
  try {
    std::optional<CloudProviderSignInResult> result;
    if (apple) {
      result = co_await auth.signInWithApple();
    } else {
      result = co_await auth.signInWithGoogle();
    }
    if (!*alive) {
      // A new account whose clinic step nobody will do is not left signed in.
      if (result && result->isNewUser) signOutAbandoned(auth);
      co_return;
    }
    // No result means the account picker was dismissed: no message, the card is just ready again.
    if (!result) {
      setBusy(false);
      co_return;
    }
    // A new account still needs its clinic, so the card stays open and goes on to the registration
    // form with the address filled in. `_busy` is written directly to let a single changed()
    // announce all of it.
    if (result->isNewUser) {
      replaceText(LoginTextField::email, result->user.email.value_or(QString()));
      _pendingAccount = result->user;
      _mode = LoginAuthMode::registration;
      _busy = false;
      Q_EMIT changed();
      co_return;
    }
    co_await _dependencies.persistSignInProfile(result->user.displayName, result->user.email, result->photoUrl,
                                                result->user.uid);
    if (!*alive) co_return;
    Q_EMIT closeRequested();
  } catch (...) {
    logCaught(apple ? "Apple sign-in failed: " : "Google sign-in failed: ");
    failed = true;
  }
  if (!*alive) co_return;
  if (failed) Q_EMIT snackBar(l10n->login_errorSignInFailed());
  setBusy(false);
}

// ---------------------------------------------------------------------------------------------
// Registration

LoginRegistrationIssues LoginCardController::validateRegistration() {
  // A search that left just one clinic counts as a choice. With two suggestions and no selection,
  // nothing is chosen for the user.
  if (!_selectedOrganization && _organizationSuggestions.size() == 1)
    _selectedOrganization = _organizationSuggestions.first();
  return LoginRegistrationValidation::registration({
      .address = text(LoginTextField::address),
      .city = text(LoginTextField::city),
      .clinicName = text(LoginTextField::clinicName),
      .confirmPassword = text(LoginTextField::confirmPassword),
      .dentistCount = text(LoginTextField::dentistCount),
      .email = text(LoginTextField::email),
      .firstName = text(LoginTextField::firstName),
      .lastName = text(LoginTextField::lastName),
      .organizationalId = text(LoginTextField::organizationalId),
      .password = text(LoginTextField::password),
      .postalCode = text(LoginTextField::postalCode),
      .hasExistingAccount = _pendingAccount.has_value(),
      .hasSelectedOrganization = _selectedOrganization.has_value(),
      .isAdminClinic = _registrationKind == LoginRegistrationKind::adminClinic,
  });
}

void LoginCardController::registerAccount() {
  if (_busy) return;
  auto l10n = catalogue();
  const LoginRegistrationIssues issues = validateRegistration();
  if (!issues.isEmpty()) {
    setRegistrationFieldErrors(loginRegistrationIssueMessages(*l10n, issues));
    return;
  }
  setBusy(true);
  detach(runRegister(std::move(l10n)), "login: registration");
}

// Creates the account of the form's address and password and finishes its profile. Gives false
// when the card went away meanwhile: the new account is then signed out again and nothing of the
// controller may be touched.
Task<bool> LoginCardController::createPendingAccount() {
  const Alive alive = _alive;
  LoginAuth& auth = _auth;
  const QString email = ecma::trimmed(text(LoginTextField::email));
  const QString password = text(LoginTextField::password);
  // A failure here goes to the caller and leaves no pending account, so the next attempt creates
  // it again.
  const CloudUser user = co_await auth.createUserWithEmailPassword(email, password);
  if (!*alive) {
    signOutAbandoned(auth);
    co_return false;
  }
  const bool stillShown = co_await finalizeNewAccountProfile(user);
  if (!stillShown) {
    signOutAbandoned(auth);
    co_return false;
  }
  // Set only once the profile is done. Until then the destructor does not know of the account and
  // this coroutine signs it out itself; from here on the destructor does, so the two never both do
  // it.
  _pendingAccount = user;
  co_return true;
}

Task<void> LoginCardController::runRegister(std::shared_ptr<const AppLocalizations> l10n) {
  const Alive alive = _alive;
  // Fixed for the whole run; showRegistrationSuccess() receives it before setting
  // `_registrationKind` back to adminClinic.
  const LoginRegistrationKind kind = _registrationKind;
  std::exception_ptr failure;
  try {
    // A provider sign-in, the separate account step or an earlier attempt that failed at the
    // clinic may have left an account. The run then goes straight to the clinic step instead of
    // creating a second one.
    if (!_pendingAccount) {
      const bool created = co_await createPendingAccount();
      if (!created) co_return;
      Q_EMIT changed();
    }
    if (kind == LoginRegistrationKind::adminClinic) {
      co_await _dependencies.registerAdminClinic(
          text(LoginTextField::address), text(LoginTextField::city), text(LoginTextField::clinicName),
          positiveDentistCountFrom(text(LoginTextField::dentistCount)).value_or(0),
          text(LoginTextField::organizationalId), text(LoginTextField::postalCode));
    } else {
      co_await _dependencies.registerTenantRequest(*_selectedOrganization);
    }
    // When the card went away meanwhile, its destructor has signed the pending account out.
    if (!*alive) co_return;
    co_await showRegistrationSuccess(kind);
  } catch (...) {
    failure = std::current_exception();
    logCaught("registration failed: ", failure);
  }
  if (!*alive) co_return;
  if (failure) handleRegistrationFailure(failure, *l10n);
  setBusy(false);
}

// Puts the message at the form field that the code points to; the snack bar takes what belongs to
// no field. Rethrowing is what lets the handlers choose by type.
void LoginCardController::handleRegistrationFailure(std::exception_ptr error, const AppLocalizations& l10n) {
  try {
    std::rethrow_exception(error);
  } catch (const OrganizationRegistrationException& e) {
    if (!applyOrganizationRegistrationFieldError(l10n, e.code())) Q_EMIT snackBar(loginRegistrationErrorText(l10n, e.code()));
  } catch (const CloudAuthException& e) {
    if (!applyFirebaseRegistrationFieldError(l10n, e.code()))
      Q_EMIT snackBar(loginFirebaseRegistrationErrorText(l10n, e.code()));
  } catch (...) {
    Q_EMIT snackBar(l10n.login_errorRegistrationFailed());
  }
}

// Creates the account alone, before the clinic step, so only the five account fields are checked.
void LoginCardController::continueTenantRegistration() {
  if (_busy) return;
  auto l10n = catalogue();
  const LoginRegistrationIssues issues = LoginRegistrationValidation::account({
      .confirmPassword = text(LoginTextField::confirmPassword),
      .email = text(LoginTextField::email),
      .firstName = text(LoginTextField::firstName),
      .lastName = text(LoginTextField::lastName),
      .password = text(LoginTextField::password),
  });
  if (!issues.isEmpty()) {
    setRegistrationFieldErrors(loginRegistrationIssueMessages(*l10n, issues));
    return;
  }
  setBusy(true);
  detach(runContinueTenantRegistration(std::move(l10n)), "login: account creation");
}

Task<void> LoginCardController::runContinueTenantRegistration(std::shared_ptr<const AppLocalizations> l10n) {
  const Alive alive = _alive;
  std::exception_ptr failure;
  try {
    const bool created = co_await createPendingAccount();
    if (!created) co_return;
    _fieldErrors = {};
    // The pending account is part of LoginCard's structure key, so this signal brings a newly
    // built form.
    Q_EMIT changed();
  } catch (...) {
    failure = std::current_exception();
    logCaught("account creation failed: ", failure);
  }
  if (!*alive) co_return;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const CloudAuthException& e) {
      if (!applyFirebaseRegistrationFieldError(*l10n, e.code()))
        Q_EMIT snackBar(loginFirebaseRegistrationErrorText(*l10n, e.code()));
    } catch (...) {
      Q_EMIT snackBar(l10n->login_errorRegistrationFailed());
    }
  }
  setBusy(false);
}

// Finishes the new account in separate steps: display name, stored profile, signature name,
// verification mail. A failed step is logged and the next one still runs, since the account
// already exists. The form's texts are read before the first wait. Gives false only when the card
// has gone.
Task<bool> LoginCardController::finalizeNewAccountProfile(CloudUser user) {
  const Alive alive = _alive;
  _newAccountCreated = true;
  QStringList nameParts;
  // Empty parts are dropped so that no stray space remains: " Anna " and "Berg" give "Anna Berg",
  // "Anna" and " " give "Anna". With both empty, only the verification mail is sent.
  for (LoginTextField f : {LoginTextField::firstName, LoginTextField::lastName}) {
    const QString part = ecma::trimmed(text(f));
    if (!part.isEmpty()) nameParts << part;
  }
  const QString fullName = nameParts.join(u' ');
  const QString email = user.email.value_or(ecma::trimmed(text(LoginTextField::email)));
  if (!fullName.isEmpty()) {
    try {
      co_await _auth.updateDisplayNameForCurrentUser(fullName);
    } catch (...) {
      logFailure(QStringLiteral("registration displayName update failed: "));
    }
    if (!*alive) co_return false;
    try {
      co_await _dependencies.persistSignInProfile(fullName, email, std::nullopt, user.uid);
    } catch (...) {
      logFailure(QStringLiteral("registration profile persist failed: "));
    }
    if (!*alive) co_return false;
    try {
      co_await _dependencies.seedSignatureName(fullName);
    } catch (...) {
      logFailure(QStringLiteral("registration signature seed failed: "));
    }
    if (!*alive) co_return false;
  }
  try {
    co_await _auth.sendEmailVerificationForCurrentUser();
  } catch (...) {
    logFailure(QStringLiteral("registration verification email failed: "));
  }
  co_return *alive;
}

// Signs the account out before showing the success panel. A failed sign-out is logged and the
// panel still comes, because the registration itself is complete.
Task<void> LoginCardController::showRegistrationSuccess(LoginRegistrationKind kind) {
  const Alive alive = _alive;
  try {
    co_await _auth.signOut();
  } catch (...) {
    logFailure(QStringLiteral("registration sign-out failed: "));
  }
  if (!*alive) co_return;
  _searchDebounce.reset();
  // Relies on LoginTextField counting from 0 without gaps. The passwords are emptied with the
  // rest; the e-mail address stays for a sign-in that follows.
  for (int i = 0; i < kLoginTextFieldCount; ++i) {
    const auto field = LoginTextField(i);
    if (field != LoginTextField::email) replaceText(field, QString());
  }
  // Without this the destructor would sign out a second time.
  _pendingAccount.reset();
  _successKind = kind;
  _fieldErrors = {};
  _mode = LoginAuthMode::registrationSuccess;
  _registrationKind = LoginRegistrationKind::adminClinic;
  _organizationSuggestions.clear();
  _selectedOrganization.reset();
  _searchingOrganizations = false;
  _organizationSearchError.reset();
  Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------
// Clinic search

void LoginCardController::scheduleOrganizationSearch() {
  if (_registrationKind != LoginRegistrationKind::tenantUser) return;
  const QString current = text(LoginTextField::organizationSearch);
  // The text equals the label when selectOrganization() has just filled it in: no search is needed
  // and a waiting one is dropped. Other text means that the label was edited, so the selection
  // below no longer holds.
  if (_selectedOrganization && current == displayLabel(*_selectedOrganization)) {
    _searchDebounce.reset();
    return;
  }
  _selectedOrganization.reset();
  startSearchDebounce();
}

void LoginCardController::startSearchDebounce() {
  // A keystroke starts the wait again.
  _searchDebounce = _timers(std::chrono::milliseconds(kSearchDebounceMs), [this] {
    // The factory makes periodic timers; dropping this one at its first tick makes it fire once.
    _searchDebounce.reset();
    detach(searchOrganizations(text(LoginTextField::organizationSearch)), "login: clinic search");
  });
}

Task<void> LoginCardController::searchOrganizations(QString query) {
  const Alive alive = _alive;
  const QString trimmed = ecma::trimmed(query);
  // Each call takes a new number, also one with too short a query, which makes earlier answers
  // stale. If "be" runs as 4 and "ber" as 5, a late answer to 4 finds 5 and is dropped, leaving
  // the searching flag to run 5.
  const int generation = ++_searchGeneration;
  // Under two characters after trimming nothing is asked: " b " has size 1 and empties the list.
  if (trimmed.size() <= 1) {
    _organizationSuggestions.clear();
    _searchingOrganizations = false;
    _organizationSearchError.reset();
    Q_EMIT changed();
    co_return;
  }
  _searchingOrganizations = true;
  _organizationSearchError.reset();
  Q_EMIT changed();
  const LoginPageDependencies& dependencies = _dependencies;
  std::optional<QList<OrganizationSuggestion>> results;
  bool failed = false;
  try {
    results = co_await dependencies.searchOrganizations(trimmed);
  } catch (...) {
    logCaught("clinic search failed: ");
    failed = true;
  }
  // `_alive` comes first: the generation is a member and cannot be read once the controller is
  // gone.
  if (!*alive || generation != _searchGeneration) co_return;
  // After a failure `results` is empty, and the earlier suggestions stay beside the message.
  if (results) _organizationSuggestions = *results;
  if (failed) _organizationSearchError = catalogue()->login_searchFailed();
  _searchingOrganizations = false;
  Q_EMIT changed();
}

void LoginCardController::selectOrganization(const OrganizationSuggestion& organization) {
  if (_busy) return;
  // Set before the text, so that scheduleOrganizationSearch() finds the text equal to the label
  // and starts no search.
  _selectedOrganization = organization;
  replaceText(LoginTextField::organizationSearch, displayLabel(organization));
  _organizationSuggestions.clear();
  _fieldErrors.remove(Field::organizationSearch);
  Q_EMIT changed();
}

// ---------------------------------------------------------------------------------------------
// Field messages

void LoginCardController::setRegistrationFieldErrors(LoginFieldMessages errors) {
  _fieldErrors = std::move(errors);
  Q_EMIT changed();
}

// Emits changed() only when one of the fields had a message, which spares the view needless
// updates.
void LoginCardController::clearRegistrationFieldErrors(const QList<LoginRegistrationField>& fields) {
  bool any = false;
  for (Field f : fields) any = any || _fieldErrors.contains(f);
  if (!any) return;
  for (Field f : fields) _fieldErrors.remove(f);
  Q_EMIT changed();
}

// Gives false when the code belongs to no field, which tells the caller to use the snack bar. A
// match replaces all field messages, not just this one.
bool LoginCardController::applyFirebaseRegistrationFieldError(const AppLocalizations& l10n, const QString& code) {
  const auto field = LoginRegistrationErrorFields::cloudAuth(code);
  if (!field) return false;
  LoginFieldMessages errors;
  errors.insert(*field, loginFirebaseRegistrationErrorText(l10n, code));
  setRegistrationFieldErrors(std::move(errors));
  return true;
}

bool LoginCardController::applyOrganizationRegistrationFieldError(const AppLocalizations& l10n,
                                                                  const QString& code) {
  std::optional<Field> field;
  if (code == u"organization-exists" || code == u"invalid-organization-id") field = Field::organizationId;
  if (code == u"organization-not-found") field = Field::organizationSearch;
  if (!field) return false;
  LoginFieldMessages errors;
  errors.insert(*field, loginRegistrationErrorText(l10n, code));
  setRegistrationFieldErrors(std::move(errors));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Switching content

void LoginCardController::switchToRegister() {
  if (_busy) return;
  _successKind.reset();
  _newAccountCreated = false;
  _fieldErrors = {};
  _mode = LoginAuthMode::registration;
  Q_EMIT changed();
}

void LoginCardController::selectRegistrationKind(LoginRegistrationKind kind) {
  if (_busy) return;
  _registrationKind = kind;
  // A clinic picked for one kind must not count when the form of the other is validated.
  _organizationSuggestions.clear();
  _selectedOrganization.reset();
  _organizationSearchError.reset();
  _fieldErrors = {};
  Q_EMIT changed();
}

void LoginCardController::switchToSignIn() {
  if (_busy) return;
  detach(runSwitchToSignIn(), "login: back to sign-in");
}

Task<void> LoginCardController::runSwitchToSignIn() {
  const Alive alive = _alive;
  // The form is left only once the pending account is signed out. If that fails, the registration
  // stays open and keeps the account, so another press or the destructor can try again.
  if (_pendingAccount) {
    try {
      co_await _auth.signOut();
    } catch (...) {
      logFailure(QStringLiteral("registration sign-out failed: "));
      co_return;
    }
    if (!*alive) co_return;
  }
  _pendingAccount.reset();
  _successKind.reset();
  _newAccountCreated = false;
  _fieldErrors = {};
  _mode = LoginAuthMode::signIn;
  Q_EMIT changed();
}

void LoginCardController::skip() {
  if (_requireSignIn) return;
  Q_EMIT closeRequested();
}
