// The logic of one AI answer sheet: runs its question on the device (the report agent) or in the
// cloud (the analytics query endpoint), keeps the stage, answer or error of the latest run, and
// saves an answer as a saved report. The sheet only draws this state and calls these operations.
//
// Every run and save checks, after each wait, that the controller is still alive: once it has
// been disposed (or destroyed) late answers, errors, stages and save outcomes change nothing and
// notify nobody, and a running agent is told to stop before its next model turn. Runs of one
// controller do not overlap through the sheet (Redo is disabled and mode changes are ignored while
// loading); should one be started anyway, only the newest run's outcome is kept.
//
// Used from the UI thread's event loop only. The question is never logged.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "analytics/agent/gemma_report_agent.h"
#include "analytics/agent/report_agent_context.h"
#include "analytics/ai_chart_answer.h"
#include "base/async/task.h"

enum class AnalyticsAiSaveStatus { skipped, saved, failed };

// "AnalyticsAiSaveStatus." followed by the value's name.
QString analyticsAiSaveStatusText(AnalyticsAiSaveStatus status);

// What one save gave: `error` is set for `failed` only.
struct AnalyticsAiSaveOutcome {
  AnalyticsAiSaveStatus status = AnalyticsAiSaveStatus::skipped;
  std::optional<QString> error;

  static AnalyticsAiSaveOutcome skipped() { return {}; }
  static AnalyticsAiSaveOutcome saved() { return {AnalyticsAiSaveStatus::saved, std::nullopt}; }
  // From the caught error's text form.
  static AnalyticsAiSaveOutcome failed(const std::exception_ptr& error);

  bool operator==(const AnalyticsAiSaveOutcome&) const = default;
};

// What the controller is made from.
struct AnalyticsAiResultInputs {
  using CloudQuery = std::function<Task<AiChartSpec>(QString question)>;
  using SaveReport = std::function<Task<void>(QString question, AiChartSpec chart)>;
  using AgentRun = std::function<Task<ReportAgentResult>(QString question, ReportAgentContext context,
                                                         GemmaReportAgent::StageCallback onStage,
                                                         GemmaReportAgent::AbortCheck shouldAbort)>;
  using ContextBuilder = std::function<ReportAgentContext()>;
  using AvailabilityTest = std::function<Task<bool>()>;

  QString question;                 // as asked; not trimmed here
  CloudQuery cloudQuery;            // the cloud endpoint's chart for the question
  SaveReport saveReport;            // adds a saved report
  AgentRun agentRun;                // GemmaReportAgent::run of the page's agent
  ContextBuilder contextBuilder;    // a new context for each on-device run
  AvailabilityTest isAvailable;     // whether the on-device model is downloaded
  bool preferOnDevice = false;
  std::function<bool()> sheetGone;  // true once the sheet is no longer shown
};

class AnalyticsAiResultController : public QObject {
  Q_OBJECT
 public:
  explicit AnalyticsAiResultController(AnalyticsAiResultInputs inputs, QObject* parent = nullptr);
  ~AnalyticsAiResultController() override;

  const QString& question() const { return _inputs.question; }
  bool loading() const { return _loading; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<AiChartSpec>& result() const { return _result; }
  const std::optional<QString>& stage() const { return _stage; }
  bool saving() const { return _saving; }
  bool saved() const { return _saved; }
  bool onDeviceAvailable() const { return _onDeviceAvailable; }
  bool onDevice() const { return _onDevice; }
  bool alive() const { return *_alive; }

  // Asks whether the model is downloaded, picks the mode (on device when preferred and
  // available) and runs the question. The sheet starts it once, without waiting.
  Task<void> initialize();
  // Runs the question in the current mode (Redo).
  Task<void> runQuery();
  // Switches the mode and runs the question again; nothing while loading or when the mode is
  // already `onDevice`.
  Task<void> setMode(bool onDevice);
  // Saves the shown answer once: `skipped` without an answer, while saving, when it is already
  // saved, or when the controller went away meanwhile (the save itself then still happened).
  Task<AnalyticsAiSaveOutcome> toggleSave();
  // Marks the controller gone and drops its listeners; work under way finishes unseen.
  void dispose();

  // The text shown for a failed run: the error's text form without its first "Exception: ".
  static QString errorTextFor(const std::exception_ptr& error);

 Q_SIGNALS:
  void changed();

 private:
  Task<AiChartSpec> _runLocalQuery(int run);
  void _setStage(const QString& text);
  bool _shouldAbort() const;
  void _setQueryRunning();
  void _notify();

  AnalyticsAiResultInputs _inputs;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _loading = true;
  std::optional<QString> _error;
  std::optional<AiChartSpec> _result;
  std::optional<QString> _stage;
  bool _saving = false;
  bool _saved = false;
  bool _onDeviceAvailable = false;
  bool _onDevice = false;
  // Counts the runs started; a run keeps its outcome only while it is the newest one.
  int _runId = 0;
};
