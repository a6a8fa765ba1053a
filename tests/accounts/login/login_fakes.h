// Fakes of the sign-in facade and of the login card's dependencies. Every call is recorded; each
// operation succeeds at once unless a test replaces its behaviour, and a Gate holds a call until
// the test opens it.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "ui/l10n/app_localizations.h"
#include "accounts/organization_suggestion.h"
#include "cloud/auth/cloud_auth.h"
#include "accounts/organization_repo.h"
#include "accounts/login/login_auth.h"
#include "accounts/login/login_card_controller.h"
#include "accounts/login/login_page_dependencies.h"

// Holds a call until opened.
class Gate {
 public:
  // QPromise can't be copied, so it is held by shared_ptr: copies of a Gate share one promise, and
  // opening one copy releases waits on the others. The promise is started here so that the future
  // counts as running, not finished, until open() is called.
  Gate() : _promise(std::make_shared<QPromise<void>>()) {
    _promise->start();
    _future = _promise->future();
  }
  void open() {
    // A second open() changes nothing. The future stays finished, so a wait() begun after opening
    // goes straight through.
    if (_future.isFinished()) return;
    _promise->finish();
  }
  Task<void> wait() const {
    // The copy lives in the coroutine frame, so a suspended wait doesn't go back to the Gate's own
    // member.
    auto f = _future;
    co_await f;
  }

 private:
  std::shared_ptr<QPromise<void>> _promise;
  QFuture<void> _future;
};

// Without a name, displayName stays nullopt, which is distinct from an empty string.
inline CloudUser fakeUser(const QString& uid, const QString& email, std::optional<QString> name = std::nullopt) {
  return CloudUser{.uid = uid, .email = email, .displayName = std::move(name), .idTokenGetter = {}};
}

class FakeLoginAuth : public LoginAuth {
 public:
  // What was called, in order: "signIn <email> <password>", "google", "apple",
  // "create <email> <password>", "displayName <name>", "verify", "signOut".
  QStringList calls;
  // Who is signed in now, as the identity service would see it.
  std::optional<QString> signedInUid;

  // The default captures this, so a copied fake would still write to the original's signedInUid. A
  // replacement has to set signedInUid itself if the test reads it. Don't reassign the member
  // while a call is suspended in it: a coroutine lambda reads its captures from the closure stored
  // here.
  std::function<Task<void>(QString, QString)> signIn = [this](QString, QString) -> Task<void> {
    signedInUid = QStringLiteral("existing");
    co_return;
  };
  std::function<Task<std::optional<CloudProviderSignInResult>>()> google =
      []() -> Task<std::optional<CloudProviderSignInResult>> {
    // Unlike the email operations, Google and Apple fail by default; a test that needs them to
    // succeed must replace them. The co_return after the throw makes the lambda a coroutine, so
    // the exception is raised at the co_await and not by the call itself.
    throw AppException(QStringLiteral("No implementation found for the Google sign-in"));
    co_return std::nullopt;
  };
  std::function<Task<CloudProviderSignInResult>()> apple = []() -> Task<CloudProviderSignInResult> {
    throw CloudAuthException(QStringLiteral("UNKNOWN"), QStringLiteral("Provider sign-in is not supported"));
    co_return CloudProviderSignInResult{};
  };
  std::function<Task<CloudUser>(QString, QString)> create = [this](QString email, QString) -> Task<CloudUser> {
    // The same uid goes into the signed-in state and the returned user, so the two agree.
    signedInUid = QStringLiteral("new-uid");
    co_return fakeUser(QStringLiteral("new-uid"), email);
  };
  std::function<Task<void>(QString)> displayName = [](QString) -> Task<void> { co_return; };
  std::function<Task<void>()> verify = []() -> Task<void> { co_return; };
  std::function<Task<void>()> signOutStep = []() -> Task<void> { co_return; };

