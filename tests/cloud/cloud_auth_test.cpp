/*
 * Exercises the static CloudAuth calls for email sign-in and registration, verification, Google
 * and Apple sign-in, and sign-out, and pins the exception codes callers see. A test that needs an
 * identity client builds an IdentityHarness on a host and port before it makes those calls, and
 * the port leads to a scripted loopback server or to one where no answer is expected. runTask
 * drives each coroutine to its end, so its result or exception reaches the test body, where codeOf
 * turns a CloudAuthException into a comparable string. The Google step is replaced by handing a
 * fake to setGoogleSignInForTesting.
 */
#include <gtest/gtest.h>

#include "platform/method_channel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "cloud/auth/cloud_auth.h"
#include "cloud/auth/google_sign_in.h"
#include "support/async_test.h"
#include "support/identity_harness.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace cloud_auth_test {

namespace {

// Has to keep the form restoreSession reads back from the store. The sign-out test expects uid
// "u1" as the first state it hears, so a change here must be matched there.
QByteArray verifiedSession() {
  return QJsonDocument(QJsonObject{{"uid", "u1"}, {"email", "dr@example.com"}, {"displayName", ""},
                                   {"emailVerified", true}, {"refreshToken", "rt-1"}})
      .toJson(QJsonDocument::Compact);
}

// A Google sign-in that works, for the paths the desktop host never reaches.
class FakeGoogleSignIn : public GoogleSignIn {
 public:
  bool signedIn = false;
  // Makes signIn return an empty optional instead of throwing, which is how a closed account
  // picker is told apart from a failure.
  bool cancel = false;
  bool disconnectFails = false;
  int disconnects = 0;

  Task<std::optional<GoogleAccountTokens>> signIn() override {
    if (cancel) co_return std::nullopt;
    co_return GoogleAccountTokens{"access", "id"};
  }
  Task<bool> isSignedIn() override { co_return signedIn; }
  Task<void> disconnect() override {
    // Counted before the possible throw, so this is the number of attempts: a failing disconnect
    // still gives 1.
    ++disconnects;
    if (disconnectFails) throw std::runtime_error("disconnect failed");
    co_return;
  }
};

// Lets a table compare failures as plain strings. Only CloudAuthException is caught; another
// exception type passes through and fails the test. The text returned when nothing is thrown
// matches none of the expected codes, so a missing failure shows up as a mismatch.
QString codeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const CloudAuthException& e) {
    return e.code();
  }
  return QStringLiteral("(no failure)");
}

}  // namespace

// One server error is put through both calls because each has its own set of codes, and an error
// outside that set becomes UNKNOWN. EMAIL_EXISTS, for example, is UNKNOWN on sign-in but keeps its
// name on registration. On sign-in, INVALID_PASSWORD and EMAIL_NOT_FOUND both end as
// INVALID_LOGIN_CREDENTIALS, so the code does not reveal whether the address has an account.
TEST(CloudAuth, ClientErrorsBecomeTheVocabularyOfSignInAndOfRegistration) {
  const struct {
    // The raw message, which may carry detail after " : ". The WEAK_PASSWORD row shows that only
    // the part before it decides the code.
    const char* serverError;
    const char* signIn;
    const char* registration;
  } cases[] = {
      {"EMAIL_EXISTS", "UNKNOWN", "EMAIL_EXISTS"},
      {"INVALID_PASSWORD", "INVALID_LOGIN_CREDENTIALS", "UNKNOWN"},
      {"INVALID_LOGIN_CREDENTIALS", "INVALID_LOGIN_CREDENTIALS", "UNKNOWN"},
      {"EMAIL_NOT_FOUND", "INVALID_LOGIN_CREDENTIALS", "UNKNOWN"},
      {"USER_DISABLED", "USER_DISABLED", "UNKNOWN"},
      {"TOO_MANY_ATTEMPTS_TRY_LATER", "TOO_MANY_ATTEMPTS_TRY_LATER", "UNKNOWN"},
      {"WEAK_PASSWORD : Password should be at least 6 characters", "UNKNOWN", "WEAK_PASSWORD"},
      {"INVALID_EMAIL", "UNKNOWN", "INVALID_EMAIL"},
      {"OPERATION_NOT_ALLOWED", "UNKNOWN", "UNKNOWN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverError);
    LoopbackHttpServer server;
    // Answers each request alike, whatever its path, so both calls below meet the same error. The
    // text is joined into the JSON without escaping, so a table entry must not contain quotes or
    // backslashes.
    server.setHandler([&](const RecordedRequest&) {
      return ScriptedResponse::json(400, QByteArray("{\"error\":{\"code\":400,\"message\":\"") + c.serverError + "\"}}");
    });
    IdentityHarness h(server.authority());
    EXPECT_EQ(codeOf([] { runTask(CloudAuth::signInWithEmailPassword("a@example.com", "pw-123456")); }), c.signIn);
    EXPECT_EQ(codeOf([] { runTask(CloudAuth::createUserWithEmailPassword("a@example.com", "pw-123456")); }),
              c.registration);
    // A refused sign-in or registration must not leave a user behind.
    EXPECT_FALSE(CloudAuth::currentUser());
  }

  // The client's message is kept; the text form names the code.
  LoopbackHttpServer server;
  server.setHandler([](const RecordedRequest&) {
    return ScriptedResponse::json(400, R"({"error":{"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})");
  });
  IdentityHarness h(server.authority());
  try {
    runTask(CloudAuth::createUserWithEmailPassword("a@example.com", "123"));
    ADD_FAILURE();
  } catch (const CloudAuthException& e) {
    // The code and the detail are split at " : ", and what() joins them again as type, code in
    // brackets, then detail.
    EXPECT_EQ(QString::fromUtf8(e.what()), "CloudAuthException(WEAK_PASSWORD): Password should be at least 6 characters");
  }
}

