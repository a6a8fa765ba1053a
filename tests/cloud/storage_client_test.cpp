/*
 * Drives the storage client end to end against the fake server in StorageTestEnv and checks both
 * the caller's results and what reached the server. A test puts objects straight into env.fake, or
 * uploads them, then runs a client call to its end with runTask and looks at the result, the
 * recorded requests or the stored object. Expected failures go through failureCode, which turns a
 * thrown StorageClientException into its code for a plain comparison. The fixture holds a new env
 * for each test, so each test sets up its own objects and forced failures.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include "cloud/http/http_exchange.h"
#include "cloud/storage/storage_client.h"
#include "support/async_test.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace storage_client_test {

namespace {

class StorageClientTest : public ::testing::Test {
 protected:
  StorageTestEnv env;
  StorageReference ref(const QString& path) { return env.client->ref(path); }

  // A failed task throws out of runTask, so the task has to be run inside f and not before it. An
  // exception of another type is not caught here and fails the test.
  template <typename F>
  static QString failureCode(F&& f) {
    try {
      f();
    } catch (const StorageClientException& e) {
      return e.code();
    }
    return QStringLiteral("(no failure)");
  }

  // A file that cannot be opened gives a marker text and not empty bytes, so a missing file cannot
  // pass for an empty one.
  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }

  // ASSERT_TRUE needs a function returning void and leaves only this helper: after a failed open
  // the test goes on, already marked as failed. The bytes are flushed when f is destroyed, so the
  // file is complete on return.
  static void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

QStringList paths(const QList<StorageReference>& refs) {
  QStringList out;
  for (const auto& r : refs) out << r.fullPath();
  return out;
}

}  // namespace

TEST_F(StorageClientTest, UploadsWithContentTypeAndCustomMetadataAndReadsThemBack) {
  SettableMetadata metadata;
  metadata.contentType = QStringLiteral("application/json");
  metadata.customMetadata = {{"biometric", "true"}, {"consentVersion", "2"}};
  const auto stored = runTask(ref("u1/voice-profile/v3/profile.json").putString(QStringLiteral("{\"å\":1}"), metadata));
  EXPECT_EQ(stored.fullPath, QStringLiteral("u1/voice-profile/v3/profile.json"));
  EXPECT_EQ(stored.name, QStringLiteral("profile.json"));

  // The metadata part keeps the caller's order of the custom keys.
  EXPECT_TRUE(env.fake.requests().last().body.contains(R"("metadata":{"biometric":"true","consentVersion":"2"})"));
  EXPECT_EQ(env.fake.requests().last().headers.value("authorization"), QByteArray("Bearer test-id-token"));

  const auto m = runTask(ref("u1/voice-profile/v3/profile.json").getMetadata());
  EXPECT_EQ(m.contentType, QStringLiteral("application/json"));
  EXPECT_EQ(m.customMetadata, (QMap<QString, QString>{{"biometric", "true"}, {"consentVersion", "2"}}));
  // The text has 7 characters, but å takes two bytes in UTF-8, so 8 bytes are stored.
  EXPECT_EQ(m.size, 8);
  EXPECT_EQ(m.generation, stored.generation);
  EXPECT_TRUE(m.updated.isValid());
  EXPECT_EQ(runTask(ref("u1/voice-profile/v3/profile.json").getData()), QByteArray("{\"\xc3\xa5\":1}"));
}

TEST_F(StorageClientTest, UploadsBytesAndFilesUnchanged) {
  QByteArray binary;
  // 31 is odd, so the pattern runs through all 256 byte values before it repeats, zero bytes and
  // line ends included. A text conversion or a cut at a zero byte would show. The length is
  // 3145745 bytes, 17 past 3 MiB.
  for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) binary.append(char(i * 31 % 256));
  QTemporaryDir dir;
  const QString local = dir.filePath("recording_20240305_070809.wav");
  writeFile(local, binary);

  SettableMetadata audio;
  audio.contentType = QStringLiteral("audio/aac");
  audio.customMetadata = {{"targetLanguage", "sv"}};
  runTask(ref("u1/audio/recording_20240305_070809.wav").putFile(local, audio));
  runTask(ref("u1/raw.bin").putData(binary.left(1000)));

  const auto file = env.fake.object(env.bucket(), "u1/audio/recording_20240305_070809.wav");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->data, binary);
  // The name ends in .wav while the metadata says audio/aac: the caller's type wins over the file
  // ending.
  EXPECT_EQ(file->contentType, QStringLiteral("audio/aac"));
  EXPECT_EQ(env.fake.object(env.bucket(), "u1/raw.bin")->data, binary.left(1000));
  EXPECT_EQ(env.fake.object(env.bucket(), "u1/raw.bin")->contentType, QStringLiteral("application/octet-stream"));

  EXPECT_EQ(failureCode([&] { runTask(ref("u1/x.wav").putFile(dir.filePath("absent.wav"))); }), QStringLiteral("unknown"));
}

TEST_F(StorageClientTest, GetDataFailsForObjectsLargerThanTheLimit) {
  env.fake.putObject(env.bucket(), "u1/patients/a.json", QByteArray(65536, 'x'));
  // The limit is inclusive: 65536 bytes pass a limit of 65536 and fail one of 65535.
  EXPECT_EQ(runTask(ref("u1/patients/a.json").getData(65536))->size(), 65536);
  EXPECT_EQ(failureCode([&] { runTask(ref("u1/patients/a.json").getData(65535)); }),
            QStringLiteral("download-size-exceeded"));

  env.fake.putStreamingObject(env.bucket(), "u1/huge.bin", 256LL * 1024 * 1024);
  EXPECT_EQ(failureCode([&] { runTask(ref("u1/huge.bin").getData(), 60000); }), QStringLiteral("download-size-exceeded"));
  spinFor(50);
  // The client has to stop the transfer once it is past the limit, not read all 256 MiB and then
  // fail. The bound of 64 MiB is loose to leave room for data already in buffers.
  EXPECT_LT(env.fake.streamedBytes(), 64LL * 1024 * 1024);
}

TEST_F(StorageClientTest, WriteToFileReplacesTheFileOnlyWhenTheDownloadIsComplete) {
  QTemporaryDir dir;
  // The cache folder does not exist yet, so writeToFile has to make it.
  const QString target = dir.filePath("cache/whisper-corrections.json");
  QByteArray body(200000, 'c');
  env.fake.putObject(env.bucket(), "config/whisper-corrections.json", body, "application/json");

  runTask(ref("config/whisper-corrections.json").writeToFile(target));
  EXPECT_EQ(readFile(target), body);
  EXPECT_FALSE(QFile::exists(target + ".part"));
  // A downloaded object may be patient audio: the copy is the user's only.
  EXPECT_EQ(int(QFile::permissions(target) & 0x0777), 0x0600);

  // A newer version replaces the file; a failed download leaves it as it was.
  env.fake.putObject(env.bucket(), "config/whisper-corrections.json", "v2");
  runTask(ref("config/whisper-corrections.json").writeToFile(target));
  EXPECT_EQ(readFile(target), QByteArray("v2"));

  // Two failures are aimed at the existing target, an absent object and a server error on a
  // present one; v2 must outlive both.
  EXPECT_EQ(failureCode([&] { runTask(ref("config/missing.json").writeToFile(target)); }),
            QStringLiteral("object-not-found"));
  env.fake.failObject(env.bucket(), "config/whisper-corrections.json", 500);
  EXPECT_EQ(failureCode([&] { runTask(ref("config/whisper-corrections.json").writeToFile(target)); }),
            QStringLiteral("unknown"));
  EXPECT_EQ(readFile(target), QByteArray("v2"));
  EXPECT_FALSE(QFile::exists(target + ".part"));

  env.fake.putObject(env.bucket(), "empty.json", QByteArray());
  runTask(ref("empty.json").writeToFile(dir.filePath("empty.json")));
  EXPECT_TRUE(QFile::exists(dir.filePath("empty.json")));
  EXPECT_EQ(readFile(dir.filePath("empty.json")), QByteArray());
  // Qt's permission flags use one hex digit each for user, group and other, so 0x0600 is read and
  // write for the user alone. The mask 0x0777 leaves out the separate owner digit.
  EXPECT_EQ(int(QFile::permissions(dir.filePath("empty.json")) & 0x0777), 0x0600);
}

TEST_F(StorageClientTest, ListAllGivesItemsAndPrefixesOverEveryPage) {
  // The name audio-x begins like audio but is another folder, so a listing that matched on
  // u1/audio without the closing slash would wrongly take it in.
  for (const char* name : {"u1/audio/a.aac", "u1/audio/b.wav", "u1/audio/c.m4a", "u1/audio/old/d.aac",
                           "u1/audio/old/e.aac", "u1/audio/tmp/f.aac", "u1/audio-x/g.aac", "u1/summaries/a.aac.json"})
    env.fake.putObject(env.bucket(), name, "x");
  env.fake.setPageSize(2);
  env.fake.clearRequests();

  const ListResult result = runTask(ref("u1/audio").listAll());
  EXPECT_EQ(paths(result.items), (QStringList{"u1/audio/a.aac", "u1/audio/b.wav", "u1/audio/c.m4a"}));
  EXPECT_EQ(paths(result.prefixes), (QStringList{"u1/audio/old", "u1/audio/tmp"}));
  EXPECT_EQ(result.items.first().name(), QStringLiteral("a.aac"));
  // Three items and two prefixes make five entries, which at two per page take three requests: 2 +
  // 2 + 1.
  EXPECT_EQ(env.requestCount("GET"), 3);

  const ListResult root = runTask(env.client->ref().listAll());
  EXPECT_TRUE(root.items.isEmpty());
  EXPECT_EQ(paths(root.prefixes), (QStringList{"u1"}));
  EXPECT_TRUE(runTask(ref("u2/audio").listAll()).items.isEmpty());
}

TEST_F(StorageClientTest, DeleteRemovesTheObjectAndAMissingOneIsObjectNotFound) {
  env.fake.putObject(env.bucket(), "u1/patients/rec.json", "{}");
  runTask(ref("u1/patients/rec.json").deleteObject());
  EXPECT_FALSE(env.fake.object(env.bucket(), "u1/patients/rec.json"));
  EXPECT_EQ(failureCode([&] { runTask(ref("u1/patients/rec.json").deleteObject()); }), QStringLiteral("object-not-found"));
  EXPECT_EQ(failureCode([&] { runTask(ref("u1/patients/rec.json").getMetadata()); }), QStringLiteral("object-not-found"));
  EXPECT_EQ(failureCode([&] { runTask(ref("u1/patients/rec.json").getData()); }), QStringLiteral("object-not-found"));
}

TEST_F(StorageClientTest, FailureCodesFollowTheStatus) {
  // The object exists in each case, so the code comes from the forced status and not from a failed
  // lookup. Both 500 and 503 fall to the general code unknown.
  const std::pair<int, const char*> cases[] = {
      {401, "unauthenticated"}, {402, "quota-exceeded"}, {403, "unauthorized"}, {404, "object-not-found"}, {500, "unknown"},
      {503, "unknown"},
  };
  for (const auto& [status, code] : cases) {
    const QString name = QStringLiteral("u1/failing-%1.json").arg(status);
    env.fake.putObject(env.bucket(), name, "{}");
    env.fake.failObject(env.bucket(), name, status);
    EXPECT_EQ(failureCode([&] { runTask(ref(name).getMetadata()); }), QString::fromLatin1(code)) << status;
  }
}

TEST_F(StorageClientTest, DownloadUrlServesTheObjectWithItsToken) {
  env.fake.putObject(env.bucket(), "clinics/c1/forms/f 1/qr.png", "PNG", "image/png");
  env.fake.setDownloadTokens(env.bucket(), "clinics/c1/forms/f 1/qr.png", "tok-a,tok-b");
  const QString url = runTask(ref("clinics/c1/forms/f 1/qr.png").getDownloadURL());
  // The whole object path is one URL segment, so its slashes become %2F and its space %20. Of the
  // two tokens the first is used.
  EXPECT_EQ(url, env.fake.origin() + "/v0/b/test-bucket/o/clinics%2Fc1%2Fforms%2Ff%201%2Fqr.png?alt=media&token=tok-a");

  QNetworkAccessManager plain;
  const auto response = runTask(http_exchange::send(plain, QNetworkRequest(QUrl::fromEncoded(url.toUtf8())), "GET", {}));
  EXPECT_EQ(response.bodyBytes, QByteArray("PNG"));

  env.fake.setDownloadTokens(env.bucket(), "clinics/c1/forms/f 1/qr.png", QString());
  EXPECT_EQ(failureCode([&] { runTask(ref("clinics/c1/forms/f 1/qr.png").getDownloadURL()); }),
            QStringLiteral("no-download-url"));
}

TEST_F(StorageClientTest, ReferencesFromPathsAndUrls) {
  const StorageReference r = ref("/u1//audio/a.aac/");
  EXPECT_EQ(r.fullPath(), QStringLiteral("u1/audio/a.aac"));
  EXPECT_EQ(r.name(), QStringLiteral("a.aac"));
  EXPECT_EQ(r.bucket(), env.bucket());
  EXPECT_EQ(r.parent()->fullPath(), QStringLiteral("u1/audio"));
  EXPECT_EQ(r.root().fullPath(), QString());
  // The root has an empty path and no parent, so a caller going upwards must test parent() before
  // using it.
  EXPECT_EQ(r.root().parent(), std::nullopt);
  EXPECT_EQ(ref("u1").child("audio/a.aac"), r);

  struct Case {
    const char* url;
    const char* bucket;
    const char* path;
  };
  // A gs address carries the path as plain text and may name a bucket alone, which gives its root.
  // The http and https forms carry it percent-encoded in one segment, and the query is ignored.
  const Case good[] = {
      {"gs://scans/u1/page 1.jpg", "scans", "u1/page 1.jpg"},
      {"gs://scans", "scans", ""},
      {"https://storage.example/v0/b/bkt/o/u1%2Fpage%201.jpg?alt=media&token=t", "bkt", "u1/page 1.jpg"},
      {"http://127.0.0.1:9199/v0/b/bkt/o/a%2Fb.json", "bkt", "a/b.json"},
  };
  for (const Case& c : good) {
    const StorageReference u = env.client->refFromURL(QString::fromUtf8(c.url));
    EXPECT_EQ(u.bucket(), QString::fromUtf8(c.bucket)) << c.url;
    EXPECT_EQ(u.fullPath(), QString::fromUtf8(c.path)) << c.url;
  }
  // Refused here are a gs address without a bucket, another scheme, a missing object part, an
  // object spread over two segments because its slash is not encoded, a different path layout, and
  // text that is no address.
  for (const char* bad : {"gs://", "ftp://host/v0/b/bkt/o/a", "https://host/v0/b/bkt/o", "https://host/v0/b/bkt/o/a/b",
                          "https://host/other/path", "not a url"}) {
    EXPECT_EQ(failureCode([&] { env.client->refFromURL(QString::fromUtf8(bad)); }), QStringLiteral("invalid-url")) << bad;
  }
}

}  // namespace storage_client_test
