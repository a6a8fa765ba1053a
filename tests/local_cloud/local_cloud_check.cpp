// The client side of the check of scripts/run (scripts/lib/run_check.sh): against the local cloud
// that a real `scripts/run` started, with the demo account it printed, the app's own clients sign
// in, write a document that the database emulator then holds, and register a clinic, ask to join
// it and review the request through the development functions. The app's repositories find the
// demo clinic the run seeded, and the stand-ins of the scan upload, the analytics cache and the
// analytics gateway answer from it. Not part of ctest: it needs the
// running local cloud and the printed credentials (DIZODU_DEMO_EMAIL, DIZODU_DEMO_PASSWORD).
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QUuid>
#include <algorithm>

#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/functions/functions_rest.h"
#include "analytics/analytics_repo.h"
#include "base/text/recording_name.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "recordings/recordings_repo.h"
#include "scans/scanned_document.h"
#include "scans/scans_repo.h"
#include "schedule/bookings_repo.h"
#include "schedule/patients_repo.h"
#include "support/fake_signed_in_user.h"
#include "support/async_test.h"
#include "support/identity_harness.h"

namespace local_cloud_check {

Task<QByteArray> giveJpeg(QByteArray bytes) { co_return bytes; }

QString requiredVariable(const char* name) {
  const QString value = qEnvironmentVariable(name);
  if (value.isEmpty()) {
    throw std::runtime_error(std::string(name) +
                             " is not set: run this check through scripts/lib/run_check.sh, which starts scripts/run");
  }
  return value;
}

class LocalCloudCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    try {
      demoEmail = requiredVariable("DIZODU_DEMO_EMAIL");
      demoPassword = requiredVariable("DIZODU_DEMO_PASSWORD");
      for (const char* name : {CloudEndpoints::kAuthEmulatorVariable, CloudEndpoints::kFirestoreEmulatorVariable,
                               CloudEndpoints::kFunctionsEmulatorVariable, CloudEndpoints::kStorageEmulatorVariable})
        requiredVariable(name);
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    // CloudAuth over an identity client with an in-memory credential store: the check leaves the
    // machine's credential store alone. Every other client is the app's process-wide one.
    harness = std::make_unique<IdentityHarness>(qEnvironmentVariable(CloudEndpoints::kAuthEmulatorVariable));
  }
  void TearDown() override {
    if (harness) runTask(CloudAuth::signOut());
  }

  void signIn(const QString& email, const QString& password) {
    runTask(CloudAuth::signInWithEmailPassword(email, password));
    ASSERT_TRUE(CloudAuth::currentUser());
  }

  DocMap userDocument(const QString& uid) {
    return runTask(FsDatabase::instance().collection("users").doc(uid).get()).data();
  }

  // The code of a callable's failure; "(no failure)" when it succeeded. The refusals answered with
  // 401 and 403 reach the caller as the authenticated client's rejection, as in the product.
  QString callFailure(const QString& name, const QVariantMap& payload) {
    try {
      runTask(FunctionsRest::instance().call(name, payload));
    } catch (const FunctionsRestException& e) {
      return e.code();
    } catch (const AuthRejectedException& e) {
      return QStringLiteral("rejected %1").arg(e.statusCode());
    }
    return QStringLiteral("(no failure)");
  }

  QString demoEmail;
  QString demoPassword;
  std::unique_ptr<IdentityHarness> harness;
};

TEST_F(LocalCloudCheck, DemoAccountSignsInAndItsWritesReachTheDatabaseEmulator) {
  signIn(demoEmail, demoPassword);
  EXPECT_EQ(CloudAuth::currentUser()->email, demoEmail);

  const QString marker = QUuid::createUuid().toString(QUuid::Id128);
  const FsDocumentRef doc = FsDatabase::instance().collection("runChecks").doc(marker);
  runTask(doc.set(DocMap{{"by", CloudAuth::currentUser()->uid}, {"at", FsFieldValue::serverTimestamp()}}));

  // Read back from the emulator directly, as its administrator, past the app's clients.
  QNetworkAccessManager network;
  const QUrl url(QStringLiteral("http://%1/v1/projects/%2/databases/(default)/documents/runChecks/%3")
                     .arg(qEnvironmentVariable(CloudEndpoints::kFirestoreEmulatorVariable),
                          CloudProjectOptions::fromBuild().projectId, marker));
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", "Bearer owner");
  const HttpResponse response = runTask(http_exchange::send(network, request, "GET", {}, std::chrono::seconds(20)));
  ASSERT_EQ(response.statusCode, 200) << response.bodyBytes.toStdString();
  EXPECT_TRUE(response.bodyBytes.contains(CloudAuth::currentUser()->uid.toUtf8()));
  EXPECT_TRUE(response.bodyBytes.contains("\"timestampValue\""));
}

