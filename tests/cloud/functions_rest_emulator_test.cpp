// FunctionsRest against the Functions emulator (scripts/lib/peer_functions.sh) serving the test
// functions of tests/support/functions. The emulator decodes ID tokens without checking their
// signature, so an unsigned token names the caller here; token rejection is not tested against it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "cloud/functions/functions_rest.h"
#include "support/async_test.h"
#include "support/unsigned_id_token.h"
#include "support/emulator_endpoints.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace functions_rest_emulator_test {

namespace {


class FunctionsRestEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!endpoints().emulators().functions)
      FAIL() << "DIZODU_FUNCTIONS_EMULATOR_HOST is not set: no Functions emulator is running. Run the tests through "
                "scripts/test, which starts it (scripts/lib/peer_functions.sh) and sets the variable.";
  }

  static const CloudEndpoints& endpoints() { return emulatorEndpoints(); }

  // Clients live for the whole run: a call abandoned at its time-out may still be under way.
  static AuthedHttp& http(bool signedIn) {
    auto make = [](bool withToken) {
      AuthedHttp::Options options;
      options.idToken = [withToken](bool) -> Task<std::optional<QString>> {
        if (!withToken) co_return std::nullopt;
        co_return unsignedIdToken(QStringLiteral("user-1"), endpoints().options().projectId);
      };
      options.mayCarryTokens = [](const QUrl& url) { return endpoints().mayCarryTokens(url); };
      return new AuthedHttp(options);
    };
    static AuthedHttp* withUser = make(true);
    static AuthedHttp* withoutUser = make(false);
    return signedIn ? *withUser : *withoutUser;
  }

  static FunctionsRest rest(bool signedIn = true) {
    return FunctionsRest(http(signedIn), [](const QString& name) {
      return endpoints().functionUrl(QString::fromLatin1(CloudEndpoints::kRegionEuropeWest3), name);
    });
  }

  static FunctionsRestException callFailure(FunctionsRest& r, const QString& name, const QVariantMap& payload) {
    try {
      runTask(r.call(name, payload));
    } catch (const FunctionsRestException& e) {
      return e;
    }
    ADD_FAILURE() << name.toStdString() << " did not fail";
    return FunctionsRestException(QString());
  }
};

QVariantMap json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap(); }

}  // namespace

TEST_F(FunctionsRestEmulatorTest, GivesTheFunctionsResult) {
  auto r = rest();
  const QVariantMap payload{{"clinicId", "c1"}, {"count", 3}};
  EXPECT_EQ(runTask(r.call(QStringLiteral("echo"), payload)),
            json(R"({"received": {"clinicId": "c1", "count": 3}, "uid": "user-1"})"));
  EXPECT_EQ(runTask(r.call(QStringLiteral("scalar"), json(R"({"value": [1, "two"]})"))), json(R"({"data": [1, "two"]})"));
  EXPECT_EQ(runTask(r.call(QStringLiteral("scalar"), json(R"({"value": null})"))),
            (QVariantMap{{"data", QVariant::fromValue(nullptr)}}));
}

TEST_F(FunctionsRestEmulatorTest, MapsTheFunctionsErrorToCodeMessageAndDetails) {
  auto r = rest();
  auto e = callFailure(r, QStringLiteral("fail"),
                       json(R"({"status": "not-found", "message": "No such clinic", "details": {"code": "clinic-missing", "id": "c9"}})"));
  EXPECT_EQ(e.code(), QStringLiteral("clinic-missing"));
  EXPECT_EQ(e.errorMessage(), QStringLiteral("No such clinic"));
  EXPECT_EQ(e.details(), json(R"({"code": "clinic-missing", "id": "c9"})"));

  e = callFailure(r, QStringLiteral("fail"), json(R"({"status": "failed-precondition", "message": "Join first"})"));
  EXPECT_EQ(e.code(), QStringLiteral("failed-precondition"));
  EXPECT_STREQ(e.what(), "FunctionsRestException(failed-precondition: Join first)");

  // A function the emulator does not know answers 404 with a plain-text body.
  e = callFailure(r, QStringLiteral("noSuchFunction"), {});
  EXPECT_EQ(e.code(), QStringLiteral("unknown"));
  EXPECT_EQ(e.errorMessage(), std::nullopt);
}

TEST_F(FunctionsRestEmulatorTest, AnUnauthenticatedCallIsRejectedAfterTheRetry) {
  auto anonymous = rest(false);
  try {
    runTask(anonymous.call(QStringLiteral("whoami")));
    ADD_FAILURE() << "the call without an ID token succeeded";
  } catch (const AuthRejectedException& e) {
    EXPECT_EQ(e.statusCode(), 401);
    EXPECT_TRUE(e.uri().path().endsWith(QStringLiteral("/europe-west3/whoami")));
  }
  auto signedIn = rest(true);
  EXPECT_EQ(runTask(signedIn.call(QStringLiteral("whoami"))), json(R"({"uid": "user-1"})"));
}

TEST_F(FunctionsRestEmulatorTest, ATimeOutEndsTheCallWithoutWaitingForTheAnswer) {
  auto r = rest();
  QElapsedTimer clock;
  clock.start();
  try {
    runTask(r.call(QStringLiteral("slow"), json(R"({"ms": 20000})"), std::chrono::milliseconds(800)), 30000);
    ADD_FAILURE() << "the slow call did not time out";
  } catch (const FunctionsRestException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("deadline-exceeded"));
    EXPECT_EQ(e.errorMessage(), QStringLiteral("Callable slow timed out"));
  }
  // The function answers only after 20 s; the call ended long before.
  EXPECT_LT(clock.elapsed(), 15000);

  // A time-out that is not reached changes nothing.
  EXPECT_EQ(runTask(r.call(QStringLiteral("slow"), json(R"({"ms": 10})"), std::chrono::seconds(60))),
            json(R"({"waited": 10})"));
}

}  // namespace functions_rest_emulator_test
