// The report agent over a scripted tool chat: its stages, the turn and tool-call budget, the
// fallback answers, every way out (the process-wide flag and the model reference), and the
// instruction it gives the model.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "analytics/agent/gemma_report_agent.h"
#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/gemma_engine.h"
#include "recording/recording_state.h"
#include "support/async_test.h"
#include "support/detached_work.h"
#include "support/log_capture.h"
#include "support/scripted_language_model_runtime.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace gemma_report_agent_test {

namespace {

using Json = nlohmann::ordered_json;

const QString kQuestion = QStringLiteral("Hur utvecklades bokningarna i mars?");
// Compared character for character with what the chat received, so the spacing inside the JSON
// counts.
const QString kBudgetError = QStringLiteral(R"({"error":"verktygsbudgeten är slut"})");
// Sent as a user text, not as a tool answer, so it shows up in the recorded chat without a tool
// name in front.
const QString kBudgetNotice =
    QStringLiteral("Verktygsbudgeten är slut. Svara nu på svenska med det du redan vet, utan fler verktygsanrop.");
// The refusals are expected as bare texts, unlike the model failures below, whose description
// starts with "Exception: ".
const QString kRecordingRefusal = QStringLiteral("AI-rapporter kan inte köras under pågående inspelning.");
const QString kPipelineRefusal = QStringLiteral("Modellen bearbetar diktat just nu — försök igen om en stund.");
const QString kAlreadyRunning = QStringLiteral("En rapport genereras redan — vänta tills den är klar.");
const QString kAborted = QStringLiteral("Rapporten avbröts.");
const QString kNoAnswer = QStringLiteral("Exception: Modellen gav inget svar — försök igen.");
const QString kUnfinished =
    QStringLiteral("Exception: Modellen kunde inte slutföra analysen — försök med en enklare fråga.");
// This one is an answer, not an error: a run that already has a chart ends with a result even when
// the turns run out.
const QString kUnfinishedWithChart = QStringLiteral(
    "Analysen avbröts innan modellen hann sammanfatta — diagrammet ovan visar de hämtade siffrorna.");

LanguageModelFunctionCall call(const char* name, QVariantMap args = {}) {
  return LanguageModelFunctionCall{QString::fromLatin1(name), std::move(args)};
}
LanguageModelFunctionCall overview() { return call("get_clinic_overview"); }
// Any SQL will do, since the test's query function returns the same three rows whatever it is
// asked.
LanguageModelFunctionCall query(const QString& sql = QStringLiteral("SELECT day, n FROM v_bookings_per_day LIMIT 5")) {
  return call("run_query", {{QStringLiteral("sql"), sql}});
}
LanguageModelFunctionCall chart(const QString& title = QStringLiteral("Bokningar per dag")) {
  return call("create_chart", {{QStringLiteral("title"), title},
                               {QStringLiteral("sql"), QStringLiteral("SELECT day, n FROM v_bookings_per_day")}});
}

// A response that only calls tools; its text stays empty.
LanguageModelChatResponse calls(std::vector<LanguageModelFunctionCall> list) {
  LanguageModelChatResponse response;
  response.functionCalls = std::move(list);
  return response;
}
LanguageModelChatResponse text(const QString& answer) {
  LanguageModelChatResponse response;
  response.text = answer;
  return response;
}

// Rows of a day and a count: "d1".."d3" with 10, 20, 30.
McpRows bookingRows() {
  McpRows out;
  for (int i = 1; i <= 3; ++i) {
    Json row = Json::object();
    // The JSON library takes std::string, not QString, hence the conversion.
    row["day"] = QStringLiteral("d%1").arg(i).toStdString();
    row["n"] = i * 10;
    out.append(row);
  }
  return out;
}

// What a run ended with: run() fills either the result or the error. The tests stream errorText()
// into assertions, where gtest evaluates it only on failure.
struct Outcome {
  std::optional<ReportAgentResult> result;
  std::exception_ptr error;
  QString errorText() const { return describeError(error); }
};

// The members are public because the table of ways out uses lambdas that reach them through a
// plain reference to this class, which protected members wouldn't allow from a derived test.
class GemmaReportAgentTest : public ::testing::Test {
 public:
  GemmaReportAgentTest()
      : runtime(std::make_shared<ScriptedLanguageModelRuntime>()), engine(runtime, QStringLiteral("windows_x64")) {}

