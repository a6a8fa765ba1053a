/*
 * Forwards each LoginAuth call straight to the static CloudAuth function of the same name; no
 * state is kept here, so results and failures are those of CloudAuth.
 */
#include "accounts/login/login_auth.h"

namespace {

class CloudLoginAuth final : public LoginAuth {
 public:
  Task<void> signInWithEmailPassword(QString email, QString password) override {
    return CloudAuth::signInWithEmailPassword(std::move(email), std::move(password));
  }
  Task<std::optional<CloudProviderSignInResult>> signInWithGoogle() override { return CloudAuth::signInWithGoogle(); }
  Task<CloudProviderSignInResult> signInWithApple() override { return CloudAuth::signInWithApple(); }
  Task<CloudUser> createUserWithEmailPassword(QString email, QString password) override {
    return CloudAuth::createUserWithEmailPassword(std::move(email), std::move(password));
  }
  Task<void> updateDisplayNameForCurrentUser(QString name) override {
    return CloudAuth::updateDisplayNameForCurrentUser(std::move(name));
  }
  Task<void> sendEmailVerificationForCurrentUser() override { return CloudAuth::sendEmailVerificationForCurrentUser(); }
  Task<void> signOut() override { return CloudAuth::signOut(); }
};

}  // namespace

LoginAuth& LoginAuth::cloud() {
  // Built on first use; the reference stays valid until the process ends, so a sign-out started by
  // a card that has gone can still use it.
  static auto* auth = new CloudLoginAuth();  // never destroyed
  return *auth;
}
