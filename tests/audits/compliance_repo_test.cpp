// The compliance repository against the document-database emulator, the storage fake and the
// loopback analytics gateway (whose claims-* clinics answer only the exact query texts).
#include "audits/compliance_repo.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/time/app_clock.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/storage/storage_miss_cache.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/loopback_http_server.h"
#include "support/mcp_gateway_peer.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace compliance_repo_test {

namespace {

// Owner of the jobs and first part of the storage paths below. The claims tests use other clinic
// names, because the gateway chooses its answer by clinic.
const QString kClinic = QStringLiteral("clinicAnna");
// The fixture installs this as the application clock, so ages and stored attestation times can be
// compared exactly.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// A larger argument means an older time: hoursAgo(48) is 8 March at 12:00 UTC.
QDateTime hoursAgo(int hours) { return kNow.addSecs(-3600LL * hours); }

// Returns a pointer into the report, which must outlive it, or null when no result has the id.
// Callers have to assert on null before they read it.
const ComplianceCheckResult* resultFor(const ComplianceReport& report, const char* id) {
  for (const ComplianceCheckResult& r : report.results())
    if (r.item.id == QLatin1String(id)) return &r;
  return nullptr;
}

}  // namespace

// Checks the two helpers directly, without the emulator or the gateway, since they are static.
TEST(ComplianceClaimsReaders, ToIntIsLenientAndTheSubmissionColumnFollowsItsOrder) {
  using Json = nlohmann::ordered_json;
  // Numbers are cut towards zero (-17.9 gives -17) and clamped to the int range (1e12 gives
  // 2147483647). Text may have blanks around it but must be a whole number, so "17.0" gives 0, as
  // do null, other text and booleans.
  const std::vector<std::pair<Json, int>> ints = {
      {Json(17), 17},  {Json("17"), 17}, {Json("17.0"), 0},   {Json(17.9), 17}, {Json(-17.9), -17},
      {Json(" 8 "), 8}, {Json(), 0},     {Json("x"), 0},      {Json(true), 0},  {Json(1e12), 2147483647},
  };
  for (const auto& [value, expected] : ints) {
    EXPECT_EQ(ComplianceRepoClaims::_toInt(value), expected) << value.dump();
  }

  // The choice follows a fixed preference and not the order of the table's columns: in the first
  // row submitted_at stands last and still wins. Each further row removes the winner to reveal the
  // next one. Names must match exactly, so "submitted" is no match.
  const std::vector<std::pair<QStringList, std::optional<QString>>> columns = {
      {{"created_at", "fk_submitted_at", "submission_date", "submitted_date", "submitted_at"}, "submitted_at"},
      {{"created_at", "fk_submitted_at", "submission_date", "submitted_date"}, "submitted_date"},
      {{"created_at", "fk_submitted_at", "submission_date"}, "submission_date"},
      {{"created_at", "fk_submitted_at"}, "fk_submitted_at"},
      {{"treatment_date", "created_at"}, "created_at"},
      {{"treatment_date", "submitted"}, std::nullopt},
  };
  for (const auto& [names, expected] : columns) {
    EXPECT_EQ(ComplianceRepoClaims::_submissionDateColumn(names), expected) << names.join(u',').toStdString();
  }
}