  void TearDown() override {
    // The model's close goes on after the run has returned. It has to end before the engine and
    // the runtime are destroyed with the fixture.
    EXPECT_TRUE(detachedWorkEnded()) << "the model's close";
    // The recording flag and the clock belong to the process, so a value left behind would reach
    // the tests that follow.
    RecordingState::setRecording(false);
    AppClock::setNowForTesting({});
  }

  // The recording flag is the process-wide one; the pipeline's busy flag is this test's.
  GemmaReportAgent agent() {
    GemmaReportAgent::Options options;
    options.engine = &engine;
    // Reads the member anew at each call, so a test can turn the pipeline busy in the middle of a
    // run.
    options.pipelineBusy = [this] { return pipelineBusy; };
    return GemmaReportAgent(std::move(options));
  }

  ReportAgentContext context() {
    ReportAgentContext ctx;
    ctx.clinicId = QStringLiteral("c1");
    // The order in here matters to the tests. The count goes up first, so duringQuery sees the
    // number of the query under way; the failure flag is looked at last, so the hook can make that
    // very query fail.
    ctx.runQuery = [this](QString sql, QString, int) -> Task<McpRows> {
      ++queries;
      sqls << sql;
      if (duringQuery) duringQuery();
      if (failQueries) throw AppException(QStringLiteral("gateway unavailable"));
      co_return bookingRows();
    };
    // No dashboard data and no compliance report; the overview tool must still answer with a JSON
    // object.
    ctx.dashboardData = [] { return std::optional<AnalyticsDashboardData>(); };
    ctx.complianceReport = []() -> Task<std::optional<ComplianceReport>> { co_return std::nullopt; };
    return ctx;
  }

  // The agent is taken by reference and must live until the task is done. The abort callback reads
  // the member at each call, so setting it midway reaches the run.
  Task<ReportAgentResult> start(GemmaReportAgent& a) {
    return a.run(kQuestion, context(), [this](const QString& stage) { stages << stage; },
                 [this] { return abort; });
  }

