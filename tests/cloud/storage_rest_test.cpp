/*
 * Exercises the REST layer below the storage client: how it encodes addresses, caps downloads,
 * reports failures, decodes metadata and builds download addresses. The calls run through env.rest
 * against the fake server, and the recorded requests show what was really sent. Failures are
 * caught by restFailure, which hands back the whole StorageRestException so that its message,
 * status and printed form can be checked apart. The parsing and decoding functions are static and
 * are tested without a server.
 */
#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include "base/errors/argument_error.h"
#include "cloud/http/http_exchange.h"
#include "cloud/storage/storage_rest.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace storage_rest_test {

namespace {

class StorageRestTest : public ::testing::Test {
 protected:
  StorageTestEnv env;
  StorageRest& rest() { return *env.rest; }
};

// Gives a copy of the exception that f throws. When nothing is thrown it records a failure and
// returns an exception with an empty message, so the test goes on to its other checks; exceptions
// of other types pass through.
template <typename F>
StorageRestException restFailure(F&& f) {
  try {
    f();
  } catch (const StorageRestException& e) {
    return e;
  }
  ADD_FAILURE() << "no StorageRestException";
  return StorageRestException(QString());
}

}  // namespace

TEST_F(StorageRestTest, ObjectUriSendsThePathAsOneEncodedComponent) {
  const QString base = env.fake.origin() + QStringLiteral("/v0/b/");
  struct Case {
    QString path;
    std::optional<QString> bucket;
    QString uri;
  };
  // Without a bucket the default test-bucket is used. The bucket name is encoded like the path,
  // and non-ASCII text goes byte by byte in UTF-8, so ä becomes %C3%A4. A literal percent sign
  // becomes %25, or the server would decode it as the start of an escape.
  const Case cases[] = {
      {"a/b c.json", std::nullopt, base + "test-bucket/o/a%2Fb%20c.json"},
      {"u1/audio/recording_20240305_070809.m4a", std::nullopt, base + "test-bucket/o/u1%2Faudio%2Frecording_20240305_070809.m4a"},
      {QStringLiteral("ä+&?#%.json"), std::nullopt, base + "test-bucket/o/%C3%A4%2B%26%3F%23%25.json"},
      {"x/y.png", QStringLiteral("other bucket"), base + "other%20bucket/o/x%2Fy.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(rest()._objectUri(c.path, c.bucket), c.uri) << c.path.toStdString();

  // The fake takes the name from one path segment, so a round trip shows the encoding on the wire.
  env.fake.putObject(env.bucket(), QStringLiteral("a/b c.json"), "{}");
  EXPECT_EQ(runTask(rest().getData(QStringLiteral("a/b c.json"))), QByteArray("{}"));
  // The raw target is compared before any decoding, so a slash sent as a plain separator would
  // show here.
  EXPECT_EQ(env.fake.requests().last().rawTarget, QByteArray("/v0/b/test-bucket/o/a%2Fb%20c.json?alt=media"));
  EXPECT_EQ(env.fake.requests().last().headers.value("authorization"), QByteArray("Bearer test-id-token"));
}

TEST_F(StorageRestTest, GetDataAcceptsExactlyTheCapAndRefusesOneByteMore) {
  const QByteArray atCap(StorageRest::kDownloadCap, 'a');
  env.fake.putObject(env.bucket(), QStringLiteral("at-cap.bin"), atCap);
  // One byte past the cap of 1048576, the smallest body that has to be refused.
  env.fake.putObject(env.bucket(), QStringLiteral("over-cap.bin"), atCap + 'b');

  EXPECT_EQ(runTask(rest().getData(QStringLiteral("at-cap.bin"))), atCap);

  const auto e = restFailure([&] { runTask(rest().getData(QStringLiteral("over-cap.bin"))); });
  EXPECT_EQ(e.detail(), QStringLiteral("Object over-cap.bin exceeds the 1048576-byte download cap"));
  // The server answered normally and the refusal comes from the client, so there is no status, and
  // the printed form shows a dash in its place.
  EXPECT_EQ(e.statusCode(), std::nullopt);
  EXPECT_STREQ(e.what(), "StorageRestException(-: Object over-cap.bin exceeds the 1048576-byte download cap)");
}

TEST_F(StorageRestTest, GetDataStopsTheTransferOnceTheBodyPassesTheCap) {
  // 512 times the cap, so reading to the end before checking the size would go far beyond the 64
  // MiB allowed below.
  constexpr qint64 huge = 512LL * 1024 * 1024;
  env.fake.putStreamingObject(env.bucket(), QStringLiteral("huge.bin"), huge);

  const auto e = restFailure([&] { runTask(rest().getData(QStringLiteral("huge.bin")), 60000); });
  EXPECT_EQ(e.detail(), QStringLiteral("Object huge.bin exceeds the 1048576-byte download cap"));
  spinFor(50);
  // Only what was in flight when the client stopped reading left the server.
  EXPECT_LT(env.fake.streamedBytes(), 64LL * 1024 * 1024);
}

TEST_F(StorageRestTest, FailedAnswersCarryTheirStatus) {
  env.fake.putObject(env.bucket(), QStringLiteral("broken.json"), "{}");
  env.fake.failObject(env.bucket(), QStringLiteral("broken.json"), 500);

  auto e = restFailure([&] { runTask(rest().getData(QStringLiteral("missing.json"))); });
  EXPECT_EQ(e.detail(), QStringLiteral("Download failed for missing.json"));
  EXPECT_EQ(e.statusCode(), 404);
  EXPECT_STREQ(e.what(), "StorageRestException(404: Download failed for missing.json)");

  e = restFailure([&] { runTask(rest().getData(QStringLiteral("broken.json"))); });
  EXPECT_EQ(e.statusCode(), 500);

  // A metadata request fails with the same status as a download but its own message, which tells
  // the two apart in a log.
  e = restFailure([&] { runTask(rest().objectMetadata(QStringLiteral("missing.json"))); });
  EXPECT_EQ(e.detail(), QStringLiteral("Metadata fetch failed for missing.json"));
  EXPECT_EQ(e.statusCode(), 404);
}

TEST_F(StorageRestTest, ObjectMetadataGivesTheServersResource) {
  env.fake.putObject(env.bucket(), QStringLiteral("config/whisper-corrections.json"), "[1,2,3]", "application/json");
  const auto stored = env.fake.object(env.bucket(), QStringLiteral("config/whisper-corrections.json"));

  const QVariantMap m = runTask(rest().objectMetadata(QStringLiteral("config/whisper-corrections.json")));
  EXPECT_EQ(m.value("generation").toString(), QString::number(stored->generation));
  // The body [1,2,3] is 7 bytes long.
  EXPECT_EQ(m.value("size").toString(), QStringLiteral("7"));
  EXPECT_EQ(m.value("contentType").toString(), QStringLiteral("application/json"));
  EXPECT_TRUE(m.contains("updated"));
}

TEST(StorageRestDecode, OnlyAJsonObjectIsAMap) {
  EXPECT_EQ(StorageRest::_decodeJsonMap(QStringLiteral("{\"size\":\"3\"}")),
            (QVariantMap{{QStringLiteral("size"), QStringLiteral("3")}}));
  // Valid JSON of another kind and text that is no JSON at all both give an empty result and no
  // exception, so the caller has to check for a value.
  for (const char* text : {"[1]", "5", "\"x\"", "null", "not json", ""})
    EXPECT_EQ(StorageRest::_decodeJsonMap(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST_F(StorageRestTest, DownloadUrlUsesTheFirstTokenAndServesTheObject) {
  env.fake.putObject(env.bucket(), QStringLiteral("clinics/c1/forms/f1/qr.png"), "PNG!", "image/png");
  env.fake.setDownloadTokens(env.bucket(), QStringLiteral("clinics/c1/forms/f1/qr.png"), QStringLiteral("t1,t2"));

  const QString url = runTask(rest().downloadUrl(QStringLiteral("clinics/c1/forms/f1/qr.png")));
  // Of the comma-separated tokens only the first goes into the address.
  EXPECT_EQ(url, rest()._objectUri(QStringLiteral("clinics/c1/forms/f1/qr.png")) + QStringLiteral("?alt=media&token=t1"));

  // The address works on its own, without any signing header.
  QNetworkAccessManager plain;
  const HttpResponse response =
      runTask(http_exchange::send(plain, QNetworkRequest(QUrl::fromEncoded(url.toUtf8())), "GET", {}));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.bodyBytes, QByteArray("PNG!"));

  env.fake.setDownloadTokens(env.bucket(), QStringLiteral("clinics/c1/forms/f1/qr.png"), QString());
  // The object itself is still there; a missing token alone makes the call fail, so no address
  // without a token is handed out.
  const auto e = restFailure([&] { runTask(rest().downloadUrl(QStringLiteral("clinics/c1/forms/f1/qr.png"))); });
  EXPECT_EQ(e.detail(), QStringLiteral("Object clinics/c1/forms/f1/qr.png has no download token"));
}

TEST(StorageRestGsUri, ParsesBucketAndObjectOrNamesTheProblem) {
  EXPECT_EQ(StorageRest::parseGsUri(QStringLiteral("gs://b/o/p.png")), qMakePair(QStringLiteral("b"), QStringLiteral("o/p.png")));
  EXPECT_EQ(StorageRest::parseGsUri(QStringLiteral("gs://scans-bucket/u1/scan.jpg")),
            qMakePair(QStringLiteral("scans-bucket"), QStringLiteral("u1/scan.jpg")));

  // Both parts must be non-empty. This is stricter than refFromURL in the storage client, which
  // accepts a bucket alone as its root.
  const std::pair<const char*, const char*> bad[] = {
      {"http://b/o", "not a gs:// URI"},
      {"", "not a gs:// URI"},
      {"gs://b/", "missing bucket or object"},
      {"gs:///o", "missing bucket or object"},
      {"gs://b", "missing bucket or object"},
  };
  for (const auto& [text, problem] : bad) {
    try {
      StorageRest::parseGsUri(QString::fromLatin1(text));
      ADD_FAILURE() << text << " was accepted";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.name(), QStringLiteral("gsUri")) << text;
      EXPECT_EQ(e.problem(), QString::fromLatin1(problem)) << text;
      // The error carries the full input, not just the part that was wrong.
      EXPECT_EQ(e.invalidValue(), QString::fromLatin1(text));
    }
  }
}

TEST_F(StorageRestTest, DownloadUrlForGsUriReadsTheNamedBucket) {
  // The object is stored in a bucket other than the default, so the call succeeds only if the
  // bucket in the URI is used. The URI holds a plain space, which becomes %20 in the address.
  env.fake.putObject(QStringLiteral("scans-bucket"), QStringLiteral("u1/scan 1.jpg"), "JPEG", "image/jpeg");
  env.fake.setDownloadTokens(QStringLiteral("scans-bucket"), QStringLiteral("u1/scan 1.jpg"), QStringLiteral("tok"));

  const QString url = runTask(rest().downloadUrlForGsUri(QStringLiteral("gs://scans-bucket/u1/scan 1.jpg")));
  EXPECT_EQ(url, env.fake.origin() + QStringLiteral("/v0/b/scans-bucket/o/u1%2Fscan%201.jpg?alt=media&token=tok"));
  EXPECT_THROW(runTask(rest().downloadUrlForGsUri(QStringLiteral("gs://scans-bucket/"))), ArgumentError);
}

}  // namespace storage_rest_test