TEST(CloudAuth, UnreachableIdentityServiceIsANetworkFailureEverywhere) {
  quint16 closed;
  {
    // The server lives only in this inner scope, and its port is read before it goes. The harness
    // then points at a port on which this test no longer listens.
    LoopbackHttpServer gone;
    closed = gone.port();
  }
  IdentityHarness h(QStringLiteral("127.0.0.1:%1").arg(closed));
  EXPECT_EQ(codeOf([] { runTask(CloudAuth::signInWithEmailPassword("a@example.com", "pw-123456")); }), "NETWORK");
  EXPECT_EQ(codeOf([] { runTask(CloudAuth::createUserWithEmailPassword("a@example.com", "pw-123456")); }), "NETWORK");
}

// The order of calls is part of the contract. A verified user costs one check and nothing more; an
// unverified one is sent the mail first and signed out after. When sending throws "mail down", the
// sign-out still happens and the caller still gets EMAIL_NOT_VERIFIED, not the mail error.
TEST(CloudAuth, EnforceEmailVerifiedSignsOutUnverifiedWhateverTheEmailRequestDoes) {
  const struct {
    bool verified;
    bool sendFails;
    QStringList calls;
    bool raises;
  } cases[] = {
      {true, false, {"isVerified"}, false},
      {false, false, {"isVerified", "send", "signOut"}, true},
      {false, true, {"isVerified", "send", "signOut"}, true},
  };
  for (const auto& c : cases) {
    QStringList calls;
    // A coroutine lambda reaches its captures through the closure object, not through its own
    // frame, so the closure must last until the task ends. These named functions stay in scope
    // until runTask has returned.
    std::function<Task<void>()> signOut = [&calls]() -> Task<void> {
      calls << "signOut";
      co_return;
    };
    std::function<Task<bool>()> isVerified = [&calls, v = c.verified]() -> Task<bool> {
      calls << "isVerified";
      co_return v;
    };
    std::function<Task<void>()> send = [&calls, fails = c.sendFails]() -> Task<void> {
      calls << "send";
      if (fails) throw std::runtime_error("mail down");
      co_return;
    };
    try {
      runTask(CloudAuth::_enforceEmailVerified(signOut, isVerified, send));
      // Reached only when nothing was thrown, so it fails for the rows that must raise; the
      // handler below checks the opposite case.
      EXPECT_FALSE(c.raises);
    } catch (const CloudAuthException& e) {
      EXPECT_TRUE(c.raises);
      EXPECT_EQ(QString::fromUtf8(e.what()), "CloudAuthException(EMAIL_NOT_VERIFIED): Email address has not been verified yet.");
    }
    EXPECT_EQ(calls, c.calls);
  }
}

// Outer white space is ignored, including the no-break space U+00A0 and the ideographic space
// U+3000, but the same characters inside the address reject it. There must be exactly one @, text
// before it and a dot in the domain, so "dr@clinic" fails.
TEST(CloudAuth, LikelyEmailAddress) {
  const struct {
    QString text;
    bool likely;
  } cases[] = {
      {"dr@clinic.se", true},
      {"  dr@clinic.se \t", true},
      {QString::fromUtf8("\u00a0dr@clinic.se\u3000"), true},
      {"dr@clinic", false},
      {"dr smith@clinic.se", false},
      {QString::fromUtf8("dr\u00a0smith@clinic.se"), false},
      {"dr@@clinic.se", false},
      {"dr@a@clinic.se", false},
      {"dr@clinic.se\nx", false},
      {"@clinic.se", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(cloud_auth::isLikelyEmailAddress(c.text), c.likely) << qPrintable(c.text);
}

TEST(CloudAuth, SignedOutFacadeGivesNoTokenAndRefusesProfileChanges) {
  IdentityHarness h(QStringLiteral("127.0.0.1:9"));
  // Nothing was written to the store beforehand, so the restore ends with no user.
  runTask(h.client().restoreSession());
  EXPECT_FALSE(CloudAuth::currentUser());
  // Being signed out is an empty result here, not an exception, even when a refresh is forced.
  EXPECT_FALSE(runTask(CloudAuth::getIdToken(false)));
  EXPECT_FALSE(runTask(CloudAuth::getIdToken(true)));
  // The unary plus turns each captureless lambda into a function pointer. Without it the two would
  // have different types and the braced list could not be deduced.
  for (auto* action : {+[] { runTask(CloudAuth::sendEmailVerificationForCurrentUser()); },
                       +[] { runTask(CloudAuth::updateDisplayNameForCurrentUser("Dr X")); }}) {
    try {
      action();
      ADD_FAILURE();
    } catch (const CloudAuthException& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), "CloudAuthException(UNKNOWN): No signed-in user");
    }
  }
}