  // Builds a fresh agent, drives the run to its end and turns an exception into a value, so tests
  // can check the state left behind after a failure as well.
  Outcome run() {
    GemmaReportAgent a = agent();
    Outcome outcome;
    try {
      outcome.result = runTask(start(a));
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  }

  // Appends to what is still scripted. Tests that loop over cases clear the list first, or an
  // unused response would answer the next run.
  void script(std::vector<LanguageModelChatResponse> responses) {
    for (LanguageModelChatResponse& r : responses) runtime->script().chatResponses.push_back(std::move(r));
  }

  // What the chat was given after the question: tool answers as "name:json", user texts as such.
  QStringList chatAfterQuestion() const { return runtime->calls().userTexts.mid(1); }

  // Must stay above the engine, whose constructor takes it. The test keeps its own share so it can
  // script the model and read its calls.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime;
  GemmaEngine engine;
  bool pipelineBusy = false;
  bool abort = false;
  bool failQueries = false;
  // Runs inside each query, the chart's included, to change the state while a tool is at work.
  std::function<void()> duringQuery;
  int queries = 0;
  QStringList sqls;
  QStringList stages;
};

}  // namespace

TEST_F(GemmaReportAgentTest, OverviewThenASentenceReportsExactlyTheFourStages) {
  // Blanks and a line break surround the sentence to show that the answer is trimmed.
  script({calls({overview()}), text(QStringLiteral("  Bokningarna ökade med 12 procent.\n"))});
  const Outcome outcome = run();
  ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
  EXPECT_EQ(outcome.result->text, QStringLiteral("Bokningarna ökade med 12 procent."));
  EXPECT_TRUE(outcome.result->charts.empty());
  // Loading and analysing come once, then the tool's own stage, then the interpretation that
  // closes a turn of calls. The final text adds no stage.
  EXPECT_EQ(stages, QStringList({QStringLiteral("Laddar modellen…"), QStringLiteral("Analyserar frågan…"),
                                 QStringLiteral("Hämtar nyckeltal…"), QStringLiteral("Tolkar resultatet…")}));
  // The question goes in unchanged, then the overview's answer as JSON.
  ASSERT_EQ(runtime->calls().userTexts.size(), 2);
  EXPECT_EQ(runtime->calls().userTexts[0], kQuestion);
  EXPECT_TRUE(runtime->calls().userTexts[1].startsWith(QStringLiteral("get_clinic_overview:{")));
  EXPECT_EQ(runtime->calls().chatOpen, 1);
  // The four tools are the known ones in the stage table of the next test.
  EXPECT_EQ(runtime->calls().lastChat->tools.size(), 4u);
  EXPECT_FALSE(GemmaReportAgent::isGenerating());
  EXPECT_EQ(engine.referenceCount(), 0);
}

TEST_F(GemmaReportAgentTest, EachToolHasItsStage) {
  // The last entry is a tool that doesn't exist: an unknown name gets the same stage as the
  // overview instead of failing.
  const struct {
    const char* tool;
    QString stage;
  } cases[] = {
      {"run_query", QStringLiteral("Kör SQL mot klinikdata…")},
      {"create_chart", QStringLiteral("Bygger diagram…")},
      {"get_compliance_summary", QStringLiteral("Utvärderar regelefterlevnad…")},
      {"get_clinic_overview", QStringLiteral("Hämtar nyckeltal…")},
      {"drop_tables", QStringLiteral("Hämtar nyckeltal…")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GemmaReportAgent::_stageFor(QString::fromLatin1(c.tool)), c.stage) << c.tool;
  }
}

// The answers a run can end with, by what the model said.
TEST_F(GemmaReportAgentTest, AnswersAndFallbacksByWhatTheModelSaid) {
  // One call per turn uses up the tool budget before the turns are over. Refused turns still
  // count, so the run ends after the twelfth.
  std::vector<LanguageModelChatResponse> twelveQueries(12, calls({query()}));
  std::vector<LanguageModelChatResponse> chartThenElevenQueries(12, calls({query()}));
  // Replaces the first of the twelve responses, so the chart and eleven queries together still
  // make twelve turns.
  chartThenElevenQueries[0] = calls({chart()});
  // Eleven turns of calls and then a text: the twelfth turn is the last one that may still give an
  // answer.
  std::vector<LanguageModelChatResponse> elevenQueriesThenText(11, calls({query()}));
  elevenQueriesThenText.push_back(text(QStringLiteral("Svar i sista varvet.")));
  const struct {
    const char* name;
    std::vector<LanguageModelChatResponse> responses;
    QString text;  // empty: the run fails with `error`
    size_t charts;
    QString error;
  } cases[] = {
      {"a chart, then an empty text", {calls({chart()}), text(QStringLiteral("  \n"))},
       QStringLiteral("Se diagrammet ovan."), 1, {}},
      {"a chart, then a response with neither text nor calls", {calls({chart()}), LanguageModelChatResponse{}},
       QStringLiteral("Se diagrammet ovan."), 1, {}},
      {"an empty text and no chart", {calls({query()}), text(QString())}, {}, 0, kNoAnswer},
      {"calls through all 12 turns without a chart", twelveQueries, {}, 0, kUnfinished},
      {"calls through all 12 turns after a chart", chartThenElevenQueries, kUnfinishedWithChart, 1, {}},
      {"a text in the twelfth turn", elevenQueriesThenText, QStringLiteral("Svar i sista varvet."), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what an earlier case may have left unread before this one is scripted.
    runtime->script().chatResponses.clear();
    script(c.responses);
    const Outcome outcome = run();
    // An empty expected text marks a failing run. Whether a silent model is an error depends on
    // the charts: with one the answer points to it, without one the run throws.
    if (c.text.isEmpty()) {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.errorText(), c.error);
    } else {
      ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
      EXPECT_EQ(outcome.result->text, c.text);
      EXPECT_EQ(outcome.result->charts.size(), c.charts);
    }
  }
  // Twelve turns ask the model twelve times, never a thirteenth.
  EXPECT_TRUE(runtime->script().chatResponses.empty());
}

// The budget is checked for the whole response before any tool runs. Seven calls exceed it
// together, so even the first ones, which would fit alone, are refused.
TEST_F(GemmaReportAgentTest, SevenCallsInOneResponseAreAllRefusedAndTheNoticeFollowsOnce) {
  script({calls({query(), query(), overview(), chart(), query(), query(), query()}),
          text(QStringLiteral("Jag vet inte."))});
  const Outcome outcome = run();
  ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
  EXPECT_EQ(outcome.result->text, QStringLiteral("Jag vet inte."));
  EXPECT_EQ(queries, 0);
  // Each refused call gets its own answer, in the order of the calls, and the notice comes once
  // after the last. The model can then still answer with a text.
  EXPECT_EQ(chatAfterQuestion(),
            QStringList({QStringLiteral("run_query:") + kBudgetError, QStringLiteral("run_query:") + kBudgetError,
                         QStringLiteral("get_clinic_overview:") + kBudgetError,
                         QStringLiteral("create_chart:") + kBudgetError, QStringLiteral("run_query:") + kBudgetError,
                         QStringLiteral("run_query:") + kBudgetError, QStringLiteral("run_query:") + kBudgetError,
                         kBudgetNotice}));
  // Nothing ran, so no tool stage; the turn still ends with its stage.
  EXPECT_EQ(stages, QStringList({QStringLiteral("Laddar modellen…"), QStringLiteral("Analyserar frågan…"),
                                 QStringLiteral("Tolkar resultatet…")}));
}

TEST_F(GemmaReportAgentTest, ACallThatWouldStillFitIsRefusedWithItsTurnAndTheNoticeIsSentOnce) {
  // 3 + 2 executed; then 2 (count 7: both refused); then 1 more (refused, no second notice).
  script({calls({query(), query(), query()}), calls({query(), chart()}), calls({query(), overview()}),
          calls({query()}), text(QStringLiteral("Klart."))});
  const Outcome outcome = run();
  ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
  // Four run_query calls and one chart: create_chart fetches its data through the same query
  // function, so it counts here as well.
  EXPECT_EQ(queries, 5);
  EXPECT_EQ(outcome.result->charts.size(), 1u);
  const QStringList chat = chatAfterQuestion();
  // Five real answers, two refusals, the notice and one more refusal make nine.
  ASSERT_EQ(chat.size(), 9);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(chat[i].endsWith(kBudgetError)) << i;
  }
  // The third turn would bring the total from 5 to 7, so both its calls are refused. The single
  // call after it is refused too: once exceeded, the budget stays closed.
  EXPECT_EQ(chat.mid(5), QStringList({QStringLiteral("run_query:") + kBudgetError,
                                      QStringLiteral("get_clinic_overview:") + kBudgetError, kBudgetNotice,
                                      QStringLiteral("run_query:") + kBudgetError}));
}

