// The AI answer's controller without a screen, over fake cloud, agent and save functions that
// wait where a test holds them: the starting mode, runs and mode changes, the error text, saving
// once per answer, and a controller disposed or destroyed while a run or a save is under way.
#include <gtest/gtest.h>

#include <QFuture>
#include <QPromise>
#include <QCoroFuture>
#include <memory>

#include "analytics/analytics_ai_result_controller.h"
#include "base/errors/app_exception.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace analytics_ai_result_controller_test {

namespace {

// Both run fakes compare the question they get with this one, so a change to the text on its way
// through the controller fails the test.
const QString kQuestion = QStringLiteral("Hur många bokningar hade vi i mars?");

// A point where a fake waits until the test opens it.
struct Gate {
  // Null means open. The pointer is shared because each waiting fake keeps its own copy, which
  // lets open() drop the gate's reference.
  std::shared_ptr<QPromise<void>> promise;
  // Call it before the fake is started, since the fake takes the promise at that moment. Holding
  // twice without opening would replace the promise, and open() could no longer wake those waiting
  // on the first.
  void hold() {
    promise = std::make_shared<QPromise<void>>();
    promise->start();
  }
  // Does nothing when the gate is not held. Afterwards the promise is null again, so later calls
  // go straight through until the next hold().
  void open() {
    if (!promise) return;
    promise->finish();
    promise.reset();
  }
};

// Takes the pointer by value so that the coroutine keeps the promise alive while it waits, even
// after the gate has let go of it.
Task<void> pass(std::shared_ptr<QPromise<void>> promise) {
  if (!promise) co_return;
  QFuture<void> future = promise->future();
  co_await future;
}

// The state shared by a test and its fakes. Answers and failures are read only after a gate opens,
// so a test may still change them while a call is held; agentStages is read before the gate.
struct Fakes {
  bool available = true;
  bool sheetGone = false;
  int cloudCalls = 0;
  int agentCalls = 0;
  int contexts = 0;
  int finished = 0;  // cloud and agent calls that got past their gate
  QList<AiChartSpec> saves;
  Gate cloudGate, agentGate, saveGate;
  std::exception_ptr cloudFailure;
  std::exception_ptr agentFailure;
  std::exception_ptr saveFailure;  // used once
  AiChartSpec cloudAnswer;
  ReportAgentResult agentAnswer{QStringLiteral("Bokningarna ökade."), {}};
  QStringList agentStages{QStringLiteral("Laddar modellen…")};
  // Kept after the run so that a test can still ask it once the controller is disposed or
  // destroyed.
  GemmaReportAgent::AbortCheck lastAbortCheck;
};

// The two counters frame the gate: cloudCalls at 1 with finished at 0 means the call is waiting.
// finished goes up before a failure is thrown, so it counts failed calls too.
Task<AiChartSpec> fakeCloud(std::shared_ptr<Fakes> f, QString question) {
  ++f->cloudCalls;
  EXPECT_EQ(question, kQuestion);
  Task<void> waiting = pass(f->cloudGate.promise);
  co_await std::move(waiting);
  ++f->finished;
  if (f->cloudFailure) std::rethrow_exception(f->cloudFailure);
  AiChartSpec answer = f->cloudAnswer;
  co_return answer;
}

Task<ReportAgentResult> fakeAgent(std::shared_ptr<Fakes> f, QString question, GemmaReportAgent::StageCallback onStage,
                                  GemmaReportAgent::AbortCheck shouldAbort) {
  ++f->agentCalls;
  EXPECT_EQ(question, kQuestion);
  f->lastAbortCheck = shouldAbort;
  // The stages go out before the gate, so a test that holds the agent can see them all while the
  // run is still loading.
  for (const QString& stage : f->agentStages) onStage(stage);
  Task<void> waiting = pass(f->agentGate.promise);
  co_await std::move(waiting);
  ++f->finished;
  if (f->agentFailure) std::rethrow_exception(f->agentFailure);
  ReportAgentResult answer = f->agentAnswer;
  co_return answer;
}

Task<void> fakeSave(std::shared_ptr<Fakes> f, AiChartSpec chart) {
  Task<void> waiting = pass(f->saveGate.promise);
  co_await std::move(waiting);
  if (f->saveFailure) {
    // The failure is taken out before the throw, so it hits one save and the next attempt goes
    // through.
    const std::exception_ptr failure = f->saveFailure;
    f->saveFailure = nullptr;
    std::rethrow_exception(failure);
  }
  // Reached only past the gate and without a failure, so the size of saves is the number of
  // reports really stored.
  f->saves << chart;
}

Task<bool> answer(bool value) { co_return value; }

// Saves through `c` and keeps the outcome.
Task<void> saveInto(AnalyticsAiResultController* c, std::optional<AnalyticsAiSaveOutcome>* out) {
  Task<AnalyticsAiSaveOutcome> saving = c->toggleSave();
  // Nothing touches `c` after this wait, so the controller may be destroyed while the save is
  // held. `out` is written afterwards and must outlive the task.
  const AnalyticsAiSaveOutcome outcome = co_await std::move(saving);
  *out = outcome;
}

// Each function holds its own share of the fakes, so they outlive the controller and a later swap
// of the fixture's pointer. The lambdas are plain functions that return a coroutine's task; the
// coroutine gets the pointer as a parameter and needs no capture once the lambda is gone.
AnalyticsAiResultInputs inputsFor(const std::shared_ptr<Fakes>& f, bool preferOnDevice) {
  AnalyticsAiResultInputs in;
  in.question = kQuestion;
  in.cloudQuery = [f](QString question) { return fakeCloud(f, std::move(question)); };
  // The first argument is dropped, so these tests check which chart is saved but not the text
  // passed along with it.
  in.saveReport = [f](QString, AiChartSpec chart) { return fakeSave(f, std::move(chart)); };
  in.agentRun = [f](QString question, ReportAgentContext, GemmaReportAgent::StageCallback onStage,
                    GemmaReportAgent::AbortCheck shouldAbort) {
    return fakeAgent(f, std::move(question), std::move(onStage), std::move(shouldAbort));
  };
  in.contextBuilder = [f] {
    ++f->contexts;
    return ReportAgentContext{};
  };
  in.isAvailable = [f] { return answer(f->available); };
  in.preferOnDevice = preferOnDevice;
  in.sheetGone = [f] { return f->sheetGone; };
  return in;
}

AiChartSpec barChart(const QString& title) {
  AiChartSpec chart;
  chart.chartType = QStringLiteral("bar");
  chart.title = title;
  chart.labels = QStringList{QStringLiteral("mars")};
  chart.datasets = std::vector<AiChartDataset>{{QStringLiteral("Bokningar"), {42}}};
  return chart;
}

// make() binds a controller to the fakes of that moment, so a test that wants a fresh set must
// replace `fakes` first. notifications adds up the changed signals of all controllers made in one
// test.
class AiResultControllerTest : public ::testing::Test {
 public:
  // Only the first set of fakes gets this chart; a test that makes a new set gets the default
  // answer, an untitled metric.
  void SetUp() override { fakes->cloudAnswer = barChart(QStringLiteral("Bokningar i mars")); }

