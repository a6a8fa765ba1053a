// The calls that the login card makes to the sign-in facade, behind an interface so that the
// card's controller runs against a fake in tests.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"
#include "cloud/auth/cloud_auth.h"

class LoginAuth {
 public:
  virtual ~LoginAuth() = default;

  // The sign-in facade of the process.
  static LoginAuth& cloud();

  // Completes signed in with a verified address; otherwise fails with CloudAuthException.
  virtual Task<void> signInWithEmailPassword(QString email, QString password) = 0;
  // None when the account picker was dismissed.
  virtual Task<std::optional<CloudProviderSignInResult>> signInWithGoogle() = 0;
  virtual Task<CloudProviderSignInResult> signInWithApple() = 0;
  // Creates the account; it is signed in afterwards.
  virtual Task<CloudUser> createUserWithEmailPassword(QString email, QString password) = 0;
  virtual Task<void> updateDisplayNameForCurrentUser(QString name) = 0;
  virtual Task<void> sendEmailVerificationForCurrentUser() = 0;
  // Ends the identity session, also where a provider's own sign-out cannot run.
  virtual Task<void> signOut() = 0;
};