// Every way out leaves the process-wide flag clear and gives back the reference the run took, once.
TEST_F(GemmaReportAgentTest, EveryWayOutClearsTheFlagAndReleasesTheModelOnce) {
  struct Case {
    const char* name;
    // Prepares the case on the fixture it is handed, after the loop has reset the shared state.
    std::function<void(GemmaReportAgentTest&)> arrange;
    QString error;  // empty: a result
    // False for the two refusals at the start, which must come before the model is loaded or a
    // chat is opened.
    bool tookModel;
  };
  const Case cases[] = {
      {"a result", [](GemmaReportAgentTest& t) { t.script({text(QStringLiteral("Svar."))}); }, {}, true},
      {"recording at the start", [](GemmaReportAgentTest&) { RecordingState::setRecording(true); },
       kRecordingRefusal, false},
      {"pipeline busy at the start", [](GemmaReportAgentTest& t) { t.pipelineBusy = true; }, kPipelineRefusal,
       false},
      {"recording starts during a tool",
       [](GemmaReportAgentTest& t) {
         // The second text must never be asked for: the run has to stop once the turn with the
         // query is over.
         t.script({calls({query()}), text(QStringLiteral("aldrig"))});
         t.duringQuery = [] { RecordingState::setRecording(true); };
       },
       kRecordingRefusal, true},
      {"the pipeline starts during a tool",
       [](GemmaReportAgentTest& t) {
         t.script({calls({query()}), text(QStringLiteral("aldrig"))});
         t.duringQuery = [&t] { t.pipelineBusy = true; };
       },
       kPipelineRefusal, true},
      {"aborted while the model answers",
       [](GemmaReportAgentTest& t) {
         t.script({calls({overview()}), text(QStringLiteral("aldrig"))});
         // Set while the model is still answering, so the abort arrives in the middle of a turn
         // and not before the run.
         t.runtime->script().whileChatResponds = [&t] { t.abort = true; };
       },
       kAborted, true},
      {"an empty answer", [](GemmaReportAgentTest& t) { t.script({text(QString())}); }, kNoAnswer, true},
      {"twelve turns of calls",
       [](GemmaReportAgentTest& t) { t.script(std::vector<LanguageModelChatResponse>(12, calls({overview()}))); },
       kUnfinished, true},
      {"the chat throws",
       [](GemmaReportAgentTest& t) {
         t.runtime->script().chatResponseFailures.push_back(
             std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("inference failed"))));
       },
       QStringLiteral("inference failed"), true},
  };
  // A reference held outside the run shows a second release: it would take that one too.
  runTask(engine.acquire());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, and some leave the recording flag set, the pipeline busy or a
    // response unread. Without this reset the next run would be refused or get the wrong answer.
    runtime->script().chatResponses.clear();
    runtime->script().whileChatResponds = {};
    RecordingState::setRecording(false);
    pipelineBusy = false;
    abort = false;
    duringQuery = {};
    stages.clear();
    // The runtime counts chats over all cases, so only the difference belongs to this one.
    const int chatsBefore = runtime->calls().chatOpen;
    int referencesDuringRun = 0;
    c.arrange(*this);
    // The case may have set a hook of its own, so this must follow arrange(). The hook is copied
    // and called from the new one instead of being overwritten.
    std::function<void()> whileResponds = runtime->script().whileChatResponds;
    runtime->script().whileChatResponds = [&, whileResponds] {
      // Measured while the model answers: the outer reference and the run's own make 2. It stays 0
      // if the run is refused before the model is asked.
      referencesDuringRun = engine.referenceCount();
      if (whileResponds) whileResponds();
    };

    const Outcome outcome = run();
    if (c.error.isEmpty()) {
      EXPECT_FALSE(outcome.error) << outcome.errorText().toStdString();
    } else {
      ASSERT_TRUE(outcome.error);
      EXPECT_EQ(outcome.errorText(), c.error);
    }
    EXPECT_FALSE(GemmaReportAgent::isGenerating());
    // Only the outer reference is left. With 2 the run would have kept its own, with 0 it would
    // have released twice.
    EXPECT_EQ(engine.referenceCount(), 1);
    EXPECT_EQ(referencesDuringRun, c.tookModel ? 2 : 0);
    EXPECT_EQ(runtime->calls().chatOpen - chatsBefore, c.tookModel ? 1 : 0);
    EXPECT_EQ(stages.contains(QStringLiteral("Laddar modellen…")), c.tookModel);
  }
  // Gives back the reference taken before the loop, so that nothing holds the model when the
  // fixture is torn down.
  engine.release();
}

