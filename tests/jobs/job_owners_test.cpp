// On-device jobs belong to the account that recorded them: the real pipeline service over the real
// job store in a temporary folder, with the signed-in account switched by the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "base/time/app_clock.h"
#include "jobs/local_jobs_stats.h"
#include "jobs/local_pipeline_service.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"
#include "support/local_pipeline_harness.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_owners_test {

namespace {

const QString kAnna = QStringLiteral("uidAnna");
const QString kBo = QStringLiteral("uidBo");

LocalRecordingJob doneJob(const QString& id, std::optional<QString> owner) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  j.rawTranscript = QStringLiteral("Transkript ") + id;
  j.patientName = QStringLiteral("Patient ") + id;
  j.patientSsn = QStringLiteral("19790101-1234");
  j.summary = QStringLiteral("Anteckning ") + id;
  j.status = LocalJobStatus::done;
  j.ownerUid = std::move(owner);
  return j;
}

using local_pipeline_harness::visit;

QStringList ids(const QList<LocalRecordingJob>& jobs) {
  QStringList out;
  for (const LocalRecordingJob& j : jobs) out << j.id;
  out.sort();
  return out;
}

}  // namespace

class JobOwnersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (service) {
      EXPECT_TRUE(spinUntil([&] { return !service->busy.value(); }));
      runTask(service->flush());
    }
    service.reset();
  }
  LocalPipelineService& make() {
    service = h.make();
    runTask(service->ensureLoaded());
    return *service;
  }
  std::optional<LocalRecordingJob> stored(const QString& id) const {
    for (const LocalRecordingJob& j : h.stored())
      if (j.id == id) return j;
    return std::nullopt;
  }
  void signIn(std::optional<QString> uid, const QStringList& expectedIds) {
    h.signInAs(uid);
    if (uid) h.account = ActorRepo::Account{*uid, std::nullopt, *uid + QStringLiteral(" namn")};
    else h.account.reset();
    ASSERT_TRUE(spinUntil([&] { return ids(service->jobs.value()) == expectedIds; }))
        << ids(service->jobs.value()).join(QLatin1Char(',')).toStdString();
  }

  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
};

// The list, the counts made from it, and every action on a job follow the signed-in account; the
// other account's jobs stay in the store untouched.
TEST_F(JobOwnersTest, EachAccountSeesCountsAndActsOnItsOwnJobsOnly) {
  LocalRecordingJob annaFailed = doneJob(QStringLiteral("a2"), kAnna);
  annaFailed.status = LocalJobStatus::failed;
  LocalRecordingJob boFailed = doneJob(QStringLiteral("b2"), kBo);
  boFailed.status = LocalJobStatus::failed;
  h.seed({doneJob(QStringLiteral("a1"), kAnna), annaFailed, doneJob(QStringLiteral("b1"), kBo), boFailed});
  h.signedInUid = kAnna;
  h.account = ActorRepo::Account{kAnna, std::nullopt, QStringLiteral("Anna")};
  auto& s = make();
  EXPECT_EQ(ids(s.jobs.value()), QStringList({"a1", "a2"}));
  EXPECT_EQ(localJobsStatsAt(s.jobs.value(), AppClock::now()).failed, 1);

  signIn(kBo, {"b1", "b2"});
  EXPECT_EQ(localJobsStatsAt(s.jobs.value(), AppClock::now()).failed, 1);
  const QList<LocalRecordingJob> before = h.stored();

  // Bo acts on Anna's jobs by their ids: nothing happens.
  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("a1"))));
  EXPECT_FALSE(runTask(s.amendJob(QStringLiteral("a1"), QStringLiteral("Tillägg."))));
  EXPECT_EQ(runTask(s.auditJob(QStringLiteral("a1"))), VisitAuditRunOutcome::busy);
  runTask(s.deleteJob(QStringLiteral("a1")));
  runTask(s.deleteJob(QStringLiteral("a2")));
  runTask(s.markOdontogramSaved(QStringLiteral("a1"), {QStringLiteral("16|caries|M")}));
  runTask(s.process(QStringLiteral("a2")));
  runTask(s.flush());
  EXPECT_EQ(h.stored(), before);
  EXPECT_EQ(h.audits, 0);
  EXPECT_EQ(h.modelCalls(), 0);

  // His own: signed as him, deleted.
  ASSERT_TRUE(runTask(s.signJob(QStringLiteral("b1"))));
  runTask(s.deleteJob(QStringLiteral("b2")));
  EXPECT_EQ(ids(s.jobs.value()), QStringList({"b1"}));
  EXPECT_EQ(stored(QStringLiteral("b1"))->signedByUid, kBo);
  EXPECT_EQ(ids(h.stored()), QStringList({"a1", "a2", "b1"}));

  // Back to Anna: her jobs as they were; nobody signed in: none.
  signIn(kAnna, {"a1", "a2"});
  EXPECT_EQ(*stored(QStringLiteral("a1")), before[0]);
  signIn(std::nullopt, {});
  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("a1"))));
}

