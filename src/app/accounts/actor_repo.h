// Builds the actor stamp of a clinical action from the signed-in account and the user's signature
// name: the signature name, else the display name, else the e-mail address, else the user id.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "accounts/actor_ref.h"

class ActorRepo {
 public:
  struct Account {
    QString uid;
    std::optional<QString> email;
    std::optional<QString> displayName;
  };
  using CurrentAccount = std::function<std::optional<Account>()>;
  using SignatureNameLoader = std::function<Task<std::optional<QString>>()>;

  // The signed-in account of the sign-in facade, and the signature name of the user settings.
  ActorRepo();
  ActorRepo(CurrentAccount currentAccount, SignatureNameLoader signatureNameLoader);

  // The loader every caller uses: waits for the user settings and gives their signature name
  // (none when nothing is loaded).
  static SignatureNameLoader settingsSignatureNameLoader();

  // None when nobody is signed in (the loader is then not called). A failing loader counts as no
  // signature name; so does one that answered after the account changed (the name would be the
  // next account's): the actor is always the account signed in at the call, with its own names.
  Task<std::optional<ActorRef>> current();

 private:
  CurrentAccount _currentAccount;
  SignatureNameLoader _signatureNameLoader;
};
