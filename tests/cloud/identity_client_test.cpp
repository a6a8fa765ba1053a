/*
 * Drives IdentityClient against a loopback HTTP server that plays the identity service, with the
 * credentials kept in memory. A typical test builds a Harness, stores a session record, restores
 * it and then asks for tokens or signs out, while a StateLog notes what the client tells its
 * listeners. The store key comes from the client, so a record can be written only once the Harness
 * exists, and it must be there before restoreSession reads it. Since the work is done by
 * coroutines on an event loop, runTask drives one to its end and spinUntil turns the loop until a
 * condition holds.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "cloud/auth/identity_client.h"
#include "base/time/app_clock.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace identity_client_test {

namespace {

// With an emulator address the request goes to the loopback server, and the service's host name is
// kept as the first segment of the path.
const char* kTokenPath = "/securetoken.googleapis.com/v1/token";

// The field names must match those the client reads, or no test here could restore a session. The
// defaults give a record that can be restored if verified is true; an empty refresh token makes it
// unusable.
QByteArray storedSession(bool verified, const QString& refreshToken = QStringLiteral("rt-1")) {
  QJsonObject record{{"uid", "u1"}, {"email", "dr@example.com"}, {"displayName", "Dr One"},
                     {"emailVerified", verified}, {"refreshToken", refreshToken}};
  return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// The number n goes into the token, so a test can tell which request a token came from. The
// refresh token stays rt-1, so the next refresh sends the same body. The lifetime is written as a
// string of seconds.
ScriptedResponse tokenAnswer(int n, int expiresIn = 3600) {
  return ScriptedResponse::json(200, QStringLiteral("{\"id_token\":\"id-%1\",\"expires_in\":\"%2\",\"refresh_token\":\"rt-1\"}")
                                         .arg(n)
                                         .arg(expiresIn)
                                         .toUtf8());
}

// The message is put into the JSON as it stands, so it must hold no quotes or backslashes.
ScriptedResponse serverError(int status, const char* message) {
  return ScriptedResponse::json(status, QByteArray("{\"error\":{\"code\":") + QByteArray::number(status) +
                                            ",\"message\":\"" + message + "\"}}");
}

// A client whose identity service is the given loopback server, over an in-memory store.
struct Harness {
  // Only the first emulator address is set, the one for identity requests. With storeAvailable
  // false the store is there but cannot be used, which is how a system without a credential store
  // is played.
  explicit Harness(const QString& authority, bool storeAvailable = true)
      : store(std::make_shared<MemoryCredentialStore>(storeAvailable)),
        client(IdentityClient::Options{
            CloudEndpoints(CloudProjectOptions::fromBuild(), CloudEndpoints::Emulators{EmulatorHost::parse(authority), {}, {}, {}}),
            store, std::chrono::seconds(5)}) {}

  void storeSession(const QByteArray& record) { runTask(store->write(client.storeKey(), record)); }
  bool hasStoredSession() const { return store->entries().contains(client.storeKey()); }
  // Counts the token path alone, so other calls to the same server do not change the figure.
  int tokenRequests(const LoopbackHttpServer& server) const {
    int n = 0;
    for (const auto& r : server.requests()) n += r.path() == QString::fromUtf8(kTokenPath);
    return n;
  }

  // Must stay declared before `client`: members are built in the order of their declaration, and
  // the client is built from this pointer.
  std::shared_ptr<MemoryCredentialStore> store;
  IdentityClient client;
};

// Tokens are added in the order in which the callers get them, so the list also shows who had to
// wait. Both pointers must stay valid until the task has finished.
Task<void> collectToken(IdentityClient* client, bool force, QList<QString>* out) {
  const QString token = co_await client->getIdToken(force);
  out->append(token);
}

// Asks for a forced token and notes when the request failed.
Task<void> forcedTokenFails(IdentityClient* client, bool* failed) {
  // A refresh that succeeds leaves the flag false, so a test waiting for it fails if a token comes
  // after all.
  try {
    co_await client->getIdToken(true);
  } catch (const IdentityException&) {
    *failed = true;
  }
}

// The callback keeps a pointer to this object, so a log must stay where it is once it listens.
struct StateLog {
  QList<std::optional<QString>> uids;  // the uid of each state heard, none for signed out
  Subscription sub;
  void listen(IdentityClient& client) {
    sub = client.userChanges().listen([this](const IdentityClient::UserState& s) {
      uids.append(s ? std::optional<QString>(s->uid) : std::nullopt);
    });
  }
};

}  // namespace

TEST(IdentityClient, RestoresOnlyAVerifiedStoredSession) {
  const struct {
    const char* name;
    std::optional<QByteArray> record;
    bool restored;
  } cases[] = {
      {"verified", storedSession(true), true},
      {"unverified", storedSession(false), false},
      {"no refresh token", storedSession(true, QString()), false},
      {"garbage", QByteArray("not json"), false},
      {"nothing stored", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No server is started here: a restore works from the stored record alone and sends no
    // request.
    Harness h(QStringLiteral("127.0.0.1:9"));
    if (c.record) h.storeSession(*c.record);
    StateLog early;
    early.listen(h.client);  // before the restore: hears the restored state first
    runTask(h.client.restoreSession());
    StateLog late;
    late.listen(h.client);
    spinUntil([&] { return !early.uids.isEmpty() && !late.uids.isEmpty(); });
    // Signed out is a state like any other and is heard as an empty entry, so a restore that finds
    // nothing usable is still announced once.
    const std::optional<QString> expected = c.restored ? std::optional<QString>("u1") : std::nullopt;
    EXPECT_EQ(early.uids, (QList<std::optional<QString>>{expected}));
    EXPECT_EQ(late.uids, (QList<std::optional<QString>>{expected}));
    // Stops the test on a mismatch, because the user is dereferenced below.
    ASSERT_EQ(h.client.currentUser().has_value(), c.restored);
    if (c.restored) {
      EXPECT_EQ(h.client.currentUser()->email, "dr@example.com");
      EXPECT_EQ(h.client.currentUser()->displayName, "Dr One");
    }
    EXPECT_EQ(h.hasStoredSession(), c.restored);  // anything unusable is deleted
  }
}

TEST(IdentityClient, CachesTheIdTokenUntilNearExpiryAndSharesConcurrentRefreshes) {
  LoopbackHttpServer server;
  int issued = 0;
  server.setHandler([&](const RecordedRequest& r) {
    if (r.path() != QString::fromUtf8(kTokenPath)) return ScriptedResponse::json(404, "{}");
    EXPECT_EQ(r.body, "grant_type=refresh_token&refresh_token=rt-1");
    ScriptedResponse answer = tokenAnswer(++issued);
    // The delay keeps the forced refresh under way while the third caller is served from the
    // cache, which is why id-1 comes first in the collected list.
    answer.delayMs = 30;
    return answer;
  });
  Harness h(server.authority());
  h.storeSession(storedSession(true));
  runTask(h.client.restoreSession());

  const QDateTime start = QDateTime::currentDateTime();
  // The clock stands still at `start`, so the 3600 seconds of the token pass only when the test
  // says so.
  AppClock::setNowForTesting([&] { return start; });
  EXPECT_EQ(runTask(h.client.getIdToken(false)), "id-1");
  EXPECT_EQ(runTask(h.client.getIdToken(false)), "id-1");
  EXPECT_EQ(h.tokenRequests(server), 1);

  // Three callers at once while the token is still fresh but forced: one request.
  QList<QString> tokens;
  auto a = collectToken(&h.client, true, &tokens);
  auto b = collectToken(&h.client, true, &tokens);
  auto c = collectToken(&h.client, false, &tokens);  // the cached token needs no request
  EXPECT_TRUE(spinUntil([&] { return tokens.size() == 3; }));
  // The first token took one request and the two forced callers share the second, so both of them
  // get id-2.
  EXPECT_EQ(h.tokenRequests(server), 2);
  EXPECT_EQ(tokens, (QList<QString>{"id-1", "id-2", "id-2"}));

  // Close to expiry the cached token is renewed.
  AppClock::setNowForTesting([&] { return start.addSecs(3600 - 60); });
  // The clock now stands at 3540 of the 3600 seconds. The 60 left are too few to go on using id-2,
  // so a third request is made though nothing is forced.
  EXPECT_EQ(runTask(h.client.getIdToken(false)), "id-3");
  // The clock hook outlives the test and its lambda refers to the local `start`, so it must be
  // taken out before the test returns.
  AppClock::setNowForTesting({});
}

TEST(IdentityClient, RefusedRefreshEndsTheSessionOtherFailuresKeepIt) {
  // The first four answers say that the refresh token or the account is no longer good, so the
  // session goes. Throttling, a 503 and a missing connection may pass, so it stays. The throttled
  // answer is a 400 like the refusals, which means that the message has to decide and not the
  // status alone.
  const struct {
    const char* name;
    std::optional<ScriptedResponse> answer;  // none: nobody listens on the port
    bool endsSession;
    const char* code;
  } cases[] = {
      {"expired", serverError(400, "TOKEN_EXPIRED"), true, "user-token-expired"},
      {"invalid", serverError(400, "INVALID_REFRESH_TOKEN"), true, "invalid-user-token"},
      {"disabled", serverError(400, "USER_DISABLED"), true, "user-disabled"},
      {"deleted", serverError(400, "USER_NOT_FOUND"), true, "user-token-expired"},
      {"throttled", serverError(400, "TOO_MANY_ATTEMPTS_TRY_LATER : slow down"), false, "too-many-requests"},
      {"server down", ScriptedResponse::json(503, "unavailable"), false, "internal-error"},
      {"no network", std::nullopt, false, "network-request-failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = std::make_unique<LoopbackHttpServer>();
    // Read while the server is still alive, since the harness needs the address even in the case
    // where the server is closed again to leave the port without a listener.
    const QString authority = server->authority();
    if (c.answer)
      server->enqueue(*c.answer);
    else
      server.reset();
    Harness h(authority);
    h.storeSession(storedSession(true));
    runTask(h.client.restoreSession());
    StateLog log;
    log.listen(h.client);
    // The restored state must be heard before the refresh starts, because the counts below take it
    // as the first entry: two for an ended session, one for a session that stays.
    ASSERT_TRUE(spinUntil([&] { return !log.uids.isEmpty(); }));

    try {
      runTask(h.client.getIdToken(true));
      ADD_FAILURE() << "expected a failure";
    } catch (const IdentityException& e) {
      EXPECT_EQ(e.code(), c.code);
    }
    // An ended session is heard on a later turn; a session that stays hears nothing more.
    if (c.endsSession) {
      EXPECT_TRUE(spinUntil([&] { return log.uids.size() >= 2; }));
    } else {
      // There is no event to wait for when nothing should happen, so the condition is watched for
      // a short while instead.
      EXPECT_TRUE(holdsFor(10, [&] { return log.uids.size() == 1; })) << "a session that stays hears nothing more";
    }
    EXPECT_EQ(h.client.currentUser().has_value(), !c.endsSession);
    // The record must go together with the user; if it were left, the next restore would bring the
    // refused session back.
    EXPECT_EQ(h.hasStoredSession(), !c.endsSession);
    if (c.endsSession) {
      EXPECT_EQ(log.uids, (QList<std::optional<QString>>{QString("u1"), std::nullopt}));
    } else {
      EXPECT_EQ(log.uids, (QList<std::optional<QString>>{QString("u1")}));
    }
  }
}

TEST(IdentityClient, SignOutDuringARefreshIsNotUndoneByItsAnswer) {
  LoopbackHttpServer server;
  // The late answer leaves signOut time to finish while the refresh is still waiting for it.
  ScriptedResponse slow = tokenAnswer(1);
  slow.delayMs = 150;
  server.enqueue(slow);
  Harness h(server.authority());
  h.storeSession(storedSession(true));
  runTask(h.client.restoreSession());

  bool failed = false;
  // The task is not awaited, so the refresh is already under way when signOut begins.
  auto pending = forcedTokenFails(&h.client, &failed);
  runTask(h.client.signOut());
  // The answer itself is a good token, yet the waiter must get an exception: a token that arrives
  // after the sign-out is not handed out, and it brings back neither the user nor the record.
  EXPECT_TRUE(spinUntil([&] { return failed; }));
  EXPECT_FALSE(h.client.currentUser());
  EXPECT_FALSE(h.hasStoredSession());
}

TEST(IdentityClient, SignInWorksWithoutACredentialStore) {
  LoopbackHttpServer server;
  // Signing in takes two requests: the password check gives the tokens, and the look-up gives
  // emailVerified, which the first answer lacks.
  server.setHandler([](const RecordedRequest& r) {
    if (r.path().endsWith("accounts:signInWithPassword"))
      return ScriptedResponse::json(200, R"({"localId":"u9","email":"x@example.com","idToken":"id","refreshToken":"rt","expiresIn":"3600"})");
    if (r.path().endsWith("accounts:lookup"))
      return ScriptedResponse::json(200, R"({"users":[{"localId":"u9","email":"x@example.com","emailVerified":true}]})");
    return ScriptedResponse::json(404, "{}");
  });
  Harness h(server.authority(), /*storeAvailable=*/false);
  const IdentitySignInResult result = runTask(h.client.signInWithPassword("x@example.com", "pw-123456"));
  EXPECT_EQ(result.user.uid, "u9");
  EXPECT_TRUE(result.user.emailVerified);
  ASSERT_TRUE(h.client.currentUser());
  // This is the token of the sign-in answer, held in memory. A refresh would go to the token path,
  // which this handler answers with 404.
  EXPECT_EQ(runTask(h.client.getIdToken(false)), "id");
  EXPECT_TRUE(h.store->entries().isEmpty());
}