// One gateway peer serves the whole suite, while the clock, the storage fake, the miss cache and
// the gateway client are set up afresh for each test.
class ComplianceRepoTest : public EmulatorClientFixture {
 protected:
  // A failed start is kept as text rather than reported here, so that SetUp can fail each test
  // with the reason.
  static void SetUpTestSuite() {
    QString whyNot;
    // Ownership leaves the smart pointer here, and TearDownTestSuite deletes the peer.
    peer = McpGatewayPeer::start(&whyNot).release();
    if (!peer) startFailure = new QString(whyNot);
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }

  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base class only returns from its own SetUp, so it has to be checked
    // before going on.
    if (HasFatalFailure()) return;
    if (!peer) { FAIL() << "the gateway peer did not start: " << startFailure->toStdString(); }
    // Must be undone in TearDown, as the override is global and would reach the tests that follow.
    AppClock::setNowForTesting([] { return kNow; });
    StorageMissCache::instance().clear();  // its entries would never run out on the fixed clock
    gateway = std::make_shared<McpBigQueryClient>(McpGatewayPeer::clientOptions(peer->jsonUrl()));
  }
  void TearDown() override {
    AppClock::setNowForTesting({});
    // TearDown also runs after a SetUp that stopped early, when there is no gateway yet.
    if (gateway) gateway->dispose();
    EmulatorClientFixture::TearDown();
  }

  // Builds a repository on the fixture's database and storage. With neither a client nor a factory
  // it gets the shared gateway; with a factory alone the client stays null, so the repository
  // makes and owns one.
  std::unique_ptr<ComplianceRepo> repo(bool tolbek = true, std::shared_ptr<McpBigQueryClient> client = nullptr,
                                       ComplianceRepoFields::ClientFactory makeClient = {}) {
    if (!client && !makeClient) client = gateway;
    ComplianceRepo::Options options;
    // Plain pointers: the fixture keeps the ownership, so the repository must be gone before the
    // fixture is torn down.
    options.database = db.get();
    options.storage = storage.client.get();
    options.makeClient = std::move(makeClient);
    return std::make_unique<ComplianceRepo>(
        std::move(client),
        [tolbek]() -> Task<bool> { co_return tolbek; }, [] { return LocalJobsStats{}; }, ComplianceEngine(),
        std::move(options));
  }

  // Waits for the write to finish, so a read that follows sees it. A plain set replaces the whole
  // document.
  void put(const FsDocumentRef& ref, DocMap data) { runTask(ref.set(std::move(data))); }
  FsDocumentRef attestationDoc(const char* id) { return FsPaths::complianceAttestations(kClinic, *db).doc(QString::fromLatin1(id)); }
  // Stores the link file where the delivery check looks for it: the clinic, then patients, then
  // the recording's name with .json.
  void putLink(const QString& name, const QByteArray& json) {
    storage.fake.putObject(storage.bucket(), kClinic + QStringLiteral("/patients/") + name + QStringLiteral(".json"),
                           json, QStringLiteral("application/json"));
  }
  // A finished backend job of the clinic.
  static DocMap doneJob(const QString& summaryPath, DocValue createdAt, const char* status = "done",
                        const QString& owner = kClinic) {
    // The time is a DocValue so that a test can store text in place of a timestamp.
    return DocMap{{"user_id", owner}, {"status", status}, {"summary_path", summaryPath}, {"created_at", createdAt}};
  }

  static inline McpGatewayPeer* peer = nullptr;
  static inline QString* startFailure = nullptr;
  StorageTestEnv storage;
  std::shared_ptr<McpBigQueryClient> gateway;
};

TEST_F(ComplianceRepoTest, AnAttestationReplacesItsDocumentWholeAndReadsBack) {
  // An older attestation with a note, so that a merging write would leave the note behind and be
  // noticed.
  put(attestationDoc("ps_avvikelser"), DocMap{{"attestedAt", hoursAgo(9000)}, {"note", "Rutin från 2024"}});
  auto compliance = repo();
  const QDateTime until = kNow.addMonths(12);
  runTask(compliance->attest(kClinic, QStringLiteral("ps_avvikelser"), until));

  FsDocumentSnapshot stored = runTask(attestationDoc("ps_avvikelser").get());
  // The comparison of the key lists also fails on any additional field.
  EXPECT_EQ(stored.data().keys(), QStringList({"attestedAt", "validUntil", "updatedAt"})) << "the earlier note is gone";
  EXPECT_EQ(stored.get("attestedAt").toDateTime(), kNow);
  EXPECT_EQ(stored.get("validUntil").toDateTime(), until);
  // The server sets this from its own clock, not from the fixed one, so only its type can be
  // checked.
  EXPECT_TRUE(stored.get("updatedAt").isTimestamp()) << "set by the server";

  runTask(compliance->attest(kClinic, QStringLiteral("ps_avvikelser"), std::nullopt));
  stored = runTask(attestationDoc("ps_avvikelser").get());
  // Without an end date the field is left out altogether, and the earlier validUntil must not
  // survive.
  EXPECT_EQ(stored.data().keys(), QStringList({"attestedAt", "updatedAt"}));

  const QHash<QString, ComplianceAttestation> read = runTask(compliance->fetchAttestations(kClinic));
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read.value("ps_avvikelser"), (ComplianceAttestation{kNow, std::nullopt, std::nullopt}));
}

