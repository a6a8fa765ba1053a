// The sign-in against the real Auth emulator (started by scripts/test; by hand:
// scripts/lib/with_peers.sh build/tests/test_repositories --gtest_filter='CloudAuthEmulator*').
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include "cloud/http/authed_http.h"
#include "cloud/auth/cloud_auth.h"
#include "support/async_test.h"
#include "support/identity_harness.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace cloud_auth_emulator_test {

namespace {

// Gives each test its own harness on the running emulator, with restoreSession already done. The
// tests then act through the static CloudAuth calls and use the harness to look at the stored
// session, the e-mail codes and the accounts.
class CloudAuthEmulator : public ::testing::Test {
 protected:
  // A missing emulator is a failure, not a skip. FAIL leaves SetUp at once, and googletest then
  // does not run the test body, so no test meets a null harness.
  void SetUp() override {
    const auto authority = IdentityHarness::emulatorAuthority();
    if (!authority) FAIL() << IdentityHarness::missingEmulatorMessage().toStdString();
    _authority = *authority;
    harness = std::make_unique<IdentityHarness>(_authority);
    runTask(harness->client().restoreSession());
  }

  // Turns a failure into its code, so one line can compare it. An action that succeeds gives a
  // text that matches no code; exceptions of other types pass through and fail the test.
  QString code(const std::function<void()>& action) {
    try {
      action();
    } catch (const CloudAuthException& e) {
      return e.code();
    }
    return QStringLiteral("(no failure)");
  }

  // The uids in the order they were announced, with an empty entry for "signed out". Comparing the
  // whole list also catches doubled or missing announcements.
  QList<std::optional<QString>> heard;
  // The callback writes into the fixture. The tests keep the subscription in a local variable,
  // which is gone before the fixture is.
  Subscription listenToChanges() {
    return CloudAuth::authStateChanges().listen([this](const std::optional<CloudUser>& u) {
      heard.append(u ? std::optional<QString>(u->uid) : std::nullopt);
    });
  }

  // Held by pointer so that a test can end it midway and start a second one on the same store.
  std::unique_ptr<IdentityHarness> harness;
  QString _authority;
};

// Reads the middle one of a JWT's three dot-separated parts, which is base64url-encoded JSON. The
// signature is not checked. A text that cannot be parsed gives an empty object, so the claim
// comparisons fail instead of crashing.
QJsonObject jwtClaims(const QString& token) {
  return QJsonDocument::fromJson(QByteArray::fromBase64(token.section('.', 1, 1).toLatin1(), QByteArray::Base64UrlEncoding))
      .object();
}

}  // namespace

TEST_F(CloudAuthEmulator, UnverifiedSignInEndsSignedOutWithAVerificationEmailRequested) {
  const QString email = IdentityHarness::uniqueEmail();
  const CloudUser created = runTask(CloudAuth::createUserWithEmailPassword(email, "pw-123456"));
  EXPECT_FALSE(created.uid.isEmpty());
  EXPECT_EQ(created.email, email);
  EXPECT_FALSE(created.displayName);
  ASSERT_TRUE(CloudAuth::currentUser());  // the new account is signed in …
  EXPECT_EQ(CloudAuth::currentUser()->uid, created.uid);
  EXPECT_FALSE(harness->hasStoredSession());  // … but an unverified one is never stored
  EXPECT_TRUE(harness->oobCodes(email).isEmpty());  // and registration sent no e-mail
  runTask(CloudAuth::signOut());

  auto sub = listenToChanges();
  // Waits for the signed-out starting state before signing in, so that the list is sure to begin
  // with an empty entry.
  ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }));
  try {
    runTask(CloudAuth::signInWithEmailPassword(email, "pw-123456"));
    ADD_FAILURE() << "an unverified address must not sign in";
  } catch (const CloudAuthException& e) {
    EXPECT_EQ(e.code(), "EMAIL_NOT_VERIFIED");
    EXPECT_EQ(e.detail(), "Email address has not been verified yet.");
  }
  // The result is not checked here: if an announcement is missing, the comparison of the whole
  // list below fails and shows what was heard.
  spinUntil([&] { return heard.size() >= 3; });
  EXPECT_FALSE(CloudAuth::currentUser());
  EXPECT_FALSE(harness->hasStoredSession());
  // The refused sign-in is visible for a moment: the user is announced and then withdrawn, so
  // listeners must expect a uid that is followed directly by "signed out".
  EXPECT_EQ(heard, (QList<std::optional<QString>>{std::nullopt, created.uid, std::nullopt}));
  // Registration sent nothing, as checked above, and the address is unique to this test, so the
  // single code comes from the refused sign-in.
  const QJsonArray codes = harness->oobCodes(email);
  ASSERT_EQ(codes.size(), 1);
  EXPECT_EQ(codes[0].toObject().value("requestType").toString(), "VERIFY_EMAIL");
}