TEST_F(GemmaReportAgentTest, RecordingThatStartsDuringAToolLetsTheToolFinishAndStopsTheNextTurn) {
  script({calls({query(), overview()}), text(QStringLiteral("aldrig"))});
  // Set by the first of the two calls. The overview after it still runs, because the recording
  // flag stops the run between turns and not between calls.
  duringQuery = [] { RecordingState::setRecording(true); };
  const Outcome outcome = run();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.errorText(), kRecordingRefusal);
  // Both calls of the turn ran and were answered; the second response was never asked for.
  const QStringList chat = chatAfterQuestion();
  ASSERT_EQ(chat.size(), 2);
  EXPECT_TRUE(chat[0].startsWith(QStringLiteral("run_query:{")));
  EXPECT_TRUE(chat[1].startsWith(QStringLiteral("get_clinic_overview:{")));
  // The unread response is the proof that the model wasn't asked a second time.
  EXPECT_EQ(runtime->script().chatResponses.size(), 1u);
}

TEST_F(GemmaReportAgentTest, RefusalsAndModelFailuresHaveTheirTextForms) {
  try {
    throw AgentBusyException(kAborted);
  } catch (...) {
    EXPECT_EQ(describeError(std::current_exception()), kAborted);
  }
  script({text(QString())});
  const Outcome outcome = run();
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.errorText(), QStringLiteral("Exception: Modellen gav inget svar — försök igen."));
  try {
    // The type is checked as well as the text: a busy exception fails the test, an AppException
    // passes, and anything else escapes and is reported by gtest.
    std::rethrow_exception(outcome.error);
  } catch (const AgentBusyException&) {
    ADD_FAILURE() << "a model failure is not a refusal";
  } catch (const AppException&) {
  }
}

