// The on-device pipeline service with the real job store in a temporary folder, the scripted model
// runtime and a fake clock for the time of day and the 45 s interrupt limit.
#include "jobs/local_pipeline_service.h"

#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPromise>

#include "base/time/app_clock.h"
#include "cloud/firestore/fs_paths.h"
#include "platform/native_language_model_runtime.h"
#include "recording/recording_state.h"
#include "support/async_test.h"
#include "support/firestore_emulator.h"
#include "support/local_pipeline_harness.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_pipeline_service_test {

using namespace std::chrono_literals;

namespace {

// The slot a launched task leaves its result in. The value is optional, so it is empty until the
// task ends and T needs no default constructor.
template <typename T>
struct Pending {
  bool done = false;
  std::optional<T> value;
};
template <typename T>
Task<void> runInto(Task<T> task, std::shared_ptr<Pending<T>> out) {
  // The value is stored before the flag is raised, so a test that sees `done` may read the value.
  // If the task throws, neither line takes effect and a wait on `done` runs out.
  out->value.emplace(co_await std::move(task));
  out->done = true;
}
template <typename T>
std::shared_ptr<Pending<T>> launch(Task<T> task) {
  // Starts a task without waiting for it, for tests that must act while it is still pending. The
  // coroutine and the caller share the slot, so it outlives whichever of them ends first.
  auto out = std::make_shared<Pending<T>>();
  detach(runInto(std::move(task), out), "test");
  return out;
}
// An empty result for tasks that return nothing: `Pending<void>` would need `std::optional<void>`,
// which is not allowed. `asDone` wraps such a task so that `launch` can take it.
struct Done {};
Task<Done> asDone(Task<void> task) {
  co_await std::move(task);
  co_return Done{};
}

using local_pipeline_harness::visit;

// The sentence is the same in each mark made here, so two marks differ only by the arguments. A
// start and end of -1 make a mark without a place in the text.
TranscriptMark mark(int fdi, FindingType type, int start, int end) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.sentence = QStringLiteral("fynd");
  m.start = start;
  m.end = end;
  return m;
}

class LocalPipelineServiceTest : public ::testing::Test {
 protected:
  // The clock is computed anew at each reading as `base` plus `nowMs`, so a test moves the time by
  // assigning `nowMs`. The lambda holds `this`, which is why TearDown has to take the clock away
  // again.
  void SetUp() override {
    ASSERT_TRUE(h.documents.isValid());
    AppClock::setNowForTesting([this] { return base.addMSecs(nowMs); });
  }
  // The order matters. The recording flag is shared by the whole process and must not leak into
  // the next test. Held answers are released first, as a drain stuck in a model call would stay
  // busy until the wait ran out. The store is then flushed before the service goes, and the clock
  // is restored last because the service may read it until then.
  void TearDown() override {
    RecordingState::setRecording(false);
    h.runtime->releaseAnswers();
    if (service) {
      EXPECT_TRUE(spinUntil([&] { return !service->busy.value(); }));
      awaitStoreSettled();
    }
    service.reset();
    AppClock::setNowForTesting({});
  }

  // The store is rewritten behind the service: waits until every rewrite has landed.
  void awaitStoreSettled() { runTask(service->flush()); }

  // Builds the service on the harness and loads the stored jobs before returning. The new service
  // is created before the assignment drops the old one, so a test that restarts it on the same
  // folder resets the old one first.
  LocalPipelineService& make() {
    service = h.make();
    runTask(service->ensureLoaded());
    return *service;
  }
  // Gives a copy of the job as the service publishes it at this moment. A copy kept in a variable
  // does not follow later changes, so the waits call this again on each round.
  std::optional<LocalRecordingJob> job(const QString& id) const {
    for (const LocalRecordingJob& j : service->jobs.value())
      if (j.id == id) return j;
    return std::nullopt;
  }
  // A job that is not in the list reads as failed, so a wait for done or queued does not accept a
  // missing job and does not dereference an empty optional.
  LocalJobStatus status(const QString& id) const { return job(id) ? job(id)->status : LocalJobStatus::failed; }
  // Looks the job up in what the store holds, not in the service's list. The store can lag behind
  // the list, hence the many waits around this call.
  std::optional<LocalRecordingJob> storedJob(const QString& id) const {
    for (const LocalRecordingJob& j : h.stored())
      if (j.id == id) return j;
    return std::nullopt;
  }
  // The index of the first prompt that contains the text, or -1. Prompts are kept in call order,
  // so comparing two indexes tells which job reached the model first.
  int promptWith(const QString& text) const {
    const QStringList& prompts = h.runtime->calls().userTexts;
    for (int i = 0; i < prompts.size(); ++i)
      if (prompts[i].contains(text)) return i;
    return -1;
  }
  // A job in the store as a finished run leaves it.
  static LocalRecordingJob doneJob(const QString& id, const QString& summary) {
    // Created at 08:00, an hour before the fake clock starts, so a seeded job is older than one a
    // test queues.
    LocalRecordingJob j;
    j.id = id;
    j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
    j.rawTranscript = QStringLiteral("16 karies.");
    j.summary = summary;
    j.status = LocalJobStatus::done;
    return j;
  }