// A new visit belongs to the account that recorded it, whoever is signed in when it is stored;
// only the signed-in account's queued visits are processed, and a failure's log line counts only
// those.
TEST_F(JobOwnersTest, NewVisitsBelongToTheirAccountAndOnlyItsQueueIsProcessed) {
  const auto recordedBy = [](const QString& text, const QString& owner) {
    LocalJobFields fields = visit(text);
    fields.ownerUid = owner;
    return fields;
  };
  h.signedInUid = kAnna;
  auto& s = make();
  const LocalRecordingJob anna = runTask(s.enqueue(recordedBy(QStringLiteral("Annas besök"), kAnna)));
  EXPECT_EQ(anna.ownerUid, kAnna);
  signIn(kBo, {});
  // Anna's second visit, stopped after Bo signed in, is hers.
  const LocalRecordingJob annasLater = runTask(s.enqueue(recordedBy(QStringLiteral("Annas andra besök"), kAnna)));
  EXPECT_EQ(stored(annasLater.id)->ownerUid, kAnna);
  EXPECT_TRUE(s.jobs.value().isEmpty());
  const LocalRecordingJob bo = runTask(s.enqueue(recordedBy(QStringLiteral("Bos besök"), kBo)));
  EXPECT_EQ(stored(bo.id)->ownerUid, kBo);
  EXPECT_EQ(stored(anna.id)->ownerUid, kAnna);
  EXPECT_TRUE(s.hasQueued());

  // No model answers: the run fails Bo's job only.
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return !s.busy.value() && stored(bo.id)->status != LocalJobStatus::queued; }));
  EXPECT_EQ(stored(anna.id)->status, LocalJobStatus::queued);
  EXPECT_EQ(stored(annasLater.id)->status, LocalJobStatus::queued);
  for (const QString& prompt : h.runtime->calls().userTexts) EXPECT_FALSE(prompt.contains(QStringLiteral("Anna")));
  EXPECT_FALSE(s.hasQueued());

  QStringList annas{anna.id, annasLater.id};
  annas.sort();
  signIn(kAnna, annas);
  EXPECT_TRUE(s.hasQueued());
}

