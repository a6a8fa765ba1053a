// Google account sign-in (account picker, tokens, signed-in query, disconnect). The desktop host
// registers no native side for it, so every operation fails with the missing-implementation error.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"

struct GoogleAccountTokens {
  QString accessToken;
  QString idToken;
};

class GoogleSignIn {
 public:
  static constexpr const char* kChannel = "plugins/google_sign_in";

  virtual ~GoogleSignIn() = default;
  static GoogleSignIn& instance();

  // Opens the account picker; none when the user cancels.
  virtual Task<std::optional<GoogleAccountTokens>> signIn();
  virtual Task<bool> isSignedIn();
  virtual Task<void> disconnect();
};