  Task<void> signInWithEmailPassword(QString email, QString password) override {
    // The call is recorded before the step is awaited, so it shows up even when the step throws or
    // is held by a Gate. Passing both values to one arg() keeps a "%1" inside a password from
    // being substituted.
    calls << QStringLiteral("signIn %1 %2").arg(email, password);
    co_await signIn(email, password);
  }
  Task<std::optional<CloudProviderSignInResult>> signInWithGoogle() override {
    calls << QStringLiteral("google");
    co_return co_await google();
  }
  Task<CloudProviderSignInResult> signInWithApple() override {
    calls << QStringLiteral("apple");
    co_return co_await apple();
  }
  Task<CloudUser> createUserWithEmailPassword(QString email, QString password) override {
    calls << QStringLiteral("create %1 %2").arg(email, password);
    co_return co_await create(email, password);
  }
  Task<void> updateDisplayNameForCurrentUser(QString name) override {
    calls << QStringLiteral("displayName ") + name;
    co_await displayName(name);
  }
  Task<void> sendEmailVerificationForCurrentUser() override {
    calls << QStringLiteral("verify");
    co_await verify();
  }
  Task<void> signOut() override {
    calls << QStringLiteral("signOut");
    co_await signOutStep();
    // Cleared only once the step has completed: while signOutStep is held, or if it throws, the
    // user still counts as signed in.
    signedInUid.reset();
  }
};

class FakeLoginDependencies : public LoginPageDependencies {
 public:
  // "search <query>", "join <id>", "clinic <address>|<city>|<name>|<count>|<orgId>|<postal>",
  // "profile <name>|<email>|<photo>|<uid>", "signature <name>".
  mutable QStringList calls;

  // The query is handed on, so a replacement can answer differently for different searches.
  std::function<Task<QList<OrganizationSuggestion>>(QString)> search =
      [](QString) -> Task<QList<OrganizationSuggestion>> { co_return QList<OrganizationSuggestion>{}; };
  // This step and the three below take no arguments; what was passed can be checked only through
  // calls.
  std::function<Task<void>()> join = []() -> Task<void> { co_return; };
  std::function<Task<void>()> clinic = []() -> Task<void> { co_return; };
  std::function<Task<void>()> profile = []() -> Task<void> { co_return; };
  std::function<Task<void>()> signature = []() -> Task<void> { co_return; };

  Task<QList<OrganizationSuggestion>> searchOrganizations(QString query) const override {
    calls << QStringLiteral("search ") + query;
    co_return co_await search(query);
  }
  Task<void> registerTenantRequest(OrganizationSuggestion organization) const override {
    calls << QStringLiteral("join ") + organization.id;
    co_await join();
  }
  Task<void> registerAdminClinic(QString address, QString city, QString clinicName, qint64 dentistCount,
                                 QString organizationalId, QString postalCode) const override {
    // The count is turned into text first because the multi-argument arg() accepts only strings.
    calls << QStringLiteral("clinic %1|%2|%3|%4|%5|%6")
                 .arg(address, city, clinicName, QString::number(dentistCount), organizationalId, postalCode);
    co_await clinic();
  }
  Task<void> persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                  std::optional<QString> photoUrl, std::optional<QString> uid) const override {
    auto v = [](const std::optional<QString>& s) { return s.value_or(QStringLiteral("-")); };
    calls << QStringLiteral("profile %1|%2|%3|%4").arg(v(displayName), v(email), v(photoUrl), v(uid));
    co_await profile();
  }
  Task<void> seedSignatureName(QString name) const override {
    calls << QStringLiteral("signature ") + name;
    co_await signature();
  }
};

inline OrganizationSuggestion clinicHit(const QString& id, const QString& name, const QString& orgId) {
  OrganizationSuggestion s;
  s.id = id;
  s.name = name;
  s.organizationalId = orgId;
  return s;
}

inline LoginCardController::CatalogueSource catalogueOf(const QString& language) {
  // The language is captured by value, so the source stays valid after the caller's string is
  // gone. The lookup runs anew on each call.
  return [language] { return std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(language)); };
}