TEST_F(LocalCloudCheck, AClinicIsRegisteredJoinedAndReviewedThroughTheDevelopmentFunctions) {
  // Nobody signed in: every callable refuses ("unauthenticated", status 401).
  for (const char* name : {"searchOrganizations", "registerClinicOrganization", "requestOrganizationAccess",
                           "reviewOrganizationAccessRequest"}) {
    EXPECT_EQ(callFailure(name, {{"query", "Demo"}}), "rejected 401") << name;
  }

  // The demo account registers a clinic and becomes its administrator.
  signIn(demoEmail, demoPassword);
  const QString adminUid = CloudAuth::currentUser()->uid;
  const QVariantMap clinic{{"clinicName", " Demo Dental "}, {"organizationalId", "556677-8899"}, {"dentistCount", 2},
                           {"address", "Storgatan 1"},      {"postalCode", "111 22"},           {"city", "Stockholm"}};
  EXPECT_EQ(callFailure("registerClinicOrganization", clinic), "(no failure)");
  const DocMap admin = userDocument(adminUid);
  EXPECT_EQ(admin.value("organizationId").toString(), "5566778899");
  EXPECT_EQ(admin.value("organizationRole").toString(), "admin");
  EXPECT_EQ(admin.value("organizationStatus").toString(), "approved");
  const DocMap organization = admin.value("organization").toMap();
  EXPECT_EQ(organization.value("id").toString(), "5566778899");
  EXPECT_EQ(organization.value("name").toString(), "Demo Dental");
  EXPECT_EQ(organization.value("role").toString(), "admin");

  // Refusals: a number taken, a malformed number, an administrator registering a second clinic.
  EXPECT_EQ(callFailure("registerClinicOrganization", clinic), "already-exists");
  QVariantMap shortNumber = clinic;
  shortNumber["organizationalId"] = "5566-7788";
  EXPECT_EQ(callFailure("registerClinicOrganization", shortNumber), "invalid-argument");
  QVariantMap second = clinic;
  second["organizationalId"] = "1122334455";
  EXPECT_EQ(callFailure("registerClinicOrganization", second), "failed-precondition");
  runTask(CloudAuth::signOut());

  // A second user finds the clinic by name and by number, and asks to join.
  const QString tenantEmail = IdentityHarness::uniqueEmail();
  const QString tenantUid = harness->createVerifiedUser(tenantEmail, "pw-123456");
  signIn(tenantEmail, "pw-123456");
  for (const char* query : {"demo", "556677"}) {
    const QVariantList hits = runTask(FunctionsRest::instance().call("searchOrganizations", {{"query", query}}))
                                  .value("organizations")
                                  .toList();
    ASSERT_EQ(hits.size(), 1) << query;
    EXPECT_EQ(hits[0].toMap().value("id").toString(), "5566778899");
    EXPECT_EQ(hits[0].toMap().value("name").toString(), "Demo Dental");
    EXPECT_EQ(hits[0].toMap().value("city").toString(), "Stockholm");
  }
  EXPECT_EQ(callFailure("requestOrganizationAccess", {{"organizationId", QString("../users/" + adminUid)}}), "not-found");
  EXPECT_EQ(callFailure("requestOrganizationAccess", {{"organizationId", "5566778899"}}), "(no failure)");
  EXPECT_EQ(userDocument(tenantUid).value("organizationStatus").toString(), "pending");
  // Only the clinic's administrator reviews ("permission-denied", status 403).
  EXPECT_EQ(callFailure("reviewOrganizationAccessRequest",
                        {{"organizationId", "5566778899"}, {"tenantUid", tenantUid}, {"decision", "approved"}}),
            "rejected 403");
  runTask(CloudAuth::signOut());

  // The administrator sees the pending request and approves it.
  signIn(demoEmail, demoPassword);
  const DocMap request = userDocument(adminUid).value("organizationJoinRequests").toMap().value(tenantUid).toMap();
  EXPECT_EQ(request.value("status").toString(), "pending");
  EXPECT_EQ(request.value("email").toString(), tenantEmail);
  EXPECT_TRUE(request.value("requestedAt").isTimestamp());
  const QVariantMap approve{{"organizationId", "5566778899"}, {"tenantUid", tenantUid}, {"decision", "approved"}};
  EXPECT_EQ(callFailure("reviewOrganizationAccessRequest", approve), "(no failure)");
  const DocMap tenant = userDocument(tenantUid);
  EXPECT_EQ(tenant.value("organizationId").toString(), "5566778899");
  EXPECT_EQ(tenant.value("organizationStatus").toString(), "approved");
  EXPECT_EQ(tenant.value("organization").toMap().value("status").toString(), "approved");
  EXPECT_EQ(userDocument(adminUid).value("organizationJoinRequests").toMap().value(tenantUid).toMap().value("status").toString(),
            "approved");
  // A request is reviewed once.
  EXPECT_EQ(callFailure("reviewOrganizationAccessRequest", approve), "not-found");
}

