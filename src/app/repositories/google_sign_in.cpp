/*
 * Offers the Google sign-in calls where no implementation exists: signIn, isSignedIn and
 * disconnect each fail with GoogleSignInUnavailableException, which names the method and the
 * channel.
 */
#include "google_sign_in.h"

GoogleSignInUnavailableException::GoogleSignInUnavailableException(const QString& method)
    : AppException(QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
                       .arg(method, QString::fromUtf8(GoogleSignIn::kChannel))) {}

GoogleSignIn& GoogleSignIn::instance() {
  // Allocated once and never deleted, so the reference stays valid until the process ends.
  static GoogleSignIn* signIn = new GoogleSignIn();
  return *signIn;
}

Task<std::optional<GoogleAccountTokens>> GoogleSignIn::signIn() {
  throw GoogleSignInUnavailableException(QStringLiteral("signIn"));
  // Never reached, but the co_return makes this function a coroutine, so the exception goes to the
  // task's promise. The two methods below work the same way.
  co_return std::nullopt;
}

Task<bool> GoogleSignIn::isSignedIn() {
  throw GoogleSignInUnavailableException(QStringLiteral("isSignedIn"));
  co_return false;
}

Task<void> GoogleSignIn::disconnect() {
  throw GoogleSignInUnavailableException(QStringLiteral("disconnect"));
  co_return;
}