  // Declared before the service and therefore destroyed after it: the service works with the
  // engine, runtime and folder that the harness owns.
  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
  QDateTime base = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
  qint64 nowMs = 0;
};

// Pins the limit from both sides: 600 s and exactly 900 s ahead hold the run back, 1200 s does
// not. A booking 60 s in the past is also less than 900 s away, yet it must not hold the run back.
TEST_F(LocalPipelineServiceTest, TheNextBookingDecidesWhetherTheNoteIsWrittenNow) {
  struct Case {
    const char* why;
    qint64 bookingInSec;
    bool started;
  };
  for (const Case c : {Case{"10 minutes ahead", 600, false}, Case{"exactly 900 s ahead", 900, false},
                       Case{"20 minutes ahead", 1200, true}, Case{"already begun", -60, true}}) {
    SCOPED_TRACE(c.why);
    auto& s = make();
    // A run takes three answers in this order: the corrected transcript, a second one that may be
    // empty, and the note. The checks below find the first in `correctedTranscript` and the third
    // in `summary`.
    h.answer({QStringLiteral("16 karies."), QString(), QStringLiteral("Karies 16.")});
    const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis."))));
    EXPECT_EQ(s.maybeStartAfterRecording(AppClock::now().addSecs(c.bookingInSec)), c.started);
    if (c.started) {
      ASSERT_TRUE(spinUntil([&] { return status(queued.id) == LocalJobStatus::done; }));
      ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
      EXPECT_EQ(job(queued.id)->summary, QStringLiteral("Karies 16."));
      EXPECT_EQ(job(queued.id)->correctedTranscript, QStringLiteral("16 karies."));
      EXPECT_EQ(h.engine.referenceCount(), 0) << "the model is released after the drain";
      EXPECT_EQ(h.wakelocks.last(), false);
      EXPECT_TRUE(spinUntil([&] { return storedJob(queued.id) && storedJob(queued.id)->status == LocalJobStatus::done; }));
    } else {
      // That nothing happens can only be watched for a while: a drain started by mistake would
      // show as a model call or as busy within these 50 ms.
      EXPECT_TRUE(holdsFor(50, [&] { return h.modelCalls() == 0 && !s.busy.value(); }));
      EXPECT_EQ(status(queued.id), LocalJobStatus::queued);
      EXPECT_EQ(storedJob(queued.id)->status, LocalJobStatus::queued);
    }
    // A deferred case leaves its three answers unused. Left in the script, they would be handed to
    // the next case ahead of its own.
    h.runtime->script().answers.clear();
    EXPECT_TRUE(spinUntil([&] { return !s.busy.value(); }));
    // The pending rewrites must land before the file is removed below, or a late one would create
    // it again and the next case would load this case's job.
    awaitStoreSettled();
    service.reset();
    QFile::remove(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(h.documents.path()));
  }
}

// A job queued while a drain runs is taken up by the same drain, after the earlier job; one model
// acquisition serves both.
TEST_F(LocalPipelineServiceTest, AJobQueuedDuringADrainIsProcessedByItAfterTheEarlierOnes) {
  auto& s = make();
  // Three answers for each job. They are handed out in order, so the summaries checked below also
  // show that the jobs did not interleave.
  h.answer({QStringLiteral("första."), QString(), QStringLiteral("Not ett."), QStringLiteral("andra."), QString(),
            QStringLiteral("Not två.")});
  // Keeps the first correction call open, so the second job is certain to arrive in the middle of
  // the drain.
  h.runtime->holdAnswers();
  const LocalRecordingJob first = runTask(s.enqueue(visit(QStringLiteral("första"))));
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return h.modelCalls() == 1; }));
  EXPECT_TRUE(s.busy.value());
  EXPECT_EQ(status(first.id), LocalJobStatus::correcting);
  // One second later, so that the two jobs do not share a creation time and the newest-first order
  // is definite.
  nowMs = 1000;
  const LocalRecordingJob second = runTask(s.enqueue(visit(QStringLiteral("andra"))));
  // 60 s is within the 900 s limit, so the call itself declines to start. The running drain still
  // looks for queued jobs when it has finished the first.
  EXPECT_FALSE(s.maybeStartAfterRecording(AppClock::now().addSecs(60))) << "deferred, yet the drain takes it";
  h.runtime->releaseAnswers();
  ASSERT_TRUE(spinUntil([&] { return status(second.id) == LocalJobStatus::done; }));
  EXPECT_EQ(job(first.id)->summary, QStringLiteral("Not ett."));
  EXPECT_EQ(job(second.id)->summary, QStringLiteral("Not två."));
  EXPECT_LT(promptWith(QStringLiteral("första")), promptWith(QStringLiteral("andra")));
  // A second drain would have opened the model once more.
  EXPECT_EQ(h.runtime->calls().open, 1);
  EXPECT_EQ(s.jobs.value().first().id, second.id) << "newest first";
}

