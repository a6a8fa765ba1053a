/*
 * Resolves who is acting: it reads the signed-in account, waits for the signature name, then reads
 * the account again before picking a name. Both sources are injected functions, and the default
 * constructor wires them to the sign-in facade and the user settings. The uid in the result comes
 * from the first read, so a change of account during the wait cannot alter it.
 */
#include "accounts/actor_repo.h"

#include "cloud/auth/cloud_auth.h"
#include "accounts/user_settings_service.h"
#include "accounts/accounts_log.h"

ActorRepo::ActorRepo()
    : ActorRepo(
          []() -> std::optional<Account> {
            const auto user = CloudAuth::currentUser();
            if (!user) return std::nullopt;
            return Account{user->uid, user->email, user->displayName};
          },
          settingsSignatureNameLoader()) {}

ActorRepo::ActorRepo(CurrentAccount currentAccount, SignatureNameLoader signatureNameLoader)
    : _currentAccount(std::move(currentAccount)), _signatureNameLoader(std::move(signatureNameLoader)) {}

ActorRepo::SignatureNameLoader ActorRepo::settingsSignatureNameLoader() {
  return []() -> Task<std::optional<QString>> {
    const auto settings = co_await UserSettingsService::instance().ensureLoaded();
    if (!settings) co_return std::nullopt;
    co_return settings->signatureName;
  };
}

Task<std::optional<ActorRef>> ActorRepo::current() {
  const auto account = _currentAccount ? _currentAccount() : std::nullopt;
  if (!account) co_return std::nullopt;

  QString signatureName;
  try {
    // Trimmed, so a signature name of blanks counts as none and the account's names get their
    // turn.
    if (_signatureNameLoader) signatureName = (co_await _signatureNameLoader()).value_or(QString()).trimmed();
  } catch (...) {
    signatureName.clear();  // a failed settings load falls back to the account's names
    qCInfo(lcAccounts).noquote() << QStringLiteral("Signature name unavailable, the account's name stands in: ") +
                                        describeError(std::current_exception());
  }
  // The settings are the signed-in account's: after an account change meanwhile they are another's,
  // and the account's own names stand in.
  const std::optional<Account> after = _currentAccount ? _currentAccount() : std::nullopt;
  // Example: the call starts as uid "a" and the settings answer after "b" has signed in. The uids
  // differ, the signature name is dropped, and the stamp carries "a" with a's own display name. A
  // sign-out during the wait has the same effect.
  if (!after || after->uid != account->uid) signatureName.clear();

  QString name;
  if (!signatureName.isEmpty()) {
    name = signatureName;
  } else if (const QString displayName = account->displayName.value_or(QString()).trimmed(); !displayName.isEmpty()) {
    name = displayName;
  } else if (const QString email = account->email.value_or(QString()).trimmed(); !email.isEmpty()) {
    name = email;
  } else {
    name = account->uid;
  }
  co_return ActorRef{account->uid, name};
}