TEST_F(LocalCloudCheck, TheSeededDemoClinicIsFoundThroughTheAppsRepositories) {
  signIn(demoEmail, demoPassword);
  const QString uid = CloudAuth::currentUser()->uid;

  // Patients, with their health-declaration answers.
  PatientsRepo patients;
  const QList<PatientKv> register_ = runTask(patients.fetchClinicPatients());
  QStringList names;
  for (const PatientKv& p : register_) names << p.displayName;
  EXPECT_EQ(names, (QStringList{"Anna Lindqvist", "Erik Johansson", "Omar Haddad", "Sara Nilsson"}));
  const PatientKv anna = register_.first();
  EXPECT_EQ(anna.personalId, "19850312-2389");
  EXPECT_EQ(anna.answers.value("allergies").toString(), "Penicillin");

  // Bookings today and in the week ahead.
  BookingsRepo bookings;
  const QDateTime today = QDateTime(QDate::currentDate(), QTime(0, 0));
  StreamRecorder<QList<Booking>> day, week;
  day.listen(bookings.watchDay(QDateTime::currentDateTime()));
  week.listen(bookings.watchRange(today, today.addDays(7)));
  ASSERT_TRUE(spinUntil([&] { return !day.values.empty() && !week.values.empty(); }));
  ASSERT_EQ(day.last().size(), 3);
  EXPECT_EQ(Booking::sortedByStart(day.last()).first().patientName, "Anna Lindqvist");
  EXPECT_EQ(week.last().size(), 6);

  // The cloud recording: in the library with transcript, summary and patient; its texts; on the
  // patient's page; and the findings it put on Anna's chart.
  RecordingsRepo recordings;
  const RecordingLibraryCloudSnapshot library = runTask(recordings.fetchLibraryCloudSnapshot(uid));
  ASSERT_EQ(library.audioNames.size(), 1);
  const QString base = RecordingName::parse(library.audioNames.first());
  EXPECT_TRUE(base.startsWith("recording_"));
  EXPECT_TRUE(library.flags.transcripts.contains(base));
  EXPECT_TRUE(library.flags.summaries.contains(base));
  EXPECT_EQ(library.patients.value(base), (RecordingLibraryPatientMeta{"Anna Lindqvist", "19850312-2389"}));
  const QString audioName = library.audioNames.first();
  const RecordingDetailTexts texts =
      runTask(recordings.fetchDetailTexts(audioName, RecordingsRepo::kDetailMaxBytes, uid));
  ASSERT_TRUE(texts.transcript && texts.summary);
  EXPECT_TRUE(texts.transcript->contains("karies"));
  EXPECT_TRUE(texts.summary->startsWith("Undersökning av Anna Lindqvist"));
  const PatientRecordingsPage page = runTask(recordings.loadForPatientPage(std::nullopt, anna));
  ASSERT_EQ(page.recordings.size(), 1);
  EXPECT_EQ(page.recordings[0].audioFileName, audioName);
  EXPECT_TRUE(page.recordings[0].hasAudio && page.recordings[0].hasTranscript && page.recordings[0].hasSummary);
  const QList<Finding> findings = runTask(patients.fetchOdontogramFindingsForRecording(uid, anna.personalId, base));
  QList<int> teeth;
  for (const Finding& f : findings) teeth << f.fdi;
  std::sort(teeth.begin(), teeth.end());
  EXPECT_EQ(teeth, (QList<int>{26, 36}));

  // The analytics cache counts the same patients.
  AnalyticsRepo analytics;
  runTask(analytics.refreshClinicDashboard(uid));
  StreamRecorder<AnalyticsDashboardData> dashboard;
  dashboard.listen(analytics.watchClinicDashboard(uid));
  ASSERT_TRUE(spinUntil([&] { return !dashboard.values.empty() && dashboard.last().overview(); }));
  EXPECT_EQ(dashboard.last().overview()->activePatients, register_.size());

  // The analytics gateway answers from the same data; the demo clinic has sent no claims.
  McpBigQueryClient gateway;
  const McpRows counted = runTask(gateway.runQuery("SELECT COUNT(*) AS n FROM patients", uid, 10));
  ASSERT_EQ(counted.size(), 1);
  EXPECT_EQ(counted[0].value("n", -1), register_.size());
  EXPECT_TRUE(runTask(gateway.runQuery("SELECT * FROM claims_latest LIMIT 1", uid, 1)).isEmpty());
  EXPECT_EQ(runTask(gateway.runQuery("SELECT * FROM bookings", uid, 50)).size(), 10);
}

TEST_F(LocalCloudCheck, AScanIsUploadedAndItsTextResultArrives) {
  signIn(demoEmail, demoPassword);
  ScansRepo scans;
  const QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a46494600") + QByteArray(64, '\0') + QByteArray::fromHex("ffd9");
  const std::optional<QString> gsUri = runTask(scans.uploadCapturedJpegForCurrentUser([jpeg] { return giveJpeg(jpeg); }));
  ASSERT_TRUE(gsUri);
  EXPECT_TRUE(gsUri->startsWith("gs://"));
  const ScannedDocumentRef document = runTask(scans.waitForOcrForFile(*gsUri));
  EXPECT_EQ(document->gsUri(), *gsUri);
  EXPECT_TRUE(document->hasText());
}

}  // namespace local_cloud_check