// A recording that starts during the correction call: the call finishes, the job is queued again
// with what the run stored, the model is released, and the next drain runs the job from the start.
TEST_F(LocalPipelineServiceTest, ARecordingDuringACorrectionRequeuesTheJobAndTheNextDrainRunsIt) {
  auto& s = make();
  LocalJobFields fields = visit(QStringLiteral("tand sexton hal"));
  // The mark comes with the queued job, so its presence after the interruption shows that queueing
  // again does not drop it.
  fields.odontogramMarks = {mark(16, FindingType::caries, 0, 8)};
  const LocalRecordingJob queued = runTask(s.enqueue(fields));
  h.answer({QStringLiteral("Tand sexton hål.")});
  h.runtime->holdAnswers();
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return h.modelCalls() == 1; }));

  // Launched and not run to its end: the interrupt waits for the held model call, and `runTask`
  // would block here before the test could release it.
  auto interrupted = launch(asDone(s.interruptForRecording()));
  RecordingState::setRecording(true);
  EXPECT_TRUE(holdsFor(50, [&] { return !interrupted->done; })) << "the call that has begun finishes";
  h.runtime->releaseAnswers();
  ASSERT_TRUE(spinUntil([&] { return interrupted->done; }));
  EXPECT_EQ(status(queued.id), LocalJobStatus::queued);
  EXPECT_EQ(job(queued.id)->correctedTranscript, QStringLiteral("Tand sexton hål."));
  EXPECT_EQ(job(queued.id)->odontogramMarks.size(), 1);
  EXPECT_FALSE(job(queued.id)->summary);
  // After the correction the run would normally ask for two more answers. The count staying at 1
  // shows that the stop is checked between calls.
  EXPECT_EQ(h.modelCalls(), 1) << "no call after the stop";
  EXPECT_TRUE(spinUntil([&] { return h.engine.referenceCount() == 0 && !s.busy.value(); }));

  // The return value says that no booking stands in the way, not that a job will run: it is true
  // here although the recording keeps the model idle.
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  EXPECT_TRUE(holdsFor(50, [&] { return h.modelCalls() == 1; })) << "no model work while recording";
  RecordingState::setRecording(false);

  // The full set of three is needed again, because the second run repeats the correction instead
  // of going on from the stored one.
  h.answer({QStringLiteral("Tand sexton hål."), QString(), QStringLiteral("Karies 16.")});
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return status(queued.id) == LocalJobStatus::done; }));
  // Prompt 0 belongs to the interrupted run, so prompt 1 is the second run's correction. It must
  // hold the raw "hal"; the corrected text stored earlier has "hål".
  EXPECT_TRUE(h.runtime->calls().userTexts.at(1).contains(QStringLiteral("tand sexton hal")))
      << "the run starts from the raw text";
  EXPECT_EQ(job(queued.id)->summary, QStringLiteral("Karies 16."));
}

// An interrupt waits at most 45 s; meanwhile a new drain is not started, and the old one ends at
// its next stop check.
TEST_F(LocalPipelineServiceTest, AnInterruptWaitsAtMost45SecondsAndTheOldDrainEndsAtItsNextStopCheck) {
  auto& s = make();
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis"))));
  h.answer({QStringLiteral("16 karies")});
  h.runtime->holdAnswers();
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return h.modelCalls() == 1; }));
  auto interrupted = launch(asDone(s.interruptForRecording()));
  // 44 s and then 1 s bracket the limit: the interrupt is still waiting after the first step and
  // returns at 45 s in total. Only the fake clock moves, so the test does not take that long.
  h.limits.advance(44s);
  EXPECT_TRUE(holdsFor(50, [&] { return !interrupted->done; }));
  h.limits.advance(1s);
  ASSERT_TRUE(spinUntil([&] { return interrupted->done; }));
  // The interrupt gave up waiting, but the model call is still held, so the old drain has not
  // ended.
  EXPECT_TRUE(s.busy.value());

  EXPECT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  h.runtime->releaseAnswers();
  ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
  EXPECT_EQ(status(queued.id), LocalJobStatus::queued);
  EXPECT_EQ(h.modelCalls(), 1);
  // The job is queued again when the old drain stops, so a second drain would have found work and
  // opened the model a second time.
  EXPECT_EQ(h.runtime->calls().open, 1) << "the drain asked for meanwhile found the old one running";
}

TEST_F(LocalPipelineServiceTest, AnEmptyNoteFailsTheJobWithItsReason) {
  auto& s = make();
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis"))));
  // The second answer is empty in successful runs too. It is the empty third one, the note, that
  // fails the job.
  h.answer({QStringLiteral("16 karies"), QString(), QString()});
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return status(queued.id) == LocalJobStatus::failed; }));
  EXPECT_EQ(job(queued.id)->error, QStringLiteral("Summarization returned no text"));
  // The summary stays unset and does not become an empty string, so a failed job cannot be taken
  // for one with a blank note.
  EXPECT_FALSE(job(queued.id)->summary);
  EXPECT_TRUE(spinUntil([&] { return storedJob(queued.id)->error == job(queued.id)->error; }));
}

