#include "cloud/auth/google_sign_in.h"

#include "platform/method_channel.h"

GoogleSignIn& GoogleSignIn::instance() {
  static GoogleSignIn* signIn = new GoogleSignIn();
  return *signIn;
}

// The calls go to the host's Google sign-in channel; the desktop host answers none of them, so each
// fails with MissingPluginException.
Task<std::optional<GoogleAccountTokens>> GoogleSignIn::signIn() {
  const QString method = QStringLiteral("signIn");
  const QVariant answer = co_await platform::invokeMethod(QString::fromLatin1(kChannel), method);
  if (!answer.isValid() || answer.isNull()) co_return std::nullopt;  // the user cancelled
  const QVariantMap map = answer.toMap();
  co_return GoogleAccountTokens{map.value(QStringLiteral("accessToken")).toString(),
                                map.value(QStringLiteral("idToken")).toString()};
}

Task<bool> GoogleSignIn::isSignedIn() {
  const QString method = QStringLiteral("isSignedIn");
  const QVariant answer =
      co_await platform::invokeMethod(QString::fromLatin1(kChannel), method);
  co_return answer.toBool();
}

Task<void> GoogleSignIn::disconnect() {
  const QString method = QStringLiteral("disconnect");
  co_await platform::invokeMethod(QString::fromLatin1(kChannel), method);
}