TEST_F(GemmaReportAgentTest, ASecondRunWhileOneIsUnderWayIsRefusedAndALaterOneAccepted) {
  script({text(QStringLiteral("Första."))});
  GemmaReportAgent first = agent();
  // Another agent object on the same engine: the refusal must work across agents, as the flag is
  // shared by the whole process.
  GemmaReportAgent second = agent();
  // Calling run already sets the flag, before anything drives the task. The first agent has to
  // live until the task is finished below.
  Task<ReportAgentResult> running = start(first);
  EXPECT_TRUE(GemmaReportAgent::isGenerating());

  const Outcome refused = [&] {
    Outcome o;
    try {
      // Leaves out the stage and abort callbacks, which are optional.
      o.result = runTask(second.run(kQuestion, context()));
    } catch (...) {
      o.error = std::current_exception();
    }
    return o;
  }();
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.errorText(), kAlreadyRunning);
  try {
    std::rethrow_exception(refused.error);
  } catch (const AgentBusyException&) {
  } catch (...) {
    ADD_FAILURE() << "not a refusal";
  }
  // The running report is not disturbed.
  EXPECT_TRUE(GemmaReportAgent::isGenerating());
  // The refused run may not clear a flag it didn't set, and the first report must still reach its
  // answer.
  EXPECT_EQ(runTask(std::move(running)).text, QStringLiteral("Första."));
  EXPECT_FALSE(GemmaReportAgent::isGenerating());

  script({text(QStringLiteral("Andra."))});
  const Outcome later = run();
  ASSERT_FALSE(later.error) << later.errorText().toStdString();
  EXPECT_EQ(later.result->text, QStringLiteral("Andra."));
  EXPECT_EQ(engine.referenceCount(), 0);
}

TEST_F(GemmaReportAgentTest, AFailingAcquireReachesTheCallerAndALaterRunIsAccepted) {
  // Makes the one opening of the model fail. The later run finds no failure queued and opens it
  // normally.
  runtime->script().openFailures.push_back(
      std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("no memory for the model"))));
  const Outcome failed = run();
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.errorText(), QStringLiteral("no memory for the model"));
  EXPECT_FALSE(GemmaReportAgent::isGenerating());
  // A failed acquire must not leave a reference behind, and no chat may have been opened.
  EXPECT_EQ(engine.referenceCount(), 0);
  EXPECT_EQ(runtime->calls().chatOpen, 0);

  script({text(QStringLiteral("Nu gick det."))});
  const Outcome later = run();
  ASSERT_FALSE(later.error) << later.errorText().toStdString();
  EXPECT_EQ(later.result->text, QStringLiteral("Nu gick det."));
  EXPECT_EQ(engine.referenceCount(), 0);
}

