/*
 * Wraps the identity client and the Google account picker for the app, turning their users and
 * errors into the app's own types. Sign-in calls go to the client; an IdentityException it throws
 * there is caught and rethrown as a CloudAuthException with a mapped code. Users come out as
 * CloudUser values, whose token getter goes back to the same client and checks that the same user
 * is still signed in. The only state held here is a pair of test overrides, consulted each time a
 * client or picker is looked up.
 */
#include "cloud/auth/cloud_auth.h"

#include <QDebug>
#include <QRegularExpression>

#include "cloud/auth/google_sign_in.h"
#include "cloud/cloud_log.h"

namespace {

// Null means the shared instance is used. These pointers are borrowed: nothing here deletes what
// they point to.
IdentityClient* g_clientOverride = nullptr;
GoogleSignIn* g_googleOverride = nullptr;

// Registration has its own table because codes such as "weak-password" become kUnknown in
// _mapPluginCode, which serves the other calls.
QString mapRegistrationCode(const QString& code) {
  if (code == QStringLiteral("email-already-in-use")) return QString::fromUtf8(CloudAuthException::kEmailExists);
  if (code == QStringLiteral("weak-password")) return QString::fromUtf8(CloudAuthException::kWeakPassword);
  if (code == QStringLiteral("invalid-email")) return QString::fromUtf8(CloudAuthException::kInvalidEmail);
  if (code == QStringLiteral("network-request-failed")) return QString::fromUtf8(CloudAuthException::kNetwork);
  return QString::fromUtf8(CloudAuthException::kUnknown);
}

// The client's message, or its code when it gave none.
QString messageOf(const IdentityException& e) { return e.detail().isEmpty() ? e.code() : e.detail(); }

CloudAuthException mapped(const IdentityException& e) { return CloudAuthException(CloudAuth::_mapPluginCode(e.code()), messageOf(e)); }

// Turns an empty string into an absent value, so callers of CloudUser test one condition instead
// of two.
std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// The token of the user `uid`, while that user is the signed-in one.
Task<QString> tokenOfUser(IdentityClient* client, QString uid, bool forceRefresh) {
  const auto current = client->currentUser();
  // Comparing the uid keeps a CloudUser held from an earlier session from receiving the token of
  // whoever signed in after it.
  if (!current || current->uid != uid)
    throw IdentityException(QStringLiteral("no-current-user"), QStringLiteral("This user is no longer signed in."));
  QString token = co_await client->getIdToken(forceRefresh);
  co_return token;
}

}  // namespace

// The base class is built first, while code and message are still intact; only then are they moved
// into the members. The two-argument arg() fills both places in one pass, so a "%1" inside the
// message stays as it is.
CloudAuthException::CloudAuthException(QString code, QString message)
    : AppException(QStringLiteral("CloudAuthException(%1): %2").arg(code, message)),
      _code(std::move(code)),
      _detail(std::move(message)) {}