// A recording that starts while the drain still refreshes the dictionary does not wait for it; the
// drain then stops before it ends the recognition worker or opens the model.
TEST_F(LocalPipelineServiceTest, ADrainInterruptedDuringASlowDictionaryRefreshTouchesNothingOfTheRecording) {
  // A gate for the refresh: the future handed out stays unfinished until the test calls
  // `finish()`, so the drain is held at a known point before any model work.
  auto refreshed = std::make_shared<QPromise<void>>();
  refreshed->start();
  LocalPipelineService::Options options = h.options();
  options.syncCorrections = [refreshed]() -> Task<void> {
    // The future is a local of the coroutine and lives in its frame across the suspension.
    // Captures live in the lambda object instead, and none is read after the wait.
    QFuture<void> done = refreshed->future();
    co_await done;
  };
  service = std::make_unique<LocalPipelineService>(options);
  runTask(service->ensureLoaded());
  LocalPipelineService& s = *service;
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis"))));
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return s.busy.value(); }));
  // Nobody advances the fake clock here, so an interrupt that waited for the refresh would not
  // return.
  runTask(s.interruptForRecording());  // at once: no 45 s limit passes
  RecordingState::setRecording(true);
  refreshed->finish();
  ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
  // Both counters stay at 0 because the stop is noticed right after the refresh, before the steps
  // that would disturb the recording.
  EXPECT_EQ(h.whisperDisposals, 0);
  EXPECT_EQ(h.runtime->calls().open, 0);
  EXPECT_EQ(status(queued.id), LocalJobStatus::queued);
}

// Where the model cannot be opened the job waits with its transcript, and the service says why:
// first the real runtime binding without its library, found out before room is made for a model
// that cannot run; then a runtime whose model fails to open, until it opens.
TEST_F(LocalPipelineServiceTest, AModelThatCannotBeOpenedKeepsTheJobQueuedAndSaysWhy) {
  // The path does not exist, so loading the library is sure to fail. The engine is local to the
  // test while the service keeps a pointer to it, so the service has to be reset before this scope
  // ends.
  GemmaEngine withoutRuntime{
      std::make_shared<NativeLanguageModelRuntime>(QStringList{QStringLiteral("/nonexistent/dr_lm_runtime")}),
      QStringLiteral("windows_x64")};
  LocalPipelineService::Options options = h.options();
  options.engine = &withoutRuntime;
  service = std::make_unique<LocalPipelineService>(options);
  runTask(service->ensureLoaded());
  LocalPipelineService& s = *service;
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis"))));
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  // Both conditions are awaited, so the drain is over before `process` is called; otherwise the
  // call would meet a running queue and not make its own attempt.
  ASSERT_TRUE(spinUntil([&] { return s.noteUnavailable.value() && !s.busy.value(); }));
  runTask(s.process(queued.id));  // a tap tries again and finds the same
  ASSERT_TRUE(s.noteUnavailable.value());
  EXPECT_TRUE(s.noteUnavailable.value()->runtimeMissing);
  EXPECT_TRUE(s.noteUnavailable.value()->detail.startsWith(QStringLiteral("On-device language-model runtime unavailable")));
  EXPECT_EQ(status(queued.id), LocalJobStatus::queued);
  EXPECT_EQ(job(queued.id)->rawTranscript, QStringLiteral("16 karis"));
  // Neither the dictionary refresh nor the end of the recognition worker has taken place, on
  // either attempt: the check for the runtime comes before both.
  EXPECT_EQ(h.syncs, 0);
  EXPECT_EQ(h.whisperDisposals, 0);
  awaitStoreSettled();
  EXPECT_EQ(storedJob(queued.id)->status, LocalJobStatus::queued);
  service.reset();

  LocalPipelineService& t = make();
  // Only one failure is scripted, so the first `process` below fails to open the model and the
  // second succeeds. The job is the one from the first half, loaded again from the store.
  h.runtime->script().openFailures.push_back(
      std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("not enough memory"))));
  runTask(t.process(queued.id));
  // The exception's message becomes the detail. The flag is false because the runtime is there and
  // only opening the model failed.
  EXPECT_EQ(t.noteUnavailable.value(), (LocalNoteBlock{false, QStringLiteral("not enough memory")}));
  EXPECT_EQ(status(queued.id), LocalJobStatus::queued);
  h.answer({QStringLiteral("16 karies"), QString(), QStringLiteral("Karies 16.")});
  runTask(t.process(queued.id));
  EXPECT_EQ(status(queued.id), LocalJobStatus::done);
  // A successful opening clears the reason, so the service does not go on reporting an old one.
  EXPECT_EQ(t.noteUnavailable.value(), std::nullopt);
}