  std::unique_ptr<AnalyticsAiResultController> make(bool preferOnDevice) {
    auto controller = std::make_unique<AnalyticsAiResultController>(inputsFor(fakes, preferOnDevice));
    // The lambda uses the fixture, which is fine because the controllers are locals of the test
    // body and are gone before the fixture is.
    QObject::connect(controller.get(), &AnalyticsAiResultController::changed, [this] { ++notifications; });
    return controller;
  }

  // Runs initialize to its end.
  std::unique_ptr<AnalyticsAiResultController> started(bool preferOnDevice) {
    auto controller = make(preferOnDevice);
    runTask(controller->initialize());
    return controller;
  }

  std::shared_ptr<Fakes> fakes = std::make_shared<Fakes>();
  int notifications = 0;
};

}  // namespace

TEST_F(AiResultControllerTest, StartsOnTheDeviceOnlyWhenPreferredAndTheModelIsThere) {
  const struct {
    bool prefer, available, onDevice;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    fakes = std::make_shared<Fakes>();
    fakes->available = c.available;
    auto controller = make(c.prefer);
    // Loading is already true before initialize, so there is no moment that looks like an idle
    // controller without an answer.
    EXPECT_TRUE(controller->loading());
    runTask(controller->initialize());
    const std::string name = "prefer " + std::to_string(c.prefer) + ", available " + std::to_string(c.available);
    // Availability is looked up even when the device is not preferred: the third case ends with
    // onDeviceAvailable true and still runs in the cloud.
    EXPECT_EQ(controller->onDeviceAvailable(), c.available) << name;
    EXPECT_EQ(controller->onDevice(), c.onDevice) << name;
    EXPECT_EQ(fakes->agentCalls, c.onDevice ? 1 : 0) << name;
    // The report context is built once for an agent run and not at all for a cloud run.
    EXPECT_EQ(fakes->contexts, c.onDevice ? 1 : 0) << name;
    EXPECT_EQ(fakes->cloudCalls, c.onDevice ? 0 : 1) << name;
    EXPECT_FALSE(controller->loading()) << name;
    ASSERT_TRUE(controller->result()) << name;
  }
}