bool cloud_auth::isLikelyEmailAddress(const QString& text) {
  // The white space of the rule includes the no-break and other Unicode spaces, as in ECMAScript.
  static const QString space = QStringLiteral(
      "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
  // The same set of spaces serves trimming and matching, so a space left inside the address fails
  // the match.
  static const QRegularExpression trim(QStringLiteral("\\A[%1]+|[%1]+\\z").arg(space));
  static const QRegularExpression address(
      QStringLiteral("\\A[^@%1]+@[^@%1]+\\.[^@%1]+\\z").arg(space));
  QString trimmed = text;
  trimmed.remove(trim);
  return address.match(trimmed).hasMatch();
}

// Failures here are IdentityException, not CloudAuthException. A user without a getter gives the
// same code as one who is no longer signed in.
Task<QString> CloudUser::getIdToken(bool forceRefresh) const {
  if (!idTokenGetter) throw IdentityException(QStringLiteral("no-current-user"), QStringLiteral("No signed-in user"));
  QString token = co_await idTokenGetter(forceRefresh);
  co_return token;
}

IdentityClient& CloudAuth::client() { return g_clientOverride ? *g_clientOverride : IdentityClient::instance(); }
GoogleSignIn& CloudAuth::google() { return g_googleOverride ? *g_googleOverride : GoogleSignIn::instance(); }
// Set the override before users are wrapped and keep it alive as long as they are: each CloudUser
// keeps a pointer to the client that was current when it was made. Null restores the shared
// instance.
void CloudAuth::setClientForTesting(IdentityClient* client) { g_clientOverride = client; }
void CloudAuth::setGoogleSignInForTesting(GoogleSignIn* googleSignIn) { g_googleOverride = googleSignIn; }

std::optional<CloudUser> CloudAuth::_wrap(const std::optional<IdentityUser>& user) {
  if (!user) return std::nullopt;
  IdentityClient* identity = &client();
  const QString uid = user->uid;
  // The getter captures the client and uid by value, so it does not depend on the IdentityUser
  // passed in or on later changes to the override.
  return CloudUser{uid, nonEmpty(user->email), nonEmpty(user->displayName),
                   [identity, uid](bool force) { return tokenOfUser(identity, uid, force); }};
}

QString CloudAuth::_mapPluginCode(const QString& code) {
  // All three codes give one result, so the code alone does not tell an unknown account from a
  // wrong password.
  if (code == QStringLiteral("user-not-found") || code == QStringLiteral("wrong-password") ||
      code == QStringLiteral("invalid-credential"))
    return QString::fromUtf8(CloudAuthException::kInvalidLoginCredentials);
  if (code == QStringLiteral("user-disabled")) return QString::fromUtf8(CloudAuthException::kUserDisabled);
  if (code == QStringLiteral("too-many-requests")) return QString::fromUtf8(CloudAuthException::kTooManyAttempts);
  if (code == QStringLiteral("network-request-failed")) return QString::fromUtf8(CloudAuthException::kNetwork);
  return QString::fromUtf8(CloudAuthException::kUnknown);
}

std::optional<CloudUser> CloudAuth::currentUser() { return _wrap(client().currentUser()); }

Stream<std::optional<CloudUser>> CloudAuth::authStateChanges() {
  // A signed-out state is passed on as an empty optional rather than dropped, so listeners see
  // sign-outs too.
  return client().userChanges().map([](const IdentityClient::UserState& user) { return _wrap(user); });
}

// An empty result means either that nobody is signed in or that the token request failed; the
// second case is only logged.
Task<std::optional<QString>> CloudAuth::getIdToken(bool forceRefresh) {
  IdentityClient& identity = client();
  if (!identity.currentUser()) co_return std::nullopt;
  std::optional<QString> token;
  try {
    token = co_await identity.getIdToken(forceRefresh);
  } catch (...) {
    token.reset();  // no token: the caller goes on without one
    qCInfo(lcCloud).noquote() << QStringLiteral("No ID token: ") + describeError(std::current_exception());
  }
  co_return token;
}

// Returns normally only for a verified address; otherwise it ends in an exception. The steps come
// in as functions, so this order does not depend on a particular client.
Task<void> CloudAuth::_enforceEmailVerified(std::function<Task<void>()> signOut, std::function<Task<bool>()> isVerified,
                                            std::function<Task<void>()> sendVerification) {
  const bool verified = co_await isVerified();
  if (verified) co_return;
  try {
    co_await sendVerification();
  } catch (...) {
    // The outcome is the same whether or not the e-mail could be requested.
    qCInfo(lcCloud).noquote() << QStringLiteral("Verification e-mail not requested: ") +
                                     describeError(std::current_exception());
  }
  // Sign-out follows the e-mail request because that request acts on the signed-in user. It stands
  // outside the handler because C++ does not allow co_await inside a catch block.
  co_await signOut();
  throw CloudAuthException(QString::fromUtf8(CloudAuthException::kEmailNotVerified),
                           QStringLiteral("Email address has not been verified yet."));
}

Task<void> CloudAuth::signInWithEmailPassword(QString email, QString password) {
  IdentityClient* identity = &client();
  try {
    // The password is checked first, and the client already has a signed-in user when verification
    // is tested, which is why an unverified one must be signed out again.
    const IdentitySignInResult result = co_await identity->signInWithPassword(email, password);
    const bool verified = result.user.emailVerified;
    std::function<Task<void>()> signOut = [identity] { return identity->signOut(); };
    // This coroutine reads its capture through the lambda object, which must outlive it.
    // _enforceEmailVerified takes the functions by value, so they last until it finishes.
    std::function<Task<bool>()> isVerified = [verified]() -> Task<bool> { co_return verified; };
    std::function<Task<void>()> send = [identity] { return identity->sendEmailVerification(); };
    co_await _enforceEmailVerified(std::move(signOut), std::move(isVerified), std::move(send));
  } catch (const IdentityException& e) {
    // Also maps a failed sign-out of an unverified user. The kEmailNotVerified error is already a
    // CloudAuthException and passes this handler untouched.
    throw mapped(e);
  }
}

// Does not request a verification e-mail; that is a separate call to
// sendEmailVerificationForCurrentUser while the new user is signed in.
Task<CloudUser> CloudAuth::createUserWithEmailPassword(QString email, QString password) {
  IdentitySignInResult result;
  try {
    result = co_await client().signUp(email, password);
  } catch (const IdentityException& e) {
    throw CloudAuthException(mapRegistrationCode(e.code()), messageOf(e));
  }
  // An empty uid counts as no user, so a reply without one becomes an error instead of a CloudUser
  // that identifies nobody.
  std::optional<CloudUser> user = _wrap(result.user.uid.isEmpty() ? std::nullopt : std::optional(result.user));
  if (!user)
    throw CloudAuthException(QString::fromUtf8(CloudAuthException::kUnknown), QStringLiteral("Registration did not create user"));
  co_return *user;
}

Task<void> CloudAuth::sendEmailVerificationForCurrentUser() {
  IdentityClient& identity = client();
  if (!identity.currentUser())
    throw CloudAuthException(QString::fromUtf8(CloudAuthException::kUnknown), QStringLiteral("No signed-in user"));
  try {
    co_await identity.sendEmailVerification();
  } catch (const IdentityException& e) {
    throw mapped(e);
  }
}

Task<void> CloudAuth::updateDisplayNameForCurrentUser(QString name) {
  IdentityClient& identity = client();
  if (!identity.currentUser())
    throw CloudAuthException(QString::fromUtf8(CloudAuthException::kUnknown), QStringLiteral("No signed-in user"));
  try {
    co_await identity.updateDisplayName(name);
  } catch (const IdentityException& e) {
    throw mapped(e);
  }
}

CloudProviderSignInResult CloudAuth::_providerResult(const std::optional<IdentityUser>& user,
                                                      std::optional<bool> additionalIsNewUser) {
  std::optional<CloudUser> wrapped = _wrap(user);
  if (!wrapped)
    throw CloudAuthException(QString::fromUtf8(CloudAuthException::kUnknown), QStringLiteral("Provider sign-in returned no user"));
  // Reading user is valid here because _wrap returns a value only when user holds one. An unknown
  // new-user flag counts as false.
  return CloudProviderSignInResult{*wrapped, additionalIsNewUser.value_or(false), nonEmpty(user->photoUrl)};
}

Task<std::optional<CloudProviderSignInResult>> CloudAuth::signInWithGoogle() {
  // Errors of the account picker itself pass unchanged.
  const std::optional<GoogleAccountTokens> account = co_await google().signIn();
  // No account from the picker ends the call with an empty result, not an error, and the identity
  // client is never asked.
  if (!account) co_return std::nullopt;
  IdentitySignInResult result;
  try {
    const QString providerId = QStringLiteral("google.com");
    result = co_await client().signInWithProvider(providerId);
  } catch (const IdentityException& e) {
    throw mapped(e);
  }
  co_return _providerResult(result.user, result.isNewUser);
}

Task<CloudProviderSignInResult> CloudAuth::signInWithApple() {
  IdentitySignInResult result;
  try {
    const QString providerId = QStringLiteral("apple.com");
    result = co_await client().signInWithProvider(providerId);
  } catch (const IdentityException& e) {
    throw mapped(e);
  }
  co_return _providerResult(result.user, result.isNewUser);
}

Task<void> CloudAuth::signOut() {
  // The Google step is best effort: without a Google sign-in on this host it always fails, and
  // the user must still end up signed out.
  std::optional<QString> googleFailure;
  // The failure text is kept and logged after the block, and control then reaches the client's
  // sign-out whether or not this step worked. Errors of that last sign-out go to the caller
  // unmapped.
  try {
    GoogleSignIn& g = google();
    const bool signedIn = co_await g.isSignedIn();
    if (signedIn) co_await g.disconnect();
  } catch (const std::exception& e) {
    googleFailure = QString::fromUtf8(e.what());
  }
  if (googleFailure) qCInfo(lcCloud).noquote() << QStringLiteral("Google sign-out skipped: ") + *googleFailure;
  co_await client().signOut();
}