// The audit after the note: done when the switch is on, with its mirror; a failing audit keeps the
// note; a failed mirror is tried again by the next start's sweep.
TEST_F(LocalPipelineServiceTest, TheAuditAfterTheNoteAndItsMirrorRetriedAtTheNextStart) {
  h.auditWith();
  // The mirror fails from the start, so the first audit ends with a result but without its synced
  // mark, which is the state the sweep looks for.
  h.auditRepo->succeeds = false;
  LogCapture log;
  auto& s = make();
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis"))));
  h.answer({QStringLiteral("16 karies"), QString(), QStringLiteral("Karies 16.")});
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return status(queued.id) == LocalJobStatus::done; }));
  // The model taken for the note is kept through the audit and released afterwards, so the audit
  // need not open it again.
  EXPECT_TRUE(h.modelHeldDuringAudit);
  ASSERT_TRUE(job(queued.id)->auditResult);
  EXPECT_EQ(job(queued.id)->auditResult->verdicts.first().ruleTitle, QStringLiteral("Karies 16."));
  // The job is already done when the mirror fails, and its status does not change. The log line is
  // what shows that the attempt is over, so the missing mark can be checked after it.
  ASSERT_TRUE(spinUntil([&] { return log.messages().contains(QStringLiteral("⚠️ [auditSync] mirror failed for %1: offline").arg(queued.id)); }));
  EXPECT_FALSE(job(queued.id)->auditSyncedAt);
  ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
  awaitStoreSettled();
  service.reset();

  h.auditRepo->succeeds = true;
  // Forgets the first attempt, so the list below holds only what the restarted service tried.
  h.auditRepo->attempts.clear();
  auto& restarted = make();
  // Nothing was started by hand: loading the store is enough to set the sweep going, and it does
  // not make the service busy.
  ASSERT_TRUE(spinUntil([&] { return job(queued.id)->auditSyncedAt.has_value(); }));
  EXPECT_EQ(h.auditRepo->attempts, QStringList{queued.id});
  EXPECT_TRUE(spinUntil([&] { return storedJob(queued.id)->auditSyncedAt.has_value(); }));
  EXPECT_FALSE(restarted.busy.value());

  // A failing audit never fails the run.
  h.auditFails = true;
  const LocalRecordingJob second = runTask(restarted.enqueue(visit(QStringLiteral("24 karis"))));
  h.answer({QStringLiteral("24 karies"), QString(), QStringLiteral("Karies 24.")});
  ASSERT_TRUE(restarted.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return status(second.id) == LocalJobStatus::done; }));
  EXPECT_EQ(job(second.id)->summary, QStringLiteral("Karies 24."));
  EXPECT_FALSE(job(second.id)->auditResult);
  EXPECT_TRUE(log.messages().contains(QStringLiteral("⚠️ [pipeline] visit audit failed: audit model failure")));
}

// With the real audit repository on the database emulator: the start-up sweep copies the result
// that never reached the cloud and marks it, leaving a copied one alone; auditing a job again adds
// a result document beside the earlier one.
TEST_F(LocalPipelineServiceTest, AuditResultsReachTheCloudAtStartAndOnePerAudit) {
  // A missing emulator fails the test with its reason instead of skipping it.
  if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
  FirestoreEmulator emulator;
  runTask(emulator.setRules(QStringLiteral(
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read, write: if true; } } }")));
  const std::unique_ptr<FirestoreRestClient> client = emulator.makeClient();
  FakeTimers timers;
  FsDatabase db(FsDatabase::Options{client.get(), 30s, timers.factory()});
  // Reads the document ids from the database itself. They are sorted so that a comparison does not
  // depend on the order in which the query returns them.
  const auto stored = [&] {
    QStringList ids;
    for (const FsDocumentSnapshot& doc : runTask(FsPaths::visitAudits(QStringLiteral("uidAnna"), db).get()).docs)
      ids << doc.id();
    ids.sort();
    return ids;
  };

  // Two jobs with the same audit result. `a1` lacks the synced mark and must be swept; `b1` has
  // it, so a document for it would mean that the sweep copied too much.
  LocalRecordingJob missed = doneJob(QStringLiteral("a1"), QStringLiteral("Karies 16."));
  VisitAuditResult result;
  result.profileId = QStringLiteral("p1");
  result.generatedAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 30)), 0);
  missed.auditResult = result;
  LocalRecordingJob copied = doneJob(QStringLiteral("b1"), QStringLiteral("Karies 24."));
  copied.auditResult = result;
  copied.auditSyncedAt = copied.createdAt;
  h.seed({missed, copied});

  LocalPipelineService::Options options = h.options();
  options.auditRepo = std::make_shared<VisitAuditRepo>(
      VisitAuditRepo::Options{[] { return std::optional<QString>(QStringLiteral("uidAnna")); }, {}, &db, {}});
  service = std::make_unique<LocalPipelineService>(options);
  runTask(service->ensureLoaded());
  ASSERT_TRUE(spinUntil([&] { return job(QStringLiteral("a1"))->auditSyncedAt.has_value(); }));
  EXPECT_TRUE(spinUntil([&] { return storedJob(QStringLiteral("a1"))->auditSyncedAt.has_value(); }));
  const QString sweptId = VisitAuditRepo::docIdFor(QStringLiteral("a1"), result);
  EXPECT_EQ(stored(), QStringList{sweptId});

  // Each audit clears the mark; it comes back once that run's copy has landed.
  for (int run = 0; run < 2; ++run) {
    // Moves the clock to 09:01 and then 09:02, so the two runs and the seeded result of 08:30 have
    // different times. With one document each, that makes the three ids counted below.
    nowMs += 60'000;
    EXPECT_EQ(runTask(service->auditJob(QStringLiteral("a1"))), VisitAuditRunOutcome::completed);
    ASSERT_TRUE(spinUntil([&] { return job(QStringLiteral("a1"))->auditSyncedAt.has_value(); }));
  }
  const QStringList ids = stored();
  EXPECT_EQ(ids.size(), 3);
  EXPECT_TRUE(ids.contains(sweptId));
  for (const QString& id : ids) EXPECT_TRUE(id.startsWith(QStringLiteral("a1_"))) << id.toStdString();

  // The database, its client and the emulator are locals and are destroyed before the fixture's
  // TearDown runs. The service that uses them has to be idle, flushed and gone before that.
  ASSERT_TRUE(spinUntil([&] { return !service->busy.value(); }));
  awaitStoreSettled();
  service.reset();
  runTask(emulator.reset());
}