TEST_F(ComplianceRepoTest, AttestationsReadLenientlyButANoteThatIsNoTextEmptiesTheWholeRead) {
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  // Without a readable attestedAt the date becomes the epoch, so the entry is kept but looks very
  // old.
  put(attestationDoc("a"), DocMap{{"validUntil", kNow}});
  // A date written as ISO text is accepted, while an unreadable validUntil is dropped, which reads
  // as having no end date.
  put(attestationDoc("b"), DocMap{{"attestedAt", "2025-01-02T03:04:05Z"}, {"validUntil", "not a date"}});
  put(attestationDoc("c"), DocMap{{"attestedAt", 42}, {"note", "Signerad av verksamhetschef"}});
  auto compliance = repo();

  const QHash<QString, ComplianceAttestation> read = runTask(compliance->fetchAttestations(kClinic));
  ASSERT_EQ(read.size(), 3);
  EXPECT_EQ(read.value("a"), (ComplianceAttestation{epoch, kNow, std::nullopt}));
  EXPECT_EQ(read.value("b"), (ComplianceAttestation{QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                                    std::nullopt, std::nullopt}));
  EXPECT_EQ(read.value("c"), (ComplianceAttestation{epoch, std::nullopt, QStringLiteral("Signerad av verksamhetschef")}));

  // A single note of the wrong type costs all four entries, including the three that were read
  // just before.
  put(attestationDoc("d"), DocMap{{"attestedAt", kNow}, {"note", 5}});
  EXPECT_TRUE(runTask(compliance->fetchAttestations(kClinic)).isEmpty());
}

