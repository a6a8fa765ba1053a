// The report agent: answers a free question about the clinic's figures with the on-device language
// model in a tool-calling chat, without sending the question anywhere. It borrows the engine for
// one run, refuses while a visit is recorded or the local pipeline works, lets one report run at a
// time in the whole process, and keeps the model within 12 turns and 6 executed tool calls.
//
// Everything the agent says itself (stages, refusals, fallback answers) is Swedish in every
// interface language. Nothing of the question, the queries, the rows or the answer is logged.
// Used from the UI thread's event loop only.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>
#include <vector>

#include "analytics/agent/report_agent_context.h"
#include "analytics/ai_chart_answer.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"

class GemmaEngine;

// A refusal of the agent; its text form is the message alone, shown to the user unchanged.
class AgentBusyException : public AppException {
 public:
  using AppException::AppException;
};

// The outcome of one run: the answer and the charts create_chart built, in call order.
struct ReportAgentResult {
  QString text;
  std::vector<AiChartSpec> charts;

  // One chart to show and save: without charts a "text" chart titled `title` whose explanation is
  // the answer; otherwise the first chart with the answer as its explanation.
  AiChartSpec toChartSpec(const QString& title) const;
};

class GemmaReportAgent {
 public:
  static constexpr int kMaxTurns = 12;
  static constexpr int kMaxToolCalls = 6;

  using StageCallback = std::function<void(const QString&)>;
  using AbortCheck = std::function<bool()>;

  // The collaborators; each left empty is the process-wide one.
  struct Options {
    GemmaEngine* engine = nullptr;
    std::function<bool()> isRecording;   // default: RecordingState::isRecording
    std::function<bool()> pipelineBusy;  // default: LocalPipelineService's busy flag
  };

  GemmaReportAgent();
  explicit GemmaReportAgent(Options options);

  // Whether the on-device model is installed and usable here.
  static Task<bool> isAvailable();
  // Completes when the engine's language-model runtime can be loaded here; throws (the runtime's
  // reason) when it is missing or unsupported.
  Task<void> checkRuntime();

  // Runs the chat for `query` over `ctx`. `onStage` hears what the agent does now; `shouldAbort`
  // is asked before every model turn. Refusals throw AgentBusyException; a model that gives no
  // usable answer throws an AppException "Exception: <message>"; failures of the engine or the chat
  // pass through unchanged. The run's model reference and the process-wide flag are given back on
  // every way out.
  Task<ReportAgentResult> run(QString query, ReportAgentContext ctx, StageCallback onStage = {},
                              AbortCheck shouldAbort = {});

  // Whether a report is being generated in this process now.
  static bool isGenerating();

  // The chat's instruction for the day of `today`.
  static QString _systemInstruction(const QDateTime& today);
  // What the agent reports before it executes a call of `toolName`.
  static QString _stageFor(const QString& toolName);

 private:
  struct Probes {
    std::function<bool()> isRecording;
    std::function<bool()> pipelineBusy;
  };

  // Throws the recording refusal, else the pipeline refusal, when either applies.
  static void _checkBusy(const Probes& probes);
  static Task<ReportAgentResult> _converse(GemmaEngine* engine, Probes probes, QString query, ReportAgentContext ctx,
                                           StageCallback onStage, AbortCheck shouldAbort);

  Options _options;
};