// Jobs stored before jobs had owners: a signed one goes to its signer, the others to the first
// account signed in; until someone signs in they show as before.
TEST_F(JobOwnersTest, JobsStoredWithoutOwnersGoToTheirSignerElseToTheFirstAccountSignedIn) {
  LocalRecordingJob signedByBo = doneJob(QStringLiteral("s1"), std::nullopt);
  signedByBo.signedAt = signedByBo.createdAt;
  signedByBo.signedByUid = kBo;
  signedByBo.signedByName = QStringLiteral("Bo");
  signedByBo.signedNoteText = signedByBo.summary;
  h.seed({signedByBo, doneJob(QStringLiteral("u1"), std::nullopt), doneJob(QStringLiteral("u2"), std::nullopt)});
  {
    // A store of before: of version 1, its jobs without the member.
    QFile file(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(h.documents.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    bytes.replace(R"("version":2)", R"("version":1)").replace(R"(,"ownerUid":null)", "");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    EXPECT_FALSE(bytes.contains("ownerUid"));
  }
  auto& s = make();
  EXPECT_EQ(ids(s.jobs.value()), QStringList({"s1", "u1", "u2"}));
  EXPECT_EQ(stored(QStringLiteral("u1"))->ownerUid, std::nullopt) << "nothing is claimed while nobody is signed in";

  signIn(kAnna, {"u1", "u2"});
  ASSERT_TRUE(spinUntil([&] { return stored(QStringLiteral("u2"))->ownerUid == kAnna; }));
  EXPECT_EQ(stored(QStringLiteral("u1"))->ownerUid, kAnna);
  EXPECT_EQ(stored(QStringLiteral("s1"))->ownerUid, kBo);
  signIn(kBo, {"s1"});
  EXPECT_EQ(stored(QStringLiteral("u1"))->ownerUid, kAnna) << "claimed once";
}

// A visit being processed while its dentist signs out and another signs in is audited with its
// owner's settings, never the other dentist's: not at all when its owner audits no visit, with its
// owner's checklist when it does, and, when this device keeps none of its owner's settings, not
// until its owner is back (the visit waits in its owner's queue meanwhile).
TEST(JobOwnerSettings, AVisitIsAuditedWithItsOwnersSettingsWhoeverSignsInMeanwhile) {
  const auto settings = [](bool autoAudit, const QString& checklist) {
    VisitAuditConfigData config;
    config.autoAudit = autoAudit;
    config.activeProfileId = checklist;
    config.profiles = {VisitAuditProfile{checklist, QStringLiteral("Lista ") + checklist, VisitAuditProfileSource::custom,
                                         QStringLiteral("- Anamnes")}};
    return QString::fromStdString(config.toJson().dump());
  };
  struct Case {
    const char* what;
    std::optional<QString> annas;  // Anna's settings as this device keeps them
    std::optional<QString> auditedWith;  // the checklist of the audit; none: not audited
    bool waits;  // the visit waits for Anna
  };
  const QList<Case> cases = {
      {"Anna audits no visit, Bo audits every one", settings(false, QStringLiteral("anna")), std::nullopt, false},
      {"both audit every visit, each with a checklist", settings(true, QStringLiteral("anna")), QStringLiteral("anna"),
       false},
      {"Anna's settings are not on this device", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalPipelineHarness h;
    ASSERT_TRUE(h.documents.isValid());
    h.auditPrefs.remove(VisitAuditPreferencesRepo::configKey(QStringLiteral("local")));
    if (c.annas) h.auditPrefs.setString(VisitAuditPreferencesRepo::configKey(kAnna), *c.annas);
    h.auditPrefs.setString(VisitAuditPreferencesRepo::configKey(kBo), settings(true, QStringLiteral("bo")));
    // The audit settings follow the signed-in account, as in the product.
    VisitAuditStore auditStore{VisitAuditStore::Options{
        [&h] { return h.signedInUid; }, &h.auditPrefs,
        std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{[] { return std::optional<QString>(); }, {}, {}, {}}),
        {}}};
    h.signInAs(kAnna);
    LocalPipelineService::Options o = h.options();
    o.auditStore = &auditStore;
    LocalPipelineService s(o);
    runTask(s.ensureLoaded());
    LocalJobFields fields = visit(QStringLiteral("16 karis"));
    fields.ownerUid = kAnna;
    const LocalRecordingJob queued = runTask(s.enqueue(fields));
    h.answer({QStringLiteral("16 karies"), QString(), QStringLiteral("Karies 16.")});
    h.runtime->holdAnswers();
    ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return h.modelCalls() == 1; }));
    h.signInAs(kBo);  // while the note is being written
    ASSERT_TRUE(spinUntil([&] { return s.jobs.value().isEmpty(); }));
    h.runtime->releaseAnswers();
    ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
    runTask(s.flush());
    const auto storedJob = [&]() -> LocalRecordingJob {
      for (const LocalRecordingJob& j : h.stored())
        if (j.id == queued.id) return j;
      return {};
    };
    EXPECT_EQ(storedJob().status, c.waits ? LocalJobStatus::queued : LocalJobStatus::done);
    EXPECT_EQ(storedJob().ownerUid, kAnna);
    ASSERT_EQ(storedJob().auditResult.has_value(), c.auditedWith.has_value());
    if (c.auditedWith) {
      EXPECT_EQ(storedJob().auditResult->profileId, *c.auditedWith);
    }
    EXPECT_EQ(h.audits, c.auditedWith ? 1 : 0) << "Bo's checklist was never used";

    if (c.waits) {
      // Anna is back: her visit is written again and audited as her settings say (her defaults
      // here: every visit, with the built-in checklist).
      h.signInAs(kAnna);
      ASSERT_TRUE(spinUntil([&] { return s.jobs.value().size() == 1; }));
      h.answer({QStringLiteral("16 karies"), QString(), QStringLiteral("Karies 16.")});
      runTask(s.process(queued.id));
      ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
      runTask(s.flush());
      EXPECT_EQ(storedJob().status, LocalJobStatus::done);
      ASSERT_TRUE(storedJob().auditResult);
      EXPECT_EQ(storedJob().auditResult->profileId, QString(kBuiltinFkAuditProfileId));
    }
    runTask(s.awaitPendingWrites());
  }
}

}  // namespace job_owners_test