// With no auditor given, the visit is judged by the model: one prompt per batch of rules, the
// verdicts read from the answer, the progress of the audit phase published.
TEST_F(LocalPipelineServiceTest, TheBuiltInAuditorJudgesTheNoteWithTheModel) {
  h.auditWith(QStringLiteral("# Rutin\n- Anamnes\n- Diagnos\n"));
  LocalPipelineService::Options options = h.options();
  // Clearing the harness's auditor makes the service use its own. The options are read when the
  // service is built, so this must come first.
  options.auditor = {};
  service = std::make_unique<LocalPipelineService>(std::move(options));
  auto& s = *service;
  // Collects only the reports of the audit phase; the other phases go through the same value. The
  // list is declared before the subscription, so it outlives the callback that writes to it.
  QList<LocalJobProgress> audits;
  const Subscription listening = s.progress.listen([&](const std::optional<LocalJobProgress>& p) {
    if (p && p->phase == PipelinePhase::auditing) audits << *p;
  });
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("tand sexton hal"))));
  // The fourth answer is the audit's, with one line for each rule: number, verdict and motivation
  // between bars. R1 is the first rule, "Anamnes", and passes; R2 is "Diagnos" and fails with the
  // text after its last bar.
  h.answer({QStringLiteral("Tand sexton hål."), QString(), QStringLiteral("Anamnes: inga besvär."),
            QStringLiteral("R1|UPPFYLLT|anamnes finns\nR2|BRIST|ingen diagnos")});
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return status(queued.id) == LocalJobStatus::done; }));
  const VisitAuditResult result = *job(queued.id)->auditResult;
  EXPECT_EQ(result.profileId, QStringLiteral("p1"));
  EXPECT_EQ(result.auditedSource, QStringLiteral("transcript"));
  ASSERT_EQ(result.verdicts.size(), 2);
  EXPECT_EQ(result.verdicts[0].status, VisitAuditRuleStatus::pass);
  EXPECT_EQ(result.verdicts[1].status, VisitAuditRuleStatus::fail);
  EXPECT_EQ(result.verdicts[1].motivation, QStringLiteral("ingen diagnos"));
  // The audit prompt is the last one sent. It quotes the corrected transcript, with "hål", and not
  // the raw "hal" that was queued.
  EXPECT_TRUE(h.runtime->calls().userTexts.last().contains(QStringLiteral("\"\"\"\nTand sexton hål.\n\"\"\"")));
  // Two rules fit in one batch, so there is a single report: 0 of 1.
  EXPECT_EQ(audits, (QList<LocalJobProgress>{LocalJobProgress{queued.id, PipelinePhase::auditing, 0, 1}}));
}