TEST_F(CloudAuthEmulator, VerifiedAccountSignsInRefreshesAndSurvivesARestart) {
  const QString email = IdentityHarness::uniqueEmail();
  const QString uid = harness->createVerifiedUser(email, "pw-123456");
  runTask(CloudAuth::signInWithEmailPassword(email, "pw-123456"));
  ASSERT_TRUE(CloudAuth::currentUser());
  EXPECT_EQ(CloudAuth::currentUser()->uid, uid);
  runTask(CloudAuth::updateDisplayNameForCurrentUser("Dr Test"));
  EXPECT_EQ(CloudAuth::currentUser()->displayName, "Dr Test");

  const auto token = runTask(CloudAuth::getIdToken(false));
  ASSERT_TRUE(token);
  EXPECT_EQ(jwtClaims(*token).value("user_id").toString(), uid);
  const auto refreshed = runTask(CloudAuth::getIdToken(true));
  ASSERT_TRUE(refreshed);
  EXPECT_EQ(jwtClaims(*refreshed).value("user_id").toString(), uid);
  EXPECT_TRUE(jwtClaims(*refreshed).value("email_verified").toBool());
  // An unforced call returns the token that the forced one just fetched, so both ways of asking
  // share one held token.
  EXPECT_EQ(runTask(CloudAuth::currentUser()->getIdToken(false)), *refreshed);

  // The stored session holds the refresh token, never the password.
  ASSERT_TRUE(harness->hasStoredSession());
  EXPECT_FALSE(harness->storedSession().contains("pw-123456"));

  // Restart: the user is back without a password, and the token works.
  auto store = harness->sharedStore();
  harness.reset();
  IdentityHarness second(_authority, store);
  auto sub = listenToChanges();
  runTask(second.client().restoreSession());
  spinUntil([&] { return !heard.isEmpty(); });
  ASSERT_TRUE(CloudAuth::currentUser());
  EXPECT_EQ(CloudAuth::currentUser()->uid, uid);
  EXPECT_EQ(CloudAuth::currentUser()->email, email);
  EXPECT_EQ(CloudAuth::currentUser()->displayName, "Dr Test");
  // The listener was there before the restore, yet it hears only the user: no "signed out" comes
  // first that could briefly show a sign-in page.
  EXPECT_EQ(heard, (QList<std::optional<QString>>{uid}));
  const auto restoredToken = runTask(CloudAuth::getIdToken(false));
  ASSERT_TRUE(restoredToken);
  EXPECT_EQ(jwtClaims(*restoredToken).value("user_id").toString(), uid);
}

// A wrong password and an unknown address give the same code, so a caller cannot tell from it
// whether an account exists. None of the failures leaves anybody signed in.
TEST_F(CloudAuthEmulator, WrongCredentialsAndRegistrationErrors) {
  const QString email = IdentityHarness::uniqueEmail();
  harness->createVerifiedUser(email, "pw-123456");
  EXPECT_EQ(code([&] { runTask(CloudAuth::signInWithEmailPassword(email, "wrong-password")); }), "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(code([&] { runTask(CloudAuth::signInWithEmailPassword(IdentityHarness::uniqueEmail(), "pw-123456")); }),
            "INVALID_LOGIN_CREDENTIALS");
  EXPECT_EQ(code([&] { runTask(CloudAuth::createUserWithEmailPassword(email, "pw-123456")); }), "EMAIL_EXISTS");
  EXPECT_EQ(code([&] { runTask(CloudAuth::createUserWithEmailPassword(IdentityHarness::uniqueEmail(), "123")); }),
            "WEAK_PASSWORD");
  EXPECT_EQ(code([&] { runTask(CloudAuth::createUserWithEmailPassword("not-an-address", "pw-123456")); }), "INVALID_EMAIL");
  EXPECT_FALSE(CloudAuth::currentUser());
}

// A refused refresh is not thrown: getIdToken returns an empty optional, and the session ends in
// memory, in the store and for the listeners.
TEST_F(CloudAuthEmulator, RefreshTokenRefusedByTheServiceEndsTheSession) {
  const QString email = IdentityHarness::uniqueEmail();
  const QString uid = harness->createVerifiedUser(email, "pw-123456");
  runTask(CloudAuth::signInWithEmailPassword(email, "pw-123456"));
  ASSERT_TRUE(harness->hasStoredSession());
  auto sub = listenToChanges();
  ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }));

  harness->disableUser(uid);
  // Forced, because an unforced call may answer with the token already held and would then not
  // notice that the account was disabled.
  EXPECT_FALSE(runTask(CloudAuth::getIdToken(true)));
  spinUntil([&] { return heard.size() >= 2; });
  EXPECT_FALSE(CloudAuth::currentUser());
  EXPECT_FALSE(harness->hasStoredSession());
  EXPECT_EQ(heard, (QList<std::optional<QString>>{uid, std::nullopt}));
}

