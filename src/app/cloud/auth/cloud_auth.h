// The sign-in facade: the only place that talks to the identity client. It offers the signed-in
// user as a small value (CloudUser), the stream of sign-in changes, e-mail sign-in (verified
// addresses only) and registration, the verification e-mail, Google and Apple sign-in, sign-out,
// the display name and the ID token, and turns the client's errors into a fixed code vocabulary
// (CloudAuthException).
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/auth/identity_client.h"

class GoogleSignIn;

struct CloudUser {
  QString uid;
  std::optional<QString> email;
  std::optional<QString> displayName;  // an empty name counts as none
  std::function<Task<QString>(bool forceRefresh)> idTokenGetter;

  // The token of this user; fails when this user is no longer the signed-in one.
  Task<QString> getIdToken(bool forceRefresh = false) const;

  // Users compare by their values (the token getter is not part of the value).
  bool operator==(const CloudUser& other) const {
    return uid == other.uid && email == other.email && displayName == other.displayName;
  }
};

struct CloudProviderSignInResult {
  CloudUser user;
  bool isNewUser = false;
  std::optional<QString> photoUrl;
};

class CloudAuthException : public AppException {
 public:
  static constexpr const char* kInvalidLoginCredentials = "INVALID_LOGIN_CREDENTIALS";
  static constexpr const char* kUserDisabled = "USER_DISABLED";
  static constexpr const char* kTooManyAttempts = "TOO_MANY_ATTEMPTS_TRY_LATER";
  static constexpr const char* kNetwork = "NETWORK";
  static constexpr const char* kEmailExists = "EMAIL_EXISTS";
  static constexpr const char* kWeakPassword = "WEAK_PASSWORD";
  static constexpr const char* kInvalidEmail = "INVALID_EMAIL";
  static constexpr const char* kEmailNotVerified = "EMAIL_NOT_VERIFIED";
  static constexpr const char* kUnknown = "UNKNOWN";

  CloudAuthException(QString code, QString message);
  const QString& code() const { return _code; }
  const QString& detail() const { return _detail; }

 private:
  QString _code;
  QString _detail;
};

namespace cloud_auth {
// True when the text, trimmed of surrounding white space, looks like name@domain.tld.
bool isLikelyEmailAddress(const QString& text);
}  // namespace cloud_auth

class CloudAuth {
 public:
  static std::optional<CloudUser> currentUser();
  // The signed-in user (or none): first the current state, then every sign-in and sign-out.
  static Stream<std::optional<CloudUser>> authStateChanges();
  // The signed-in user's ID token; none when nobody is signed in or it cannot be had. Never fails.
  static Task<std::optional<QString>> getIdToken(bool forceRefresh = false);

  // Completes only when signed in with a verified address; otherwise raises CloudAuthException
  // (EMAIL_NOT_VERIFIED after requesting a verification e-mail and signing out).
  static Task<void> signInWithEmailPassword(QString email, QString password);
  // Creates the account, which is then signed in.
  static Task<CloudUser> createUserWithEmailPassword(QString email, QString password);
  static Task<void> sendEmailVerificationForCurrentUser();
  static Task<void> updateDisplayNameForCurrentUser(QString name);
  // None when the user cancels the account picker.
  static Task<std::optional<CloudProviderSignInResult>> signInWithGoogle();
  static Task<CloudProviderSignInResult> signInWithApple();
  // Disconnects a Google account where one is signed in (best effort), then always ends the
  // session and forgets the stored one.
  static Task<void> signOut();

  static std::optional<CloudUser> _wrap(const std::optional<IdentityUser>& user);
  // The sign-in vocabulary for a client code; registration maps its own codes (see the .cpp).
  static QString _mapPluginCode(const QString& code);
  static Task<void> _enforceEmailVerified(std::function<Task<void>()> signOut, std::function<Task<bool>()> isVerified,
                                          std::function<Task<void>()> sendVerification);
  // The result of a provider sign-in: its user (none fails), whether the account is new (only when
  // the additional user information says so) and the photo URL.
  static CloudProviderSignInResult _providerResult(const std::optional<IdentityUser>& user,
                                                   std::optional<bool> additionalIsNewUser);

  // Tests: the identity client and the Google sign-in behind the facade (nullptr: the
  // process-wide ones).
  static void setClientForTesting(IdentityClient* client);
  static void setGoogleSignInForTesting(GoogleSignIn* googleSignIn);

 private:
  static IdentityClient& client();
  static GoogleSignIn& google();
};