// A manual audit runs whatever the switch says; failed or not, the job ends done and the queued
// job runs afterwards.
TEST_F(LocalPipelineServiceTest, AManualAuditEndsDoneAndThenStartsTheQueue) {
  struct Case {
    const char* why;
    bool fails;
    VisitAuditRunOutcome outcome;
  };
  for (const Case c : {Case{"fails", true, VisitAuditRunOutcome::failed},
                       Case{"completes", false, VisitAuditRunOutcome::completed}}) {
    SCOPED_TRACE(c.why);
    LocalRecordingJob audited = doneJob(QStringLiteral("a1"), QStringLiteral("Karies 16."));
    // An earlier result with its synced mark gives the failing case something to lose: both must
    // still be there afterwards.
    VisitAuditResult earlier;
    earlier.profileId = QStringLiteral("old");
    audited.auditResult = earlier;
    audited.auditSyncedAt = audited.createdAt;
    LocalRecordingJob waiting = doneJob(QStringLiteral("q1"), QString());
    waiting.status = LocalJobStatus::queued;
    // An empty string passed to `doneJob` still counts as a summary, so it is reset to make the
    // job look as if it had not run.
    waiting.summary.reset();
    h.seed({audited, waiting});
    h.auditFails = c.fails;
    auto& s = make();
    // Set before the audit, because the queue starts by itself when the audit ends and would
    // otherwise find no answers.
    h.answer({QStringLiteral("24 karies"), QString(), QStringLiteral("Karies 24.")});
    EXPECT_EQ(runTask(s.auditJob(QStringLiteral("a1"))), c.outcome);
    EXPECT_EQ(status(QStringLiteral("a1")), LocalJobStatus::done);
    if (c.fails) {
      EXPECT_EQ(job(QStringLiteral("a1"))->auditResult, earlier);
      EXPECT_TRUE(job(QStringLiteral("a1"))->auditSyncedAt);
    } else {
      EXPECT_EQ(job(QStringLiteral("a1"))->auditResult->profileId, QStringLiteral("p1"));
      EXPECT_TRUE(spinUntil([&] { return job(QStringLiteral("a1"))->auditSyncedAt.has_value(); }));
    }
    // No call here starts the queue, so reaching done shows that the end of the audit did, after a
    // failure as well.
    ASSERT_TRUE(spinUntil([&] { return status(QStringLiteral("q1")) == LocalJobStatus::done; }));
    EXPECT_EQ(job(QStringLiteral("q1"))->summary, QStringLiteral("Karies 24."));
    ASSERT_TRUE(spinUntil([&] { return !s.busy.value(); }));
    awaitStoreSettled();
    // The old service has to be gone before the next case seeds the same folder.
    service.reset();
  }
}

// While the queue is processed: a manual audit is busy, a running job is neither deleted nor
// queued again, and nothing of the jobs changes.
TEST_F(LocalPipelineServiceTest, ActionsOnRunningJobsAreRefusedWhileTheQueueRuns) {
  h.seed({doneJob(QStringLiteral("d1"), QStringLiteral("Karies 16."))});
  auto& s = make();
  const LocalRecordingJob queued = runTask(s.enqueue(visit(QStringLiteral("16 karis"))));
  h.answer({QStringLiteral("16 karies"), QString(), QStringLiteral("Karies 16.")});
  h.runtime->holdAnswers();
  ASSERT_TRUE(s.maybeStartAfterRecording(std::nullopt));
  ASSERT_TRUE(spinUntil([&] { return h.modelCalls() == 1; }));
  // Taken while the model call is held, so the run itself cannot change the list and a difference
  // below could only come from the three refused actions.
  const QList<LocalRecordingJob> before = s.jobs.value();
  // The calls return although the drain is stuck: a refusal does not wait for the queue.
  EXPECT_EQ(runTask(s.auditJob(QStringLiteral("d1"))), VisitAuditRunOutcome::busy);
  runTask(s.deleteJob(queued.id));
  runTask(s.process(queued.id));
  EXPECT_EQ(s.jobs.value(), before);
  EXPECT_EQ(h.audits, 0);
  h.runtime->releaseAnswers();
  ASSERT_TRUE(spinUntil([&] { return status(queued.id) == LocalJobStatus::done; }));
}