namespace job_owners_test {

// The first start after an update from a version that kept no list of this computer's accounts,
// over a job store whose owners are damaged, each byte in every way: that start notes the account
// signed in, never an owner it only read. Every visit is listed to its owner or named on Home
// (the store kept for an account not on this computer, or visits that did not read), whichever of
// the two accounts is signed in; none is listed to another account.
TEST(JobOwnersDamageSweep, AtTheFirstStartOfThisVersionADamagedOwnerIsNamedNeverTakenForAnAccount) {
  QByteArray seed;
  {
    LocalPipelineHarness h;
    h.seed({doneJob(QStringLiteral("a1"), kAnna), doneJob(QStringLiteral("b1"), kBo), doneJob(QStringLiteral("a2"), kAnna)});
    seed = damage_sweep::bytesOf(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(h.documents.path()));
  }
  // The owners' bytes, their quotes with them.
  std::vector<qsizetype> places;
  for (const QByteArray& owner : {QByteArray("\"uidAnna\""), QByteArray("\"uidBo\"")})
    for (qsizetype at = seed.indexOf(owner); at >= 0; at = seed.indexOf(owner, at + 1))
      for (qsizetype i = 0; i < owner.size(); ++i) places.push_back(at + i);
  ASSERT_EQ(places.size(), 9u + 9u + 7u);
  int run = 0;
  for (const qsizetype at : places) {
    for (const damage_sweep::Kind kind : {damage_sweep::Kind::letter, damage_sweep::Kind::quote, damage_sweep::Kind::nul,
                                          damage_sweep::Kind::deleted}) {
      damage_sweep::Damaged damaged;
      damaged.edits = {damage_sweep::Edit{at, kind}};
      damaged.bytes = damage_sweep::applied(seed, damaged.edits);
      SCOPED_TRACE(damaged.what());
      LocalPipelineHarness h;
      damage_sweep::lay(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(h.documents.path()), damaged.bytes);
      h.signInAs(kAnna);
      std::unique_ptr<LocalPipelineService> service = h.make();
      runTask(service->ensureLoaded());
      const QStringList anna = ids(service->jobs.value());
      const bool namedForAnna = !service->keptForNoAccount.value().isEmpty() || service->unreadableJobs.value().has_value();
      h.signInAs(kBo);
      ASSERT_TRUE(spinUntil([&] { return !ids(service->jobs.value()).contains(QStringLiteral("a1")) &&
                                         !ids(service->jobs.value()).contains(QStringLiteral("a2")); }));
      QCoreApplication::processEvents();
      const QStringList bo = ids(service->jobs.value());
      const bool named = !service->keptForNoAccount.value().isEmpty() || service->unreadableJobs.value().has_value();
      for (const QString& id : anna) EXPECT_TRUE(id == QStringLiteral("a1") || id == QStringLiteral("a2")) << id.toStdString();
      for (const QString& id : bo) EXPECT_EQ(id, QStringLiteral("b1"));
      // Once both signed in here, only an owner that is neither is named, to each of them.
      if (named) {
        EXPECT_TRUE(namedForAnna);
      }
      for (const QString& id : {QStringLiteral("a1"), QStringLiteral("a2")})
        EXPECT_TRUE(anna.contains(id) || named) << id.toStdString() << " neither Anna's nor named";
      EXPECT_TRUE(bo.contains(QStringLiteral("b1")) || named) << "b1 neither Bo's nor named";
      runTask(service->flush());
      ++run;
    }
  }
  EXPECT_EQ(run, 100);
}

}  // namespace job_owners_test
