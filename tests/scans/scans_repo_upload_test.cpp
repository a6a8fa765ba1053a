// One picture's upload: the signed-upload request to a loopback service, the PUT to the URL it
// names, and the pending scan in the document-database emulator.
#include <gtest/gtest.h>

#include "base/time/app_clock.h"
#include "cloud/firestore/fs_paths.h"
#include "scans/scans_repo.h"
#include "support/emulator_client_fixture.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scans_repo_upload_test {

namespace {

// Runs whole uploads through uploadCapturedJpegForCurrentUser against two loopback servers and the
// database emulator. The service answers the POST with a URL on the target, the target receives
// the PUT, and the pending scan is then read back from the database. Scripted answers have to be
// queued before the upload that consumes them. The failure and signed-out tests count requests and
// documents to show that a stopped upload reaches no later step.
class ScansRepoUpload : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with a half-built fixture.
    if (HasFatalFailure()) return;
    // The clock stands still, which fixes the first document id and makes a second upload in one
    // test meet the same time.
    AppClock::setPreciseNowForTesting([] {
      return PreciseDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9, 123), Qt::LocalTime));
    });
  }
  void TearDown() override {
    AppClock::setPreciseNowForTesting({});
    EmulatorClientFixture::TearDown();
  }

  std::unique_ptr<ScansRepo> repo(std::optional<QString> uid = QStringLiteral("u1")) {
    ScansRepo::Options options;
    // The target is a plain http loopback server, and its URL would be refused without this.
    options.allowLoopbackHttpUploads = true;
    options.http = http.get();
    options.db = db.get();
    options.currentUid = [uid] { return uid; };
    options.signedUploadServiceUrl = service.url(QStringLiteral("/"));
    // Each call builds a new repository, but all of them draw on the fixture's ids. With a
    // generator of its own, the second upload would get the first one's id again.
    options.ids = &ids;
    return std::make_unique<ScansRepo>(std::move(options));
  }

  // The service names an upload URL on the PUT target.
  void serviceGrants() {
    service.enqueue(ScriptedResponse::json(
        200, QStringLiteral(R"({"uploadUrl":"%1","gsUri":"gs://bucket/users/u1/scans/a.jpg"})")
                 .arg(target.url(QStringLiteral("/put?sig=1")).toString())
                 .toUtf8()));
  }

  // A source that yields six bytes: the escape \xD8 ends at the j, which is no hex digit. The
  // optional counter shows whether the picture was asked for at all.
  static ScansRepo::JpegSource bytes(int* calls = nullptr) {
    return [calls]() -> Task<QByteArray> {
      if (calls != nullptr) ++*calls;
      co_return QByteArray("\xFF\xD8jpeg");
    };
  }

  DocMap pendingScan(const QString& id) {
    const FsDocumentSnapshot snap = runTask(FsPaths::scans(QStringLiteral("u1"), *db).doc(id).get());
    return snap.data();
  }

  LoopbackHttpServer service;
  LoopbackHttpServer target;
  PendingScanIds ids;
};

}  // namespace