TEST_F(LocalPipelineServiceTest, SignAmendAndDeleteRefuseWhatTheyMayNotChange) {
  // Each job isolates one rule: `blank` has only white space, `note` ends in a space that must
  // survive signing, and `failed` has a proper text, so only its status stands in the way.
  LocalRecordingJob blank = doneJob(QStringLiteral("blank"), QStringLiteral("  \n "));
  LocalRecordingJob note = doneJob(QStringLiteral("note"), QStringLiteral("Karies 16. "));
  LocalRecordingJob failed = doneJob(QStringLiteral("failed"), QStringLiteral("Karies 16."));
  failed.status = LocalJobStatus::failed;
  h.seed({blank, note, failed});
  LogCapture log;
  h.signInAs(QStringLiteral("uidAnna"));  // the account the actor is
  auto& s = make();

  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("blank"))));
  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("failed"))));
  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("missing"))));
  EXPECT_FALSE(runTask(s.amendJob(QStringLiteral("note"), QStringLiteral("Tillägg."))))
      << "only a signed job is amended";
  h.account.reset();
  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("note")))) << "nobody signed in";
  h.account = ActorRepo::Account{QStringLiteral("uidAnna"), std::nullopt, QStringLiteral("Anna Berg")};

  nowMs = 5000;
  ASSERT_TRUE(runTask(s.signJob(QStringLiteral("note"))));
  // Read from the store without a wait, unlike in the tests above: a signature must be stored by
  // the time `signJob` reports success.
  const LocalRecordingJob signedJob = *storedJob(QStringLiteral("note"));
  EXPECT_EQ(signedJob.signedNoteText, QStringLiteral("Karies 16. ")) << "the note as it stands, untrimmed";
  EXPECT_EQ(signedJob.signedNoteSha256, NoteSigningRepo::sha256Hex(QStringLiteral("Karies 16. ")));
  EXPECT_EQ(signedJob.signedByUid, QStringLiteral("uidAnna"));
  EXPECT_EQ(signedJob.signedByName, QStringLiteral("Anna Berg"));
  EXPECT_EQ(signedJob.signedAt->dateTime(), base.addMSecs(5000));
  // The mirror fails in this setup, yet the signature above stands: signing does not depend on the
  // copy.
  EXPECT_TRUE(spinUntil([&] {
    return log.messages().filter(QStringLiteral("⚠️ [signing] signedNotes mirror failed for note:")).size() == 1;
  }));
  EXPECT_FALSE(runTask(s.signJob(QStringLiteral("note")))) << "already signed";

  // White space alone is refused. The accepted amendment is trimmed, unlike the note, and its hash
  // is taken over the trimmed text.
  EXPECT_FALSE(runTask(s.amendJob(QStringLiteral("note"), QStringLiteral(" \t "))));
  ASSERT_TRUE(runTask(s.amendJob(QStringLiteral("note"), QStringLiteral(" Tillägg. "))));
  const QList<NoteAmendment> amendments = storedJob(QStringLiteral("note"))->amendments;
  ASSERT_EQ(amendments.size(), 1);
  EXPECT_EQ(amendments.first().text, QStringLiteral("Tillägg."));
  EXPECT_EQ(amendments.first().sha256, NoteSigningRepo::sha256Hex(QStringLiteral("Tillägg.")));
  EXPECT_EQ(storedJob(QStringLiteral("note"))->summary, QStringLiteral("Karies 16. ")) << "the note stays";
  EXPECT_TRUE(spinUntil([&] {
    return !log.messages().filter(QStringLiteral("⚠️ [signing] amendment mirror failed for note:")).isEmpty();
  }));

  // `deleteJob` gives no result, so a refusal shows only in the job still being there.
  runTask(s.deleteJob(QStringLiteral("note")));
  EXPECT_TRUE(job(QStringLiteral("note"))) << "a signed job stays";
  runTask(s.deleteJob(QStringLiteral("failed")));
  EXPECT_FALSE(job(QStringLiteral("failed")));
  EXPECT_FALSE(storedJob(QStringLiteral("failed")));
  EXPECT_TRUE(spinUntil([&] {
    return !log.messages().filter(QStringLiteral("⚠️ [signing] deletion event failed for failed:")).isEmpty();
  }));
}

TEST_F(LocalPipelineServiceTest, RemovedMarksComeBackInStartOrderAndUnplacedOnesLast) {
  LocalRecordingJob j = doneJob(QStringLiteral("m1"), QStringLiteral("Karies."));
  const TranscriptMark first = mark(16, FindingType::caries, 0, 8);
  const TranscriptMark middle = mark(24, FindingType::caries, 10, 18);
  const TranscriptMark last = mark(36, FindingType::missing, 30, 40);
  // The start of -1 would come first in a plain sort by number. The restored order has to treat it
  // as having no place and put it last.
  const TranscriptMark unplaced = mark(46, FindingType::crown, -1, -1);
  j.odontogramMarks = {first, middle, last};
  h.seed({j});
  auto& s = make();
  const auto marks = [&] { return job(QStringLiteral("m1"))->odontogramMarks; };

  runTask(s.removeOdontogramMark(QStringLiteral("m1"), middle));
  EXPECT_EQ(marks(), (QList<TranscriptMark>{first, last}));
  EXPECT_TRUE(job(QStringLiteral("m1"))->removedMarkKeys.contains(middle.key()));
  // The unplaced mark goes in first on purpose: the middle one, starting at 10, must then land
  // between 0 and 30 and not simply at the end. Restoring also accepts a mark that was not removed
  // before.
  runTask(s.restoreOdontogramMark(QStringLiteral("m1"), unplaced));
  runTask(s.restoreOdontogramMark(QStringLiteral("m1"), middle));
  EXPECT_EQ(marks(), (QList<TranscriptMark>{first, middle, last, unplaced}));
  EXPECT_TRUE(job(QStringLiteral("m1"))->removedMarkKeys.isEmpty());
  runTask(s.restoreOdontogramMark(QStringLiteral("m1"), middle));
  EXPECT_EQ(marks().size(), 4) << "a mark that is there is not added twice";

  // One key is given twice and the keys are not in start order. The result holds each once, in the
  // order given: `last`, then `first`.
  runTask(s.markOdontogramSaved(QStringLiteral("m1"), {last.key(), first.key(), last.key()}));
  EXPECT_EQ(job(QStringLiteral("m1"))->savedMarkKeys.values(), (QStringList{last.key(), first.key()}));
  EXPECT_TRUE(spinUntil([&] { return storedJob(QStringLiteral("m1"))->savedMarkKeys.size() == 2; }));
  EXPECT_EQ(storedJob(QStringLiteral("m1"))->odontogramMarks, marks());
}

}  // namespace

}  // namespace local_pipeline_service_test