// Each job below stands for one rule. The counted recordings are d, a, b, e, f, g, h and c, which
// makes 8.
TEST_F(ComplianceRepoTest, DeliveryCountsEachFinishedRecordingOfTheNewestJobsOnce) {
  const QString dir = kClinic + QStringLiteral("/summaries/");
  FsWriteBatch batch = db->batch();
  const FsCollectionRef jobs = FsPaths::jobs(*db);
  // Collects the jobs in one batch, so they appear together at the commit.
  auto add = [&](const char* id, DocMap data) { batch.set(jobs.doc(QString::fromLatin1(id)), std::move(data)); };
  // Newest first (a text "created_at" sorts before every timestamp).
  add("j00", doneJob(dir + "rec_d.json", kNow.addDays(-8).toString(Qt::ISODate)));  // pending, never overdue
  // The audio extension is removed along with .json, which is how this job finds the receipt
  // stored under rec_a.
  add("j01", doneJob(dir + "rec_a.m4a.json", hoursAgo(1)));                         // receipt
  add("j02", doneJob(dir + "rec_b.json", hoursAgo(2)));                             // link "Uploaded"
  // Only the file name identifies a recording: the other folder and the .wav make no difference,
  // so rec_b is counted once.
  add("j03", doneJob("other/rec_b.wav.json", hoursAgo(3)));                         // the same recording
  // This job and the next two are skipped: one is not finished, one has no .json summary and one
  // has an empty path.
  add("j04", doneJob(dir + "rec_p.json", hoursAgo(4), "processing"));
  add("j05", doneJob(dir + "notes.txt", hoursAgo(5)));
  add("j06", doneJob(QString(), hoursAgo(6)));
  add("j07", doneJob(dir + "rec_e.json", hoursAgo(25)));  // link not yet sent
  add("j08", doneJob(dir + "rec_f.json", hoursAgo(48)));
  add("j09", doneJob(dir + "rec_g.json", hoursAgo(72)));
  add("j10", doneJob(dir + "rec_h.json", hoursAgo(96)));
  // 192 hours is more than 7 days, so this recording is both pending and overdue.
  add("j11", doneJob(dir + "rec_c.json", hoursAgo(8 * 24)));  // overdue
  add("x01", doneJob(dir + "rec_z.json", hoursAgo(1), "done", QStringLiteral("someoneElse")));
  // Queued jobs are not counted but still use up places among the jobs read. With the 12 above
  // they make 25, which pushes both old ones out.
  for (int i = 0; i < 13; ++i) add(qPrintable(QStringLiteral("q%1").arg(i)), doneJob(dir + "q.json", hoursAgo(200 + i), "queued"));
  add("old1", doneJob(dir + "rec_old1.json", hoursAgo(900)));  // 26th and 27th: not read
  add("old2", doneJob(dir + "rec_old2.json", hoursAgo(901)));
  runTask(batch.commit());
  put(FsPaths::journalDelivery(kClinic, "rec_a", *db), DocMap{{"deliveredAt", kNow}});
  putLink("rec_b", R"({"journalSent": "Uploaded"})");
  // A link with another value than "Uploaded" counts like a missing link, so rec_e stays pending.
  putLink("rec_e", R"({"journalSent": "Pending"})");

  auto compliance = repo();
  const std::optional<JournalDeliveryStats> stats = runTask(compliance->fetchJournalDelivery(kClinic));
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->checked, 8);
  // Only rec_b: its link says it was sent, but no receipt exists. rec_a has a receipt and is not
  // counted here.
  EXPECT_EQ(stats->deliveredWithoutReceipt, 1);
  // d, e, f, g, h and c. The overdue one is included in this number.
  EXPECT_EQ(stats->pending, 6);
  EXPECT_EQ(stats->overdue, 1);
  // The names stop at five and follow the newest jobs first, so the sixth, rec_c, is left out
  // although it is the overdue one.
  EXPECT_EQ(stats->sampleNames, QStringList({"rec_d", "rec_e", "rec_f", "rec_g", "rec_h"}));
}

// A receipt or link that cannot be read says nothing about the delivery: no statistics rather
// than a delivered note reported as missing.
TEST_F(ComplianceRepoTest, AFailedReceiptOrLinkReadGivesNoDeliveryStatistics) {
  put(FsPaths::jobs(*db).doc("j1"), doneJob(kClinic + "/summaries/rec_x.json", hoursAgo(1)));
  const QString link = kClinic + QStringLiteral("/patients/rec_x.json");
  auto compliance = repo();
  storage.fake.failObject(storage.bucket(), link, 503);
  EXPECT_FALSE(runTask(compliance->fetchJournalDelivery(kClinic)).has_value()) << "link read failed";

  // Removes the forced error, so the same link is now simply absent and no longer unreadable.
  storage.fake.reset();
  // Missing statistics would become zero pending here and fail the comparison, so value_or hides
  // nothing.
  ASSERT_EQ(runTask(compliance->fetchJournalDelivery(kClinic)).value_or(JournalDeliveryStats{}).pending, 1)
      << "an absent link counts as not sent";

  // Leaves the jobs readable and closes everything else. The list of jobs still arrives, and the
  // refusal hits the receipt.
  runTask(emulator->setRules(QStringLiteral(
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /jobs/{j} { allow read: if true; } } }")));
  EXPECT_FALSE(runTask(compliance->fetchJournalDelivery(kClinic)).has_value()) << "receipt read refused";
}

// Covers failures at different stages. A failed probe or totals query gives no statistics at all,
// while a failed late query (claims-latefails) keeps the 5 claims and the error code and just
// turns latency off, as a missing date column does.
TEST_F(ComplianceRepoTest, ClaimStatisticsFromTheGatewayQueries) {
  struct Case {
    const char* clinic;
    std::optional<ClaimsBqStats> expected;
  };
  const std::vector<Case> cases = {
      {"claims-empty", ClaimsBqStats{0, 0, {}, false, 0}},
      {"claims-full", ClaimsBqStats{17, 3, {"E12 (2 st)", "E7 (1 st)"}, true, 4}},
      {"claims-nodate", ClaimsBqStats{17, 0, {}, false, 0}},
      {"claims-latefails", ClaimsBqStats{5, 1, {"E3 (1 st)"}, false, 0}},
      {"claims-totalsfail", std::nullopt},
      {"failing", std::nullopt},  // the probe fails
  };
  auto compliance = repo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clinic);
    const std::optional<ClaimsBqStats> stats = runTask(compliance->fetchClaimsBqStats(QString::fromLatin1(c.clinic)));
    ASSERT_EQ(stats.has_value(), c.expected.has_value());
    // The assertion above has shown that both sides are empty, so there is nothing left to
    // compare.
    if (!stats) continue;
    EXPECT_EQ(stats->total, c.expected->total);
    EXPECT_EQ(stats->withErrorCode, c.expected->withErrorCode);
    EXPECT_EQ(stats->topErrorCodes, c.expected->topErrorCodes);
    EXPECT_EQ(stats->latencyAvailable, c.expected->latencyAvailable);
    EXPECT_EQ(stats->late, c.expected->late);
  }
}

