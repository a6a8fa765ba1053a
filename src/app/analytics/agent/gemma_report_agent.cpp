/*
 * Runs a bounded tool-calling chat with the on-device model and turns it into an answer with
 * charts. run() refuses if the machine is busy, claims a process-wide flag, acquires the engine
 * and hands over to _converse(). There, a response with function calls has them dispatched and the
 * results fed back for another turn, while a response without them ends the chat. _converse()
 * simply throws on trouble, because run() clears the flag and releases the model on both success
 * and failure.
 */
#include "analytics/agent/gemma_report_agent.h"

#include <exception>
#include <memory>
#include <optional>

#include "analytics/agent/report_tool_dispatch.h"
#include "base/text/date_fmt.h"
#include "base/time/app_clock.h"
#include "cloud/functions/callable_payload.h"
#include "jobs/gemma_engine.h"
#include "jobs/local_pipeline_service.h"
#include "platform/language_model_runtime.h"
#include "recording/recording_state.h"

namespace {

// One report at a time in the whole process, whichever agent runs it.
bool g_generating = false;

QString recordingRefusal() { return QStringLiteral("AI-rapporter kan inte köras under pågående inspelning."); }
QString pipelineRefusal() {
  return QStringLiteral("Modellen bearbetar diktat just nu — försök igen om en stund.");
}
QString alreadyRunningRefusal() { return QStringLiteral("En rapport genereras redan — vänta tills den är klar."); }
QString abortedRefusal() { return QStringLiteral("Rapporten avbröts."); }

QString noAnswerFailure() { return QStringLiteral("Modellen gav inget svar — försök igen."); }
QString unfinishedFailure() {
  return QStringLiteral("Modellen kunde inte slutföra analysen — försök med en enklare fråga.");
}
QString seeChartAnswer() { return QStringLiteral("Se diagrammet ovan."); }
QString unfinishedWithChartAnswer() {
  return QStringLiteral("Analysen avbröts innan modellen hann sammanfatta — diagrammet ovan visar de hämtade siffrorna.");
}

// Sent to the model as the result of a refused call, not shown to the user.
QString budgetErrorJson() { return QStringLiteral(R"({"error":"verktygsbudgeten är slut"})"); }
QString budgetNotice() {
  return QStringLiteral("Verktygsbudgeten är slut. Svara nu på svenska med det du redan vet, utan fler verktygsanrop.");
}

QString loadingStage() { return QStringLiteral("Laddar modellen…"); }
QString analysingStage() { return QStringLiteral("Analyserar frågan…"); }
QString interpretingStage() { return QStringLiteral("Tolkar resultatet…"); }

// A failure of the model itself, shown as "Exception: <message>".
AppException modelFailure(const QString& message) { return AppException(QStringLiteral("Exception: ") + message); }

// Calling an empty std::function would throw, and callers of run() may leave the stage callback
// out.
void report(const GemmaReportAgent::StageCallback& onStage, const QString& stage) {
  if (onStage) onStage(stage);
}

// Compact JSON. The replace handler swaps invalid UTF-8 for the replacement character; the default
// handler would throw and end the run over one bad string in a row.
QString payloadJson(const nlohmann::ordered_json& payload) {
  return QString::fromStdString(payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace

AiChartSpec ReportAgentResult::toChartSpec(const QString& title) const {
  if (charts.empty()) {
    AiChartSpec answer;
    answer.chartType = QStringLiteral("text");
    answer.title = title;
    answer.explanation = text;
    return answer;
  }
  // Works on a copy, so `charts` keeps its own explanations. Charts after the first are not
  // represented in the result.
  AiChartSpec first = charts.front();
  first.explanation = text;
  return first;
}

GemmaReportAgent::GemmaReportAgent() : GemmaReportAgent(Options{}) {}

// Fills the gaps once, so later code can use the engine and call both probes without checking for
// empty ones.
GemmaReportAgent::GemmaReportAgent(Options options) : _options(std::move(options)) {
  if (!_options.engine) _options.engine = &GemmaEngine::instance();
  if (!_options.isRecording) _options.isRecording = [] { return RecordingState::isRecording(); };
  if (!_options.pipelineBusy) _options.pipelineBusy = [] { return LocalPipelineService::instance().busy.value(); };
}

Task<bool> GemmaReportAgent::isAvailable() {
  Task<bool> check = GemmaEngine::isModelDownloaded();
  const bool available = co_await std::move(check);
  co_return available;
}

Task<void> GemmaReportAgent::checkRuntime() {
  GemmaEngine* engine = _options.engine;
  Task<void> check = engine->checkRuntime();
  co_await std::move(check);
}

bool GemmaReportAgent::isGenerating() { return g_generating; }

// The prompt asks for at most 4 tool calls, while the loop enforces kMaxToolCalls, which is 6. The
// table, view and tool names are plain text here, so they have to be kept in step with the backend
// and the dispatcher by hand.
QString GemmaReportAgent::_systemInstruction(const QDateTime& today) {
  const QStringList lines = {
      QStringLiteral("Du är dataanalytiker för en svensk tandvårdsklinik. Idag är det %1.").arg(date_fmt::ymd(today)),
      QString(),
      QStringLiteral("BigQuery-tabeller (okvalificerade namn): bookings_latest, patients_latest,"),
      QStringLiteral("patient_invoice_rows_latest, invoice_payments_latest,"),
      QStringLiteral("claims_latest(claim_id, fk_claim_status, fk_claim_amount, error_code,"),
      QStringLiteral("error_text, treatment_date), validate_claims_latest."),
      QStringLiteral("Färdiga vyer: v_bookings_per_day, v_bookings_per_organizer,"),
      QStringLiteral("v_bookings_per_status, v_patient_flow_daily, v_claim_validation_top_errors,"),
      QStringLiteral("v_revenue_per_article_snapshot."),
      QStringLiteral("Osäker på kolumner? Kör SELECT * FROM <tabell> LIMIT 1 först."),
      QString(),
      QStringLiteral("Regler:"),
      QStringLiteral("- Max 4 verktygsanrop. Aggregera alltid i SQL (GROUP BY) med LIMIT ≤ 50."),
      QStringLiteral("- Hitta aldrig på siffror — använd bara värden som verktygen returnerat."),
      QStringLiteral("- Vill användaren se utveckling/fördelning: använd create_chart."),
      QStringLiteral("- Avsluta med ett kort svar på svenska, max 6 meningar, utan markdown."),
  };
  return lines.join(QLatin1Char('\n'));
}

// A name that matches none of the three gets the key-figures text, so an unknown tool still
// reports a stage.
QString GemmaReportAgent::_stageFor(const QString& toolName) {
  if (toolName == QStringLiteral("run_query")) return QStringLiteral("Kör SQL mot klinikdata…");
  if (toolName == QStringLiteral("create_chart")) return QStringLiteral("Bygger diagram…");
  if (toolName == QStringLiteral("get_compliance_summary")) return QStringLiteral("Utvärderar regelefterlevnad…");
  return QStringLiteral("Hämtar nyckeltal…");
}

// Called before a run starts and again before each model turn, so a recording begun during a run
// stops it at the next turn, not in the middle of a generation.
void GemmaReportAgent::_checkBusy(const Probes& probes) {
  if (probes.isRecording()) throw AgentBusyException(recordingRefusal());
  if (probes.pipelineBusy()) throw AgentBusyException(pipelineRefusal());
}

Task<ReportAgentResult> GemmaReportAgent::run(QString query, ReportAgentContext ctx, StageCallback onStage,
                                              AbortCheck shouldAbort) {
  // Copied before the first wait: the run does not depend on this agent living on.
  GemmaEngine* const engine = _options.engine;
  const Probes probes{_options.isRecording, _options.pipelineBusy};

  // Both refusals are thrown before the flag is set and outside the try block, so a refused call
  // cannot clear the flag of the run that holds it.
  _checkBusy(probes);
  // Checked and set with no wait in between, so two runs started together cannot both pass.
  if (g_generating) throw AgentBusyException(alreadyRunningRefusal());
  g_generating = true;

  bool holdsModel = false;
  std::exception_ptr failure;
  std::optional<ReportAgentResult> result;
  try {
    report(onStage, loadingStage());
    // The engine's own progress lines are not shown for a report.
    Task<void> acquiring = engine->acquire([](const QString&) {});
    co_await std::move(acquiring);
    // Set only once acquire() has completed; if it throws, there is no reference to give back and
    // release() must not be called.
    holdsModel = true;
    Task<ReportAgentResult> conversing =
        _converse(engine, probes, std::move(query), std::move(ctx), std::move(onStage), std::move(shouldAbort));
    ReportAgentResult answer = co_await std::move(conversing);
    result = std::move(answer);
  } catch (...) {
    // Holding the exception lets success and failure share the cleanup below before it is thrown
    // again.
    failure = std::current_exception();
  }
  g_generating = false;
  if (holdsModel) engine->release();
  if (failure) std::rethrow_exception(failure);
  // `result` is set whenever `failure` is empty, so it holds a value here.
  co_return std::move(*result);
}

Task<ReportAgentResult> GemmaReportAgent::_converse(GemmaEngine* engine, Probes probes, QString query,
                                                    ReportAgentContext ctx, StageCallback onStage,
                                                    AbortCheck shouldAbort) {
  // The chat lives for this run only and ends before the model reference is given back.
  Task<std::unique_ptr<LanguageModelChat>> opening = engine->createToolChat(_systemInstruction(AppClock::now()));
  const std::unique_ptr<LanguageModelChat> chat = co_await std::move(opening);

  report(onStage, analysingStage());
  Task<void> asking = chat->addUserText(std::move(query));
  co_await std::move(asking);

  std::vector<AiChartSpec> charts;
  int toolCalls = 0;
  bool noticeSent = false;
  for (int turn = 1; turn <= kMaxTurns; ++turn) {
    _checkBusy(probes);
    if (shouldAbort && shouldAbort()) throw AgentBusyException(abortedRefusal());

    Task<LanguageModelChatResponse> generating = chat->generateResponse();
    const LanguageModelChatResponse response = co_await std::move(generating);
    if (!response.hasFunctionCalls()) {
      const QString text = response.text.trimmed();
      // Empty text is a failure only when there is nothing to show; with a chart built earlier,
      // the answer becomes a pointer to that chart.
      if (text.isEmpty() && charts.empty()) throw modelFailure(noAnswerFailure());
      co_return ReportAgentResult{text.isEmpty() ? seeChartAnswer() : text, std::move(charts)};
    }

    // Counts requested calls, including those refused. After 4 calls, a response with 3 more gives
    // 7, over the limit of 6, so all 3 are refused. The total does not go down, so calls in later
    // turns are refused as well.
    toolCalls += int(response.functionCalls.size());
    // Over budget refuses every call of the response, also those that would still have fitted.
    const bool overBudget = toolCalls > kMaxToolCalls;
    for (const LanguageModelFunctionCall& call : response.functionCalls) {
      // Refused calls still get a response, so the model is not left waiting for a result it asked
      // for.
      if (overBudget) {
        Task<void> refusing = chat->addToolResponse(call.name, budgetErrorJson());
        co_await std::move(refusing);
        continue;
      }
      report(onStage, _stageFor(call.name));
      // Calls run one after another, which keeps the charts in call order and sends each result
      // back before the next call starts.
      Task<ReportToolResult> executing = dispatchReportTool(call.name, variantToOrderedJson(QVariant(call.args)), ctx);
      const ReportToolResult outcome = co_await std::move(executing);
      if (outcome.chart) charts.push_back(*outcome.chart);
      Task<void> answering = chat->addToolResponse(call.name, payloadJson(outcome.payload));
      co_await std::move(answering);
    }
    // Sent once, after all the refusals of this response. The loop then goes on, giving the model
    // its remaining turns to answer from what it already has.
    if (overBudget && !noticeSent) {
      Task<void> noticing = chat->addUserText(budgetNotice());
      co_await std::move(noticing);
      noticeSent = true;
    }
    report(onStage, interpretingStage());
  }

  // Reached when all 12 turns ended in tool calls. Charts already built are kept with a fixed
  // explanation; without any, the run fails.
  if (charts.empty()) throw modelFailure(unfinishedFailure());
  co_return ReportAgentResult{unfinishedWithChartAnswer(), std::move(charts)};
}