TEST_F(GemmaReportAgentTest, TheInstructionForTheDayIsExactAndTheRunUsesToday) {
  // One minute before midnight, local time: only the date goes into the text, and a shift to a
  // later time zone would show up as the 8th.
  const QDateTime day(QDate(2025, 3, 7), QTime(23, 59));
  const QString instruction = GemmaReportAgent::_systemInstruction(day);
  // Compared in full, because any change to this text changes what the model is told. The four
  // calls named in it are guidance to the model; the budget tests above pin down what is really
  // refused.
  EXPECT_EQ(instruction,
            QStringLiteral("Du är dataanalytiker för en svensk tandvårdsklinik. Idag är det 2025-03-07.\n"
                           "\n"
                           "BigQuery-tabeller (okvalificerade namn): bookings_latest, patients_latest,\n"
                           "patient_invoice_rows_latest, invoice_payments_latest,\n"
                           "claims_latest(claim_id, fk_claim_status, fk_claim_amount, error_code,\n"
                           "error_text, treatment_date), validate_claims_latest.\n"
                           "Färdiga vyer: v_bookings_per_day, v_bookings_per_organizer,\n"
                           "v_bookings_per_status, v_patient_flow_daily, v_claim_validation_top_errors,\n"
                           "v_revenue_per_article_snapshot.\n"
                           "Osäker på kolumner? Kör SELECT * FROM <tabell> LIMIT 1 först.\n"
                           "\n"
                           "Regler:\n"
                           "- Max 4 verktygsanrop. Aggregera alltid i SQL (GROUP BY) med LIMIT ≤ 50.\n"
                           "- Hitta aldrig på siffror — använd bara värden som verktygen returnerat.\n"
                           "- Vill användaren se utveckling/fördelning: använd create_chart.\n"
                           "- Avsluta med ett kort svar på svenska, max 6 meningar, utan markdown."));
  const QStringList lines = instruction.split(QLatin1Char('\n'));
  EXPECT_EQ(lines.size(), 16);
  EXPECT_FALSE(instruction.endsWith(QLatin1Char('\n')));

  // The day is captured by value, since the clock keeps this function until TearDown, after the
  // test body has ended.
  AppClock::setNowForTesting([day] { return day; });
  script({text(QStringLiteral("Svar."))});
  ASSERT_FALSE(run().error);
  EXPECT_EQ(runtime->calls().lastChat->systemInstruction, instruction);
}

TEST_F(GemmaReportAgentTest, ToChartSpecShowsTheFirstChartOrTheAnswerAsText) {
  // Without a chart the answer itself becomes the spec: type "text", the question as title and the
  // answer as explanation.
  ReportAgentResult none{QStringLiteral("Inga diagram."), {}};
  const AiChartSpec textAnswer = none.toChartSpec(kQuestion);
  AiChartSpec expectedText;
  expectedText.chartType = QStringLiteral("text");
  expectedText.title = kQuestion;
  expectedText.explanation = QStringLiteral("Inga diagram.");
  EXPECT_EQ(textAnswer, expectedText);

  AiChartSpec first;
  first.chartType = QStringLiteral("line");
  first.title = QStringLiteral("Bokningar");
  first.labels = QStringList({QStringLiteral("d1"), QStringLiteral("d2")});
  first.datasets = std::vector<AiChartDataset>{{QStringLiteral("n"), {1, 2}}};
  first.unit = QStringLiteral("st");
  first.explanation = QStringLiteral("the tool's own");
  AiChartSpec secondChart;
  secondChart.chartType = QStringLiteral("pie");
  secondChart.title = QStringLiteral("Andra");
  ReportAgentResult two{QStringLiteral("Två diagram."), {first, secondChart}};
  // The first chart is kept as it is except for its explanation, where the answer replaces the
  // tool's own text. The second chart is left out.
  AiChartSpec expectedFirst = first;
  expectedFirst.explanation = QStringLiteral("Två diagram.");
  EXPECT_EQ(two.toChartSpec(kQuestion), expectedFirst);
}

TEST_F(GemmaReportAgentTest, NoLogLineHoldsTheQuestionTheSqlTheRowsOrTheAnswer) {
  // Has to exist before the run, so that every line the run logs is captured.
  LogCapture log;
  const QString secretSql = QStringLiteral("SELECT patient_name, n FROM bookings_latest WHERE x = 'Ödmansson'");
  script({calls({query(secretSql), chart()}), calls({query(secretSql)}),
          text(QStringLiteral("Svaret nämner Ödmansson."))});
  // The second turn's query fails and goes to the model as an error.
  duringQuery = [this] { failQueries = queries >= 3; };
  const Outcome outcome = run();
  // A failing query doesn't end the run: the model gets the error as the tool's answer and goes on
  // to its text.
  ASSERT_FALSE(outcome.error) << outcome.errorText().toStdString();
  ASSERT_EQ(queries, 3);
  for (const QString& line : log.messages()) {
    // One sample for each kind of content: the question, the whole SQL, a name found in both the
    // SQL and the answer, a row value, and a table name that would betray a shortened SQL.
    for (const QString& secret : {kQuestion, secretSql, QStringLiteral("Ödmansson"), QStringLiteral("d1"),
                                  QStringLiteral("bookings_latest")}) {
      EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
  }
}

}  // namespace gemma_report_agent_test