// Only a map with at least one answer counts as filled in: p000 and p004 qualify, while an empty
// map, a list and plain text do not.
TEST_F(ComplianceRepoTest, PatientsReadAtMost300AndOnlyFilledInAnswersCount) {
  FsWriteBatch batch = db->batch();
  const FsCollectionRef patients = FsPaths::clinicPatients(kClinic, *db);
  auto declaration = [](DocValue answers) { return DocMap{{"healthDeclaration", DocMap{{"answers", std::move(answers)}}}}; };
  batch.set(patients.doc("p000"), declaration(DocMap{{"allergies", "nej"}}));
  batch.set(patients.doc("p001"), declaration(DocMap{}));
  batch.set(patients.doc("p002"), declaration(DocList{DocValue("nej")}));
  batch.set(patients.doc("p003"), DocMap{{"healthDeclaration", "ifylld"}});
  batch.set(patients.doc("p004"), declaration(DocMap{{"medicines", "inga"}, {"smoker", false}}));
  // Brings the total to 302, two above the limit. The zero-padded ids sort in number order, which
  // keeps p000 to p004 among the first 300.
  for (int i = 5; i < 302; ++i) batch.set(patients.doc(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0'))), DocMap{{"fullName", "x"}});
  runTask(batch.commit());

  const std::optional<PatientComplianceStats> stats = runTask(repo()->fetchPatientStats(kClinic));
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->checked, 300);
  EXPECT_EQ(stats->withDeclaration, 2);
}

TEST_F(ComplianceRepoTest, WithoutTolbekNoDeliveryIsReadAndAnEmptyClaimsTableCountsAsAvailable) {
  // A finished job that would be found if the delivery were read in spite of the missing
  // integration.
  put(FsPaths::jobs(*db).doc("j1"), doneJob(kClinic + "/summaries/rec_x.json", hoursAgo(1)));
  auto compliance = repo(false);
  const int before = requests;
  const ComplianceReport report = runTask(compliance->evaluate(QStringLiteral("claims-empty"), std::nullopt));
  // With the integration there would be a third request, for the jobs.
  EXPECT_EQ(requests - before, 2) << "patients and attestations only";
  // No link file was fetched from storage either.
  EXPECT_EQ(storage.requestCount("GET"), 0);
  EXPECT_TRUE(report.bigQueryAvailable());
  const ComplianceCheckResult* latency = resultFor(report, "fk_claim_latency");
  ASSERT_NE(latency, nullptr);
  // The missing submission date is reported before the lack of claims, so an empty table does not
  // give the "Inga FK-ärenden" message.
  EXPECT_EQ(latency->message,
            QStringLiteral("Inskickningsdatum saknas i tillgängliga data — kontrollen kan inte köras automatiskt ännu."));
}

// The four reads start together: with the gateway holding its answer, the three database reads
// are already out. Closing the repository's own client ends the held query, and the evaluation
// still gives a report.
TEST_F(ComplianceRepoTest, EvaluateStartsItsReadsTogetherAndDisposeEndsTheOwnClient) {
  // Accepts the query and gives no answer, which keeps the evaluation open for as long as the test
  // needs.
  LoopbackHttpServer held;
  held.neverAnswer();
  // Only observes the client. The repository owns it, so the pointer may be used while the
  // repository object exists, even after dispose().
  McpBigQueryClient* made = nullptr;
  auto compliance = repo(true, nullptr, [&]() {
    auto client = std::make_unique<McpBigQueryClient>(McpGatewayPeer::clientOptions(held.url(QStringLiteral("/mcp"))));
    made = client.get();
    return client;
  });
  std::optional<ComplianceReport> report;
  // Takes everything as parameters and captures nothing: parameters are copied into the
  // coroutine's own frame, while captures would belong to the lambda object.
  auto run = [](Task<ComplianceReport> task, std::optional<ComplianceReport>* into) -> Task<void> {
    *into = co_await std::move(task);
  };
  const int before = requests;
  run(compliance->evaluate(kClinic, std::nullopt), &report);

  // One held query and three database requests at once: reads made one after another would get
  // stuck behind the query and never reach this state.
  ASSERT_TRUE(spinUntil([&] { return held.requests().size() == 1 && requests - before >= 3; }));
  EXPECT_FALSE(report.has_value());
  // The held query fails at this point, and its error must end up as missing claims figures rather
  // than as a failed evaluation.
  compliance->dispose();
  ASSERT_TRUE(spinUntil([&] { return report.has_value(); }));
  EXPECT_FALSE(report->bigQueryAvailable());
  EXPECT_EQ(report->results().size(), ComplianceEngine().catalogue().size());
  ASSERT_NE(made, nullptr);
  EXPECT_ANY_THROW(runTask(made->runQuery(QStringLiteral("SELECT 1"), kClinic, 1))) << "the own client is closed";
}

// The counterpart of the test above: a client passed in from outside may be shared, so the
// repository must not close it.
TEST_F(ComplianceRepoTest, DisposeLeavesAGivenClientOpen) {
  auto compliance = repo();
  ASSERT_TRUE(runTask(compliance->fetchClaimsBqStats(QStringLiteral("claims-empty"))).has_value());
  compliance->dispose();
  // An answer after dispose() shows that the gateway client still works.
  const McpRows rows = runTask(gateway->runQuery(QStringLiteral("SELECT n FROM t"), QStringLiteral("echo"), 5));
  EXPECT_EQ(rows.size(), 1);
}

// First all four reads fail and the report is still complete; then just the integration test
// throws, and that error reaches the caller.
TEST_F(ComplianceRepoTest, EvaluateFailsOnlyWhenTheTolbekTestFails) {
  // Refuses the database reads, while the clinic name "failing" makes the gateway query fail as
  // well.
  runTask(emulator->setRules(QString::fromLatin1(kDenyAll)));
  ComplianceRepo::Options options;
  options.database = db.get();
  options.storage = storage.client.get();
  ComplianceRepo unreadable(gateway, []() -> Task<bool> { co_return true; }, [] { return LocalJobsStats{}; },
                            ComplianceEngine(), options);
  const ComplianceReport report = runTask(unreadable.evaluate(QStringLiteral("failing"), std::nullopt));
  EXPECT_FALSE(report.bigQueryAvailable());
  EXPECT_EQ(report.results().size(), ComplianceEngine().catalogue().size());

  ComplianceRepo broken(gateway, []() -> Task<bool> {
                          throw std::runtime_error("settings unreadable");
                          // Is not reached, but makes the lambda a coroutine. The exception is
                          // then stored in the task and appears when it is awaited, instead of
                          // leaving the call itself.
                          co_return false;
                        },
                        [] { return LocalJobsStats{}; }, ComplianceEngine(), options);
  EXPECT_THROW(runTask(broken.evaluate(kClinic, std::nullopt)), std::runtime_error);
}

}  // namespace compliance_repo_test