TEST_F(AiResultControllerTest, AnOnDeviceRunShowsEachStageAndGivesTheAgentsAnswerTitledWithTheQuestion) {
  fakes->agentGate.hold();
  fakes->agentStages = {QStringLiteral("Laddar modellen…"), QStringLiteral("Analyserar frågan…")};
  auto controller = make(true);
  QStringList stagesSeen;
  QObject::connect(controller.get(), &AnalyticsAiResultController::changed, [&] {
    // The signal does not say what changed and may come several times within one stage, so only a
    // stage that differs from the last one seen is added.
    if (controller->stage() && (stagesSeen.isEmpty() || stagesSeen.last() != *controller->stage()))
      stagesSeen << *controller->stage();
  });
  detach(controller->initialize(), "test");
  // The fake counts its call and reports its stages with no wait in between, so at a count of 1
  // both stages have been sent.
  ASSERT_TRUE(spinUntil([&] { return fakes->agentCalls == 1; }));
  EXPECT_EQ(stagesSeen, fakes->agentStages);
  EXPECT_TRUE(controller->loading());
  fakes->agentGate.open();
  ASSERT_TRUE(spinUntil([&] { return !controller->loading(); }));
  ASSERT_TRUE(controller->result());
  // The agent gives only text here, so the controller wraps it in a chart of type "text": the
  // question as title, the agent's text as explanation.
  EXPECT_EQ(controller->result()->chartType, QStringLiteral("text"));
  EXPECT_EQ(controller->result()->title, kQuestion);
  EXPECT_EQ(controller->result()->explanation, QStringLiteral("Bokningarna ökade."));

  // A new run starts without the last stage.
  fakes->agentStages.clear();
  fakes->agentGate.hold();
  detach(controller->runQuery(), "test");
  // Checked without spinning, so the old state has to be cleared before the run first waits.
  // agentStages is empty by now, so a stage seen here could only be left over from the last run.
  EXPECT_TRUE(controller->loading());
  EXPECT_FALSE(controller->stage());
  EXPECT_FALSE(controller->result());
  fakes->agentGate.open();
  ASSERT_TRUE(spinUntil([&] { return !controller->loading(); }));
}

TEST_F(AiResultControllerTest, ModeChangesAreIgnoredWhileLoadingAndForTheSameModeAndOtherwiseRunAgain) {
  fakes->cloudGate.hold();
  auto controller = make(false);
  detach(controller->initialize(), "test");
  ASSERT_TRUE(spinUntil([&] { return fakes->cloudCalls == 1; }));
  // This returns while the cloud gate is still held, so the change is dropped and neither waits
  // for the run nor is kept for later.
  runTask(controller->setMode(true));
  EXPECT_FALSE(controller->onDevice());
  EXPECT_EQ(fakes->agentCalls, 0);
  fakes->cloudGate.open();
  ASSERT_TRUE(spinUntil([&] { return !controller->loading(); }));

  // Asking for the current mode starts no run; the count stays at the 1 from initialize.
  runTask(controller->setMode(false));
  EXPECT_EQ(fakes->cloudCalls, 1);

  // The task ends with the new run, not with the change of mode, which is why the result can be
  // read right after it.
  runTask(controller->setMode(true));
  EXPECT_TRUE(controller->onDevice());
  EXPECT_EQ(fakes->agentCalls, 1);
  EXPECT_EQ(controller->result()->explanation, QStringLiteral("Bokningarna ökade."));
}

