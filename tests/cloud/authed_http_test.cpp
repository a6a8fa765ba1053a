/*
 * Drives AuthedHttp against loopback servers with scripted answers and checks which requests
 * arrive, with which headers, and how refusals, redirects, dead ports and silence reach the
 * caller. A typical test queues the answers, names the server as the project's through
 * endpointsFor, passes FakeTokens' callbacks to the client and runs the request to its end with
 * runTask. It then compares the server's recorded requests with the calls FakeTokens noted. The
 * callbacks point into the FakeTokens and the endpoints, so both are declared before the client
 * and outlive it.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <stdexcept>

#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "support/async_test.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace authed_http_test {

namespace {

// Token sources whose answers and calls the tests control.
struct FakeTokens {
  // None answers with an empty optional and Throws with an exception. The client is expected to
  // treat both alike: the header is left out and the request still goes.
  enum class Mode { Token, None, Throws };
  Mode idMode = Mode::Token;
  Mode appCheckMode = Mode::Token;
  QList<bool> idCalls;  // force-refresh flag of each call
  int appCheckCalls = 0;

  // The callbacks capture this object and the bare endpoints pointer and own neither, so both must
  // stay alive and in place while a client uses the options.
  AuthedHttp::Options options(const CloudEndpoints* endpoints, std::chrono::milliseconds inactivity = std::chrono::seconds(10)) {
    AuthedHttp::Options o;
    o.idToken = [this](bool force) -> Task<std::optional<QString>> {
      // Noted before the wait and before the mode is looked at, so calls that end in None or
      // Throws count too.
      idCalls.append(force);
      // A real suspension, so the client must cope with a source that does not answer at once. The
      // modes are read after it, through the closure, which must therefore live until the task is
      // done.
      co_await QCoro::sleepFor(std::chrono::milliseconds(1));
      if (idMode == Mode::Throws) throw std::runtime_error("token source down");
      if (idMode == Mode::None) co_return std::nullopt;
      // The two texts differ so that a recorded Authorization header shows whether a forced call
      // produced it.
      co_return force ? QStringLiteral("fresh-id") : QStringLiteral("cached-id");
    };
    o.appCheckToken = [this]() -> Task<std::optional<QString>> {
      ++appCheckCalls;
      if (appCheckMode == Mode::Throws) throw std::runtime_error("app check down");
      if (appCheckMode == Mode::None) co_return std::nullopt;
      co_return QStringLiteral("app-check");
    };
    // The real endpoint rule decides here, not a fake one, so the tests cover it together with the
    // client.
    o.mayCarryTokens = [endpoints](const QUrl& url) { return endpoints->mayCarryTokens(url); };
    o.inactivityTimeout = inactivity;
    return o;
  }
};

// The server plays the project's document-database emulator, so its address may carry tokens.
CloudEndpoints endpointsFor(const LoopbackHttpServer& server) {
  // Only this one server is entered. A second loopback server has another authority and counts as
  // foreign, which the tests with two servers rely on.
  CloudEndpoints::Emulators emulators;
  emulators.firestore = EmulatorHost::parse(server.authority());
  return CloudEndpoints(CloudProjectOptions::fromBuild(), emulators);
}

}  // namespace

// The second answer is final, whatever it is. For 403 then 401 the exception carries 401, the
// later status; for 401 then 500 the caller gets the 500 as an ordinary response, because only 401
// and 403 count as refusals.
TEST(AuthedHttp, RetriesOnceWithRefreshedTokenOnlyAfter401Or403) {
  struct Case {
    int first;
    int second;  // 0: no second request expected
    int expectedStatus;  // 0: AuthRejectedException expected
    int rejectedWith;
  };
  const Case cases[] = {
      {200, 0, 200, 0}, {404, 0, 404, 0},   {500, 0, 500, 0}, {401, 200, 200, 0},
      {403, 201, 201, 0}, {403, 401, 0, 401}, {401, 403, 0, 403}, {401, 500, 500, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
    // A fresh server for each case, so requests()[0] belongs to this case and no unused answer is
    // left over from the one before.
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::json(c.first, "{\"n\":1}"));
    if (c.second) server.enqueue(ScriptedResponse::json(c.second, "{\"n\":2}"));
    const CloudEndpoints endpoints = endpointsFor(server);
    FakeTokens tokens;
    AuthedHttp http(tokens.options(&endpoints));
    const QUrl uri = server.url("/v1/projects/p/databases/(default)/documents/users/u1");

    if (c.expectedStatus) {
      const HttpResponse response = runTask(http.get(uri));
      EXPECT_EQ(response.statusCode, c.expectedStatus);
      // The number in the body tells the two answers apart: for 401 then 200 the caller must see n
      // = 2, never the body of the refusal.
      EXPECT_EQ(response.body(), c.second ? "{\"n\":2}" : "{\"n\":1}");
      EXPECT_EQ(response.header("content-type"), "application/json");
    } else {
      try {
        runTask(http.get(uri));
        // Without this line a call that returns normally would pass the test unnoticed.
        ADD_FAILURE() << "expected AuthRejectedException";
      } catch (const AuthRejectedException& e) {
        EXPECT_EQ(e.statusCode(), c.rejectedWith);
        EXPECT_EQ(e.uri(), uri);
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("AuthRejectedException(%1): %2").arg(c.rejectedWith).arg(uri.toString()));
      }
    }
    const int expectedRequests = c.second ? 2 : 1;
    // An ASSERT, because the lines below index into the list. When it fails, the remaining cases
    // are not run either.
    ASSERT_EQ(server.requests().size(), expectedRequests);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer cached-id");
    if (c.second) {
      EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer fresh-id");
      EXPECT_EQ(server.requests()[1].target, server.requests()[0].target);
      // The first call accepts a cached token and the second forces a new one. One forced call too
      // many, or a forced first call, changes this list.
      EXPECT_EQ(tokens.idCalls, (QList<bool>{false, true}));
      EXPECT_EQ(tokens.appCheckCalls, 2);  // asked again, never forced
    } else {
      EXPECT_EQ(tokens.idCalls, (QList<bool>{false}));
    }
  }
}

// The two headers are independent: a source that gives nothing, or throws, costs only its own
// header. The last case loses both and the request is still sent and answered with 200.
TEST(AuthedHttp, EachHeaderOnlyWhenItsTokenCanBeHad) {
  using Mode = FakeTokens::Mode;
  struct Case {
    Mode id;
    Mode appCheck;
    const char* authorization;  // nullptr: header absent
    const char* appCheckHeader;
  };
  const Case cases[] = {
      {Mode::Token, Mode::Token, "Bearer cached-id", "app-check"},
      {Mode::None, Mode::Token, nullptr, "app-check"},
      {Mode::Throws, Mode::Token, nullptr, "app-check"},
      {Mode::Token, Mode::None, "Bearer cached-id", nullptr},
      {Mode::Token, Mode::Throws, "Bearer cached-id", nullptr},
      {Mode::Throws, Mode::Throws, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Prints the modes as numbers in the order of the enum, so "2/0" means that the ID token
    // source throws and the App Check source answers.
    SCOPED_TRACE(testing::Message() << int(c.id) << "/" << int(c.appCheck));
    LoopbackHttpServer server;
    server.enqueue(ScriptedResponse::json(200, "{}"));
    const CloudEndpoints endpoints = endpointsFor(server);
    FakeTokens tokens;
    tokens.idMode = c.id;
    tokens.appCheckMode = c.appCheck;
    AuthedHttp http(tokens.options(&endpoints));
    EXPECT_EQ(runTask(http.get(server.url("/v1/x"))).statusCode, 200);
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest& r = server.requests()[0];
    // Presence is checked apart from the value, so that a header sent empty is not mistaken for an
    // absent one.
    EXPECT_EQ(r.hasHeader("Authorization"), c.authorization != nullptr);
    if (c.authorization) {
      EXPECT_EQ(r.header("Authorization"), c.authorization);
    }
    EXPECT_EQ(r.hasHeader("X-Firebase-AppCheck"), c.appCheckHeader != nullptr);
    if (c.appCheckHeader) {
      EXPECT_EQ(r.header("X-Firebase-AppCheck"), c.appCheckHeader);
    }
  }
}

// The second try does not depend on a new token: with nobody signed in the request goes out twice,
// both times without Authorization, and the second 401 is raised. Hence two queued answers.
TEST(AuthedHttp, SignedOutRejectionIsRetriedWithoutAuthorizationThenRaised) {
  LoopbackHttpServer server;
  server.enqueue(ScriptedResponse::json(401, "{}"));
  server.enqueue(ScriptedResponse::json(401, "{}"));
  const CloudEndpoints endpoints = endpointsFor(server);
  FakeTokens tokens;
  tokens.idMode = FakeTokens::Mode::None;
  AuthedHttp http(tokens.options(&endpoints));
  EXPECT_THROW(runTask(http.get(server.url("/v1/x"))), AuthRejectedException);
  ASSERT_EQ(server.requests().size(), 2);
  for (const auto& r : server.requests()) EXPECT_FALSE(r.hasHeader("Authorization"));
}

TEST(AuthedHttp, PostSendsTheSameBodyAndContentTypeOnBothTries) {
  LoopbackHttpServer server;
  server.enqueue(ScriptedResponse::json(403, "{}"));
  server.enqueue(ScriptedResponse::json(200, "{\"ok\":true}"));
  const CloudEndpoints endpoints = endpointsFor(server);
  FakeTokens tokens;
  AuthedHttp http(tokens.options(&endpoints));
  // Letters outside ASCII take more than one byte in UTF-8, so a body converted to Latin-1, or cut
  // to its character count, would not match the recorded bytes.
  const QString body = QStringLiteral("{\"name\":\"Åsa Öberg – تجربة\"}");
  const HttpResponse response = runTask(http.post(server.url("/v1/q"), body));
  EXPECT_EQ(response.statusCode, 200);
  ASSERT_EQ(server.requests().size(), 2);
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, body.toUtf8());
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer fresh-id");
}

// The address is judged before the token sources are asked: neither is called, not even for the
// second try. The request itself is still sent and, after a 401, repeated, so the foreign server
// needs two answers.
TEST(AuthedHttp, AddressOutsideTheProjectGetsNoTokenAndNoRefresh) {
  LoopbackHttpServer project;
  LoopbackHttpServer foreign;
  foreign.enqueue(ScriptedResponse::json(401, "{}"));
  foreign.enqueue(ScriptedResponse::json(401, "{}"));
  const CloudEndpoints endpoints = endpointsFor(project);
  FakeTokens tokens;
  AuthedHttp http(tokens.options(&endpoints));
  EXPECT_THROW(runTask(http.post(foreign.url("/collect"), QStringLiteral("{}"))), AuthRejectedException);
  ASSERT_EQ(foreign.requests().size(), 2);
  for (const auto& r : foreign.requests()) {
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_FALSE(r.hasHeader("X-Firebase-AppCheck"));
    EXPECT_EQ(r.header("Content-Type"), "application/json");
  }
  EXPECT_TRUE(tokens.idCalls.isEmpty());
  EXPECT_EQ(tokens.appCheckCalls, 0);
}

TEST(AuthedHttp, RedirectToAnotherOriginIsNotFollowed) {
  LoopbackHttpServer project;
  LoopbackHttpServer elsewhere;
  // A good answer waits at the target, so a client that followed the redirect would return 200 and
  // fail the test instead of breaking for some other reason.
  elsewhere.enqueue(ScriptedResponse::json(200, "{}"));
  ScriptedResponse redirect;
  // 307 asks the client to repeat the same request at the new address. The caller must get a
  // transport failure instead, and the other server must see nothing.
  redirect.status = 307;
  redirect.headers = {{"Location", elsewhere.url("/steal").toEncoded()}};
  project.enqueue(redirect);
  const CloudEndpoints endpoints = endpointsFor(project);
  FakeTokens tokens;
  AuthedHttp http(tokens.options(&endpoints));
  EXPECT_THROW(runTask(http.get(project.url("/v1/x"))), HttpTransportException);
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST(AuthedHttp, TransportFailurePropagatesUnchanged) {
  quint16 closedPort;
  {
    // The server lives only for this block. It lends a port number that nobody listens on once it
    // is destroyed, so the connection below is refused.
    LoopbackHttpServer gone;
    closedPort = gone.port();
  }
  FakeTokens tokens;
  CloudEndpoints::Emulators emulators;
  emulators.firestore = EmulatorHost{QStringLiteral("127.0.0.1"), closedPort};
  const CloudEndpoints endpoints(CloudProjectOptions::fromBuild(), emulators);
  AuthedHttp http(tokens.options(&endpoints));
  try {
    // The query carries a marker word, which must not turn up in the text of the exception.
    runTask(http.get(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/x?key=secret").arg(closedPort))));
    ADD_FAILURE() << "expected a transport failure";
  } catch (const HttpTransportException& e) {
    EXPECT_EQ(e.error(), QNetworkReply::ConnectionRefusedError);
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("secret")));
  }
}

// The limit applies to the gap between pieces of data, not to the whole duration. One client makes
// both requests, so the second also shows that it still works after a time-out.
TEST(AuthedHttp, SilenceEndsTheRequestButASlowSteadyAnswerArrives) {
  LoopbackHttpServer server;
  const CloudEndpoints endpoints = endpointsFor(server);
  FakeTokens tokens;
  // A second of silence is allowed: far more than the gaps of the slow answer below, also on a
  // busy machine, and less than the whole of it.
  AuthedHttp http(tokens.options(&endpoints, std::chrono::milliseconds(1000)));

  ScriptedResponse silent;
  silent.silent = true;
  server.enqueue(silent);
  try {
    runTask(http.get(server.url("/v1/silent")));
    ADD_FAILURE() << "expected a time-out";
  } catch (const HttpTransportException& e) {
    EXPECT_TRUE(e.isTimeout());
  }

  // 12 pieces 150 ms apart: 1.8 s in all, beyond the second of silence allowed.
  ScriptedResponse slow = ScriptedResponse::json(200, QByteArray(1200, 'x'));
  slow.trickleChunks = 12;
  slow.trickleIntervalMs = 150;
  server.enqueue(slow);
  const HttpResponse response = runTask(http.get(server.url("/v1/slow")));
  EXPECT_EQ(response.statusCode, 200);
  // The full size proves that the answer was not cut off when the total time passed the limit.
  EXPECT_EQ(response.bodyBytes.size(), 1200);
}

// A request refused with one account's token is sent again only for that account: when another
// account signed in (or nobody is) by the time the refusal comes, the refusal is raised and nothing
// is sent under the other account.
TEST(AuthedHttp, ARefusedRequestIsNeverSentAgainForAnotherAccount) {
  const struct {
    const char* what;
    std::optional<QString> after;  // the account signed in once the refusal came
    bool retried;
  } cases[] = {
      {"the same account", QStringLiteral("uidAnna"), true},
      {"another account", QStringLiteral("uidBo"), false},
      {"nobody", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackHttpServer server;
    std::optional<QString> account = QStringLiteral("uidAnna");
    // A handler instead of queued answers, because the account has to change after the request has
    // arrived and before its refusal is returned. A change made earlier or later would not test
    // the comparison.
    server.setHandler([&](const RecordedRequest&) {
      account = c.after;  // the account changes while the request is answered
      return ScriptedResponse::json(401, "{}");
    });
    const CloudEndpoints endpoints = endpointsFor(server);
    FakeTokens tokens;
    AuthedHttp::Options o = tokens.options(&endpoints);
    // The client can ask this before and after the refusal. It refers to the local variable, so it
    // sees the handler's change.
    o.tokenAccount = [&account] { return account; };
    AuthedHttp http(o);
    // The exception comes in all three cases, since the handler never answers anything but 401.
    // Only the number of requests tells them apart: two for the same account, one otherwise.
    EXPECT_THROW(runTask(http.post(server.url("/v1/projects/p/databases/(default)/documents:commit"), QStringLiteral("{}"))),
                 AuthRejectedException);
    EXPECT_EQ(server.requests().size(), c.retried ? 2 : 1);
  }
}

}  // namespace authed_http_test