TEST_F(ScansRepoUpload, StoresThePictureAndRecordsAPendingScan) {
  serviceGrants();
  // 201 here and 200 for the second upload both count as stored, unlike the 204 in the failure
  // test.
  target.enqueue(ScriptedResponse{201, {}});
  const std::optional<QString> gsUri = runTask(repo()->uploadCapturedJpegForCurrentUser(bytes()));
  EXPECT_EQ(gsUri, QStringLiteral("gs://bucket/users/u1/scans/a.jpg"));

  ASSERT_EQ(service.requests().size(), 1);
  EXPECT_EQ(service.requests()[0].method, "POST");
  EXPECT_EQ(service.requests()[0].body, R"({"contentType":"image/jpeg","ext":"jpg"})");
  ASSERT_EQ(target.requests().size(), 1);
  const RecordedRequest& put = target.requests()[0];
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.target, "/put?sig=1");
  EXPECT_EQ(put.body, QByteArray("\xFF\xD8jpeg"));
  EXPECT_EQ(put.header("Content-Type"), "image/jpeg");
  EXPECT_EQ(put.header("x-goog-meta-uploadedBy"), "u1");
  EXPECT_EQ(put.header("x-goog-meta-source"), "camera");
  // The PUT goes to an address named by the service's answer, so the client's own credentials must
  // not travel with it.
  EXPECT_FALSE(put.hasHeader("Authorization"));
  EXPECT_FALSE(put.hasHeader("X-Firebase-AppCheck"));

  const DocMap pending = pendingScan(QStringLiteral("2025-03-07T14:05:09.123"));
  EXPECT_EQ(pending.value("file"), DocValue("gs://bucket/users/u1/scans/a.jpg"));
  EXPECT_EQ(pending.value("ocrStatus"), DocValue("pending"));
  EXPECT_TRUE(pending.value("uploadedAt").isTimestamp());

  // A second upload in the same clock tick gets a document of its own.
  serviceGrants();
  target.enqueue(ScriptedResponse{200, {}});
  runTask(repo()->uploadCapturedJpegForCurrentUser(bytes()));
  EXPECT_FALSE(pendingScan(QStringLiteral("2025-03-07T14:05:09.123001")).isEmpty());
  // The first document is looked up again to show that the second upload did not take its place.
  EXPECT_FALSE(pendingScan(QStringLiteral("2025-03-07T14:05:09.123")).isEmpty());
}

TEST_F(ScansRepoUpload, FailuresStopBeforeTheNextStep) {
  struct Case {
    const char* name;
    ScriptedResponse serviceAnswer;
    // Left out in the rows that must end before the PUT.
    std::optional<ScriptedResponse> putAnswer;
    QString error;  // empty: only the kind is checked
  };
  const QByteArray grant = QStringLiteral(R"({"uploadUrl":"%1","gsUri":"gs://b/x.jpg"})")
                               .arg(target.url(QStringLiteral("/put")).toString())
                               .toUtf8();
  // The third row shows that allowing loopback does not open http to other hosts. In the last, 204
  // is a success in HTTP terms but still fails the upload, and the message ends in a space because
  // the body after the status is empty.
  const Case cases[] = {
      {"the service fails", ScriptedResponse::json(500, "boom"), std::nullopt,
       "Exception: getSignedUploadUrl failed: 500 boom"},
      {"no gsUri text", ScriptedResponse::json(200, R"({"uploadUrl":"http://127.0.0.1:1/x","gsUri":3})"), std::nullopt, ""},
      {"a URL that is not https", ScriptedResponse::json(200, R"({"uploadUrl":"http://storage.example/x","gsUri":"gs://b/x"})"),
       std::nullopt, ""},
      {"the PUT is not stored", ScriptedResponse::json(200, grant), ScriptedResponse{204, {}},
       "Exception: Signed PUT failed: 204 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target keeps its requests from row to row, so only the difference belongs to this one.
    const qsizetype putsBefore = target.requests().size();
    service.enqueue(c.serviceAnswer);
    if (c.putAnswer) target.enqueue(*c.putAnswer);
    try {
      runTask(repo()->uploadCapturedJpegForCurrentUser(bytes()));
      ADD_FAILURE() << "no failure";
    } catch (const AppException& e) {
      // Rows without a text still need an AppException; any other type would escape the handler
      // and fail the test.
      if (!c.error.isEmpty()) {
        EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
      }
    }
    EXPECT_EQ(target.requests().size() - putsBefore, c.putAnswer ? 1 : 0);
  }
  // After all four rows the collection is still empty, so no failed upload left a pending scan
  // behind.
  EXPECT_TRUE(runTask(FsPaths::scans(QStringLiteral("u1"), *db).get()).isEmpty());
}

TEST_F(ScansRepoUpload, SignedOutSendsNothing) {
  int sourceCalls = 0;
  // Being signed out is answered with an empty result, not an exception, and before the source is
  // called.
  EXPECT_EQ(runTask(repo(std::nullopt)->uploadCapturedJpegForCurrentUser(bytes(&sourceCalls))), std::nullopt);
  EXPECT_EQ(sourceCalls, 0);
  EXPECT_TRUE(service.requests().isEmpty());
  EXPECT_TRUE(target.requests().isEmpty());
}

}  // namespace scans_repo_upload_test