TEST(IdentityClient, ServerErrorTextsBecomeClientCodes) {
  // TOO_MANY_ATTEMPTS_TRY_LATER gives the same code here as with the other ending, "slow down",
  // used above, so the words after the colon do not count. The API key row is matched as a
  // sentence, and a text without a code of its own falls to internal-error.
  const struct {
    const char* server;
    const char* code;
  } cases[] = {
      {"EMAIL_EXISTS", "email-already-in-use"},
      {"INVALID_PASSWORD", "wrong-password"},
      {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
      {"EMAIL_NOT_FOUND", "user-not-found"},
      {"USER_DISABLED", "user-disabled"},
      {"TOO_MANY_ATTEMPTS_TRY_LATER : Too many unsuccessful login attempts.", "too-many-requests"},
      {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password"},
      {"INVALID_EMAIL", "invalid-email"},
      {"TOKEN_EXPIRED", "user-token-expired"},
      {"INVALID_REFRESH_TOKEN", "invalid-user-token"},
      {"API key not valid. Please pass a valid API key.", "invalid-api-key"},
      {"SOMETHING_NEW", "internal-error"},
  };
  for (const auto& c : cases) EXPECT_EQ(IdentityException::codeForServerError(c.server), c.code) << c.server;
}

TEST(IdentityClient, DestroyingTheClientDuringARefreshFailsEveryWaiter) {
  LoopbackHttpServer server;
  ScriptedResponse never;
  // A silent answer keeps the refresh open, so the waiters can be finished by the end of the
  // client.
  never.silent = true;
  server.setHandler([&](const RecordedRequest&) { return never; });
  auto h = std::make_unique<Harness>(server.authority());
  h->storeSession(storedSession(true));
  runTask(h->client.restoreSession());

  QStringList codes;
  // The lambda captures nothing and takes pointers as parameters, because a coroutine copies its
  // parameters into its own frame, while captures stay in the lambda object.
  const auto waiter = [](IdentityClient* client, QStringList* out) -> Task<void> {
    try {
      co_await client->getIdToken(true);
      out->append(QStringLiteral("token"));
    } catch (const IdentityException& e) {
      out->append(e.code());
    }
  };
  auto a = waiter(&h->client, &codes);
  auto b = waiter(&h->client, &codes);
  // The request must have reached the server before the client goes, or the test would not cover a
  // refresh in flight. One request also shows that both waiters share it.
  ASSERT_TRUE(spinUntil([&] { return h->tokenRequests(server) == 1; }));
  // The waiters still hold the old client pointer when they resume, so after this point they may
  // only write to `codes`, which outlives them.
  h.reset();
  ASSERT_TRUE(spinUntil([&] { return codes.size() == 2; }));
  EXPECT_EQ(codes, (QStringList{"client-closed", "client-closed"}));
}

TEST(IdentityClient, AnAccountLookUpWithoutUsersIsAClearFailure) {
  // An empty list, a missing member, a list holding a number and an object in place of the list:
  // none has a user to read, and all must end in the same error.
  const char* answers[] = {R"({"users":[]})", R"({})", R"({"users":[7]})", R"({"users":{}})"};
  for (const char* lookup : answers) {
    SCOPED_TRACE(lookup);
    LoopbackHttpServer server;
    server.setHandler([&](const RecordedRequest& r) {
      if (r.path().endsWith("accounts:signInWithPassword"))
        return ScriptedResponse::json(200, R"({"localId":"u9","email":"x@example.com","idToken":"id","refreshToken":"rt","expiresIn":"3600"})");
      if (r.path().endsWith("accounts:lookup")) return ScriptedResponse::json(200, lookup);
      return ScriptedResponse::json(404, "{}");
    });
    Harness h(server.authority());
    try {
      runTask(h.client.signInWithPassword("x@example.com", "pw-123456"));
      ADD_FAILURE() << "expected a failure";
    } catch (const IdentityException& e) {
      EXPECT_EQ(e.code(), "internal-error");
      EXPECT_EQ(e.detail(), "The account look-up returned no user");
    }
    // The password had been accepted before the look-up failed, so this checks that a sign-in
    // broken off halfway leaves no user behind.
    EXPECT_FALSE(h.client.currentUser());
  }
}

}  // namespace identity_client_test