// The backend client signs with the signed-in user's token and renews it after a rejection.
TEST_F(CloudAuthEmulator, AuthenticatedRequestsCarryTheUsersToken) {
  const QString email = IdentityHarness::uniqueEmail();
  const QString uid = harness->createVerifiedUser(email, "pw-123456");
  runTask(CloudAuth::signInWithEmailPassword(email, "pw-123456"));

  LoopbackHttpServer backend;
  backend.enqueue(ScriptedResponse::json(401, "{}"));
  backend.enqueue(ScriptedResponse::json(200, "{}"));
  CloudEndpoints::Emulators emulators;
  emulators.firestore = EmulatorHost::parse(backend.authority());
  const CloudEndpoints endpoints(CloudProjectOptions::fromBuild(), emulators);
  // The options are filled by position: ID token, App Check token, address rule, time-out. The
  // force flag goes straight to CloudAuth, so the try after the 401 asks the emulator for a new
  // token.
  AuthedHttp http(AuthedHttp::Options{[](bool force) { return CloudAuth::getIdToken(force); }, &AppCheckTokens::token,
                                      [&endpoints](const QUrl& url) { return endpoints.mayCarryTokens(url); },
                                      std::chrono::seconds(20)});
  EXPECT_EQ(runTask(http.get(backend.url("/v1/projects/p/databases/(default)/documents/users/" + uid))).statusCode, 200);
  ASSERT_EQ(backend.requests().size(), 2);
  for (const auto& request : backend.requests()) {
    const QString bearer = QString::fromUtf8(request.header("Authorization"));
    ASSERT_TRUE(bearer.startsWith("Bearer "));
    // Drops the seven characters of "Bearer " and reads the claims of the rest. Both tries must
    // name the same user.
    EXPECT_EQ(jwtClaims(bearer.mid(7)).value("user_id").toString(), uid);
    EXPECT_FALSE(request.hasHeader("X-Firebase-AppCheck"));  // App Check yields no token here
  }
}

// Nothing secret reaches the log, through a whole session and its failures.
TEST_F(CloudAuthEmulator, NoPasswordOrTokenIsEverLogged) {
  // Static because Qt takes the handler as a plain function pointer, so the lambda cannot capture
  // anything. Statics outlive the test, hence the clear() for a repeated run in one process.
  static QMutex mutex;
  static QStringList lines;
  lines.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
    // Qt calls the handler on whichever thread logs, so the list needs the lock.
    QMutexLocker lock(&mutex);
    lines << msg;
  });

  const QString email = IdentityHarness::uniqueEmail();
  const QString password = QStringLiteral("Secret-Pw-%1").arg(QDateTime::currentMSecsSinceEpoch());
  const QString uid = harness->createVerifiedUser(email, password);
  // The wrong password contains the right one, so the search for the right one below also finds a
  // logged wrong one. The refusal is expected and its code is ignored.
  code([&] { runTask(CloudAuth::signInWithEmailPassword(email, password + "x")); });
  runTask(CloudAuth::signInWithEmailPassword(email, password));
  // Both tokens are picked up before the account is disabled, because the refused refresh below
  // ends the session and removes what was stored.
  const QString idToken = runTask(CloudAuth::getIdToken(true)).value_or(QString());
  const QString refreshToken = QJsonDocument::fromJson(harness->storedSession()).object().value("refreshToken").toString();
  harness->disableUser(uid);
  runTask(CloudAuth::getIdToken(true));
  runTask(CloudAuth::signOut());
  // Put back before the first ASSERT, so a failed one cannot leave the handler in place for later
  // tests.
  qInstallMessageHandler(previous);

  // An empty text is found in every line, so without these two checks a missing token would look
  // like a leak.
  ASSERT_FALSE(idToken.isEmpty());
  ASSERT_FALSE(refreshToken.isEmpty());
  EXPECT_FALSE(lines.isEmpty());  // the refusal and the Google step are logged …
  for (const QString& line : lines) {  // … without any secret
    EXPECT_FALSE(line.contains(password)) << qPrintable(line);
    // The first 40 characters are enough for a match, so a line that logs the token cut short
    // after them is caught too.
    EXPECT_FALSE(line.contains(idToken.left(40))) << qPrintable(line);
    EXPECT_FALSE(line.contains(refreshToken.left(40))) << qPrintable(line);
  }
}

}  // namespace cloud_auth_emulator_test