TEST_F(AiResultControllerTest, AFailureShowsItsTextWithoutTheFirstExceptionPrefix) {
  // The expected texts fit removing the first "Exception: " wherever it stands, even inside a
  // longer word: "HttpException: Exception: inside" loses it after "Http" and becomes
  // "HttpException: inside". "McpException(null): " does not contain that sequence, because
  // "(null)" stands before the colon, so it stays whole.
  const struct {
    QString thrown, shown;
  } cases[] = {
      {QStringLiteral("Exception: Modellen gav inget svar — försök igen."),
       QStringLiteral("Modellen gav inget svar — försök igen.")},
      {QStringLiteral("Exception: Exception: twice"), QStringLiteral("Exception: twice")},
      {QStringLiteral("HttpException: Exception: inside"), QStringLiteral("HttpException: inside")},
      {QStringLiteral("McpException(null): Frågan tog för lång tid (timeout)."),
       QStringLiteral("McpException(null): Frågan tog för lång tid (timeout).")},
      {QStringLiteral("En rapport genereras redan — vänta tills den är klar."),
       QStringLiteral("En rapport genereras redan — vänta tills den är klar.")},
  };
  for (const auto& c : cases) {
    fakes->cloudFailure = std::make_exception_ptr(AppException(c.thrown));
    // A failed run still lets initialize end normally; the failure is kept as text and loading is
    // switched off.
    auto controller = started(false);
    EXPECT_EQ(controller->error(), c.shown) << c.thrown.toStdString();
    EXPECT_FALSE(controller->result());
    EXPECT_FALSE(controller->loading());
  }
  // A standard exception gives its what().
  EXPECT_EQ(AnalyticsAiResultController::errorTextFor(std::make_exception_ptr(std::runtime_error("Exception: x"))),
            QStringLiteral("x"));
}

TEST_F(AiResultControllerTest, AnAnswerIsSavedOnceAndAfterARedoTheNewAnswerOnceMore) {
  auto controller = make(false);
  // Nothing to save before an answer.
  fakes->cloudGate.hold();
  detach(controller->initialize(), "test");
  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::skipped());
  fakes->cloudGate.open();
  ASSERT_TRUE(spinUntil([&] { return !controller->loading(); }));

  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::saved());
  EXPECT_TRUE(controller->saved());
  EXPECT_FALSE(controller->saving());
  // The second call stores nothing and does not undo the first save, in spite of the name
  // toggleSave.
  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::skipped());
  EXPECT_EQ(fakes->saves.size(), 1);

  // The fake gives an equal chart again, yet it counts as unsaved: the mark belongs to the run,
  // not to the content.
  runTask(controller->runQuery());
  EXPECT_FALSE(controller->saved());
  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::saved());
  EXPECT_EQ(fakes->saves.size(), 2);
  EXPECT_EQ(fakes->saves.last(), *controller->result());

  // While a save is under way a second one is skipped.
  runTask(controller->runQuery());
  fakes->saveGate.hold();
  detach(controller->toggleSave(), "test");
  // The flag has to be up before the save first waits, otherwise the second call below could slip
  // past it and store the report twice.
  EXPECT_TRUE(controller->saving());
  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::skipped());
  fakes->saveGate.open();
  ASSERT_TRUE(spinUntil([&] { return controller->saved(); }));
  EXPECT_EQ(fakes->saves.size(), 3);
}

TEST_F(AiResultControllerTest, AFailedSaveGivesItsErrorAndLeavesTheAnswerToBeSavedAgain) {
  auto controller = started(false);
  fakes->saveFailure = std::make_exception_ptr(AppException(QStringLiteral("permission-denied")));
  // The failure comes back inside the outcome and is not thrown, so the caller must look at the
  // status.
  const AnalyticsAiSaveOutcome failed = runTask(controller->toggleSave());
  EXPECT_EQ(failed.status, AnalyticsAiSaveStatus::failed);
  EXPECT_EQ(failed.error, QStringLiteral("permission-denied"));
  EXPECT_FALSE(controller->saved());
  // Had this flag stayed up, the retry below would be skipped as a save under way.
  EXPECT_FALSE(controller->saving());
  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::saved());
  // The failed attempt threw before it recorded its chart, so only the retry counts.
  EXPECT_EQ(fakes->saves.size(), 1);

  EXPECT_EQ(analyticsAiSaveStatusText(AnalyticsAiSaveStatus::skipped), QStringLiteral("AnalyticsAiSaveStatus.skipped"));
  EXPECT_EQ(analyticsAiSaveStatusText(AnalyticsAiSaveStatus::saved), QStringLiteral("AnalyticsAiSaveStatus.saved"));
  EXPECT_EQ(analyticsAiSaveStatusText(AnalyticsAiSaveStatus::failed), QStringLiteral("AnalyticsAiSaveStatus.failed"));
}