TEST(CloudAuth, SignOutAlwaysEndsTheSessionWhateverTheGoogleStepDoes) {
  const struct {
    const char* name;
    bool fake;  // false: the desktop host's Google sign-in, which has no native side
    bool googleSignedIn;
    bool disconnectFails;
    int disconnects;
  } cases[] = {
      {"no google sign-in on this host", false, false, false, 0},
      {"google signed in", true, true, false, 1},
      {"google not signed in", true, false, false, 0},
      {"google disconnect fails", true, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IdentityHarness h(QStringLiteral("127.0.0.1:9"));
    // The session must be in the store before restoreSession runs, since that call is what makes
    // u1 the current user.
    runTask(h.store().write(h.client().storeKey(), verifiedSession()));
    runTask(h.client().restoreSession());
    FakeGoogleSignIn google;
    google.signedIn = c.googleSignedIn;
    google.disconnectFails = c.disconnectFails;
    // The facade gets a plain pointer, so google has to stay in scope until signOut has finished.
    // The first row skips this and keeps the host's own Google sign-in.
    if (c.fake) CloudAuth::setGoogleSignInForTesting(&google);

    QList<std::optional<QString>> heard;
    auto sub = CloudAuth::authStateChanges().listen([&](const std::optional<CloudUser>& u) {
      heard.append(u ? std::optional<QString>(u->uid) : std::nullopt);
    });
    // Waits for the first state before signing out; otherwise u1 might never be heard and the list
    // below would be one entry short.
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty(); }));
    ASSERT_TRUE(CloudAuth::currentUser());
    EXPECT_NO_THROW(runTask(CloudAuth::signOut()));
    // The result is not checked here, because a timeout shows up in the comparison of heard below.
    spinUntil([&] { return heard.size() >= 2; });
    EXPECT_FALSE(CloudAuth::currentUser());
    EXPECT_FALSE(h.hasStoredSession());
    // Compares the whole list, so a repeated or swapped event fails as well as a missing one.
    EXPECT_EQ(heard, (QList<std::optional<QString>>{QString("u1"), std::nullopt}));
    EXPECT_EQ(google.disconnects, c.disconnects);
  }
}

TEST(CloudAuth, ProviderSignInOnTheDesktop) {
  IdentityHarness h(QStringLiteral("127.0.0.1:9"));
  // Google: the missing native side reaches the caller unchanged.
  EXPECT_THROW(runTask(CloudAuth::signInWithGoogle()), MissingPluginException);
  // Apple: the identity client refuses provider sign-in.
  EXPECT_EQ(codeOf([] { runTask(CloudAuth::signInWithApple()); }), "UNKNOWN");
  // A cancelled account picker is no error.
  FakeGoogleSignIn google;
  google.cancel = true;
  // Installed only now, because the Google check above needs the host's own implementation.
  CloudAuth::setGoogleSignInForTesting(&google);
  EXPECT_FALSE(runTask(CloudAuth::signInWithGoogle()));
  EXPECT_FALSE(CloudAuth::currentUser());
}

TEST(CloudAuth, WrappedUserAndProviderResult) {
  IdentityHarness h(QStringLiteral("127.0.0.1:9"));
  // Empty strings from the identity client become missing values, so callers need not test for
  // both.
  const auto user = CloudAuth::_wrap(IdentityUser{"u1", "", "", "", true});
  ASSERT_TRUE(user);
  EXPECT_EQ(user->uid, "u1");
  EXPECT_FALSE(user->email);
  EXPECT_FALSE(user->displayName);
  EXPECT_FALSE(CloudAuth::_wrap(std::nullopt));
  // Its token getter fails once that user is not the signed-in one.
  EXPECT_THROW(runTask(user->getIdToken(false)), IdentityException);

  const IdentityUser full{"u2", "x@example.com", "Dr Two", "https://photo", true};
  EXPECT_TRUE(CloudAuth::_providerResult(full, true).isNewUser);
  // An unknown new-user flag counts as false.
  EXPECT_FALSE(CloudAuth::_providerResult(full, std::nullopt).isNewUser);
  EXPECT_EQ(CloudAuth::_providerResult(full, false).photoUrl, "https://photo");
  EXPECT_EQ(codeOf([] { CloudAuth::_providerResult(std::nullopt, true); }), "UNKNOWN");
}

}  // namespace cloud_auth_test