// A save that ends after a new run started must not mark the new answer as saved.
TEST_F(AiResultControllerTest, ASaveThatEndsAfterARedoLeavesTheNewAnswerUnsaved) {
  auto controller = started(false);
  fakes->saveGate.hold();
  std::optional<AnalyticsAiSaveOutcome> outcome;
  detach(saveInto(controller.get(), &outcome), "test");
  // The run goes through to its end while the save is still held, so a new answer is in place when
  // the old save finishes.
  runTask(controller->runQuery());
  fakes->saveGate.open();
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
  // The outcome speaks of the chart that was handed over, which was stored, while saved() speaks
  // of the answer now shown. That is why one says saved and the other false.
  EXPECT_EQ(*outcome, AnalyticsAiSaveOutcome::saved());
  EXPECT_FALSE(controller->saved());
  EXPECT_FALSE(controller->saving());
  EXPECT_EQ(runTask(controller->toggleSave()), AnalyticsAiSaveOutcome::saved());
  // One entry for the old answer and one for the new.
  EXPECT_EQ(fakes->saves.size(), 2);
}

TEST_F(AiResultControllerTest, ADisposedControllerIgnoresLateAnswersAndSavesAndStopsTheAgent) {
  // The agent's abort test follows the sheet while the controller lives, and says stop once it is
  // disposed.
  fakes->agentGate.hold();
  auto controller = make(true);
  detach(controller->initialize(), "test");
  ASSERT_TRUE(spinUntil([&] { return fakes->agentCalls == 1; }));
  EXPECT_FALSE(fakes->lastAbortCheck());
  fakes->sheetGone = true;
  EXPECT_TRUE(fakes->lastAbortCheck());
  // Set back so that the next true can come only from dispose().
  fakes->sheetGone = false;
  controller->dispose();
  EXPECT_FALSE(controller->alive());
  EXPECT_TRUE(fakes->lastAbortCheck());
  // Taken after dispose(), so that only signals caused by the late answer would raise the count.
  const int before = notifications;
  fakes->agentGate.open();
  // The controller no longer changes, so the wait has to go by the fake's own count.
  ASSERT_TRUE(spinUntil([&] { return fakes->finished == 1; }));
  // The late answer is dropped whole: it does not even switch loading off.
  EXPECT_TRUE(controller->loading());
  EXPECT_FALSE(controller->result());
  EXPECT_EQ(notifications, before);

  // A save that ends after disposal is skipped; the report itself was stored.
  auto saver = started(false);
  fakes->saveGate.hold();
  std::optional<AnalyticsAiSaveOutcome> outcome;
  detach(saveInto(saver.get(), &outcome), "test");
  saver->dispose();
  fakes->saveGate.open();
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, AnalyticsAiSaveOutcome::skipped());
  EXPECT_EQ(fakes->saves.size(), 1);
  EXPECT_FALSE(saver->saved());
}

TEST_F(AiResultControllerTest, AControllerDestroyedMidRunOrMidSaveTouchesNothing) {
  for (const bool onDevice : {true, false}) {
    // New fakes in each pass, so the counts start at 0 and the waits for 1 hold for both modes.
    fakes = std::make_shared<Fakes>();
    (onDevice ? fakes->agentGate : fakes->cloudGate).hold();
    auto controller = make(onDevice);
    detach(controller->initialize(), "test");
    ASSERT_TRUE(spinUntil([&] { return fakes->agentCalls + fakes->cloudCalls == 1; }));
    // Empty in the cloud pass, because only the agent fake is given an abort check; hence the test
    // before the call.
    GemmaReportAgent::AbortCheck abortCheck = fakes->lastAbortCheck;
    controller.reset();
    if (abortCheck) {
      // The check must answer without reading the destroyed controller, and it must say stop so
      // that the agent does not work on for nobody.
      EXPECT_TRUE(abortCheck());
    }
    (onDevice ? fakes->agentGate : fakes->cloudGate).open();
    ASSERT_TRUE(spinUntil([&] { return fakes->finished == 1; }));
  }

  fakes = std::make_shared<Fakes>();
  auto controller = started(false);
  fakes->saveGate.hold();
  std::optional<AnalyticsAiSaveOutcome> outcome;
  detach(saveInto(controller.get(), &outcome), "test");
  // The save's coroutine goes on after this and still owes its caller an outcome, so it must find
  // out that the controller is gone before using it.
  controller.reset();
  fakes->saveGate.open();
  ASSERT_TRUE(spinUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, AnalyticsAiSaveOutcome::skipped());
}

}  // namespace analytics_ai_result_controller_test
