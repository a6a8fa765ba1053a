/*
 * Runs one question against the on-device agent or the cloud and holds the loading, stage, result,
 * error and save state, sending changed() as it moves. initialize() settles which model answers
 * and starts the first run; setMode() switches model and runs again. Each coroutine copies the
 * shared _alive flag before it waits and tests it afterwards, since the controller may be gone by
 * then. The run number does the same job for answers that a newer run has replaced.
 */
#include "analytics/analytics_ai_result_controller.h"

#include "analytics/analytics_log.h"
#include "base/errors/repo_failure.h"

QString analyticsAiSaveStatusText(AnalyticsAiSaveStatus status) {
  switch (status) {
    case AnalyticsAiSaveStatus::skipped:
      return QStringLiteral("AnalyticsAiSaveStatus.skipped");
    case AnalyticsAiSaveStatus::saved:
      return QStringLiteral("AnalyticsAiSaveStatus.saved");
    case AnalyticsAiSaveStatus::failed:
      return QStringLiteral("AnalyticsAiSaveStatus.failed");
  }
  // Reached when no case above matches; such a value counts as skipped.
  return QStringLiteral("AnalyticsAiSaveStatus.skipped");
}

AnalyticsAiSaveOutcome AnalyticsAiSaveOutcome::failed(const std::exception_ptr& error) {
  return {AnalyticsAiSaveStatus::failed, exceptionText(error)};
}

AnalyticsAiResultController::AnalyticsAiResultController(AnalyticsAiResultInputs inputs, QObject* parent)
    : QObject(parent), _inputs(std::move(inputs)) {}

// Waiting coroutines hold their own pointer to the flag, so they can still read it after this
// object is destroyed and stop before touching a member.
AnalyticsAiResultController::~AnalyticsAiResultController() { *_alive = false; }

QString AnalyticsAiResultController::errorTextFor(const std::exception_ptr& error) {
  QString text = exceptionText(error);
  const QLatin1String prefix("Exception: ");
  const qsizetype at = text.indexOf(prefix);
  // The first match is removed wherever it stands, not only at the start: "Exception: timeout"
  // becomes "timeout".
  if (at >= 0) text.remove(at, prefix.size());
  return text;
}

Task<void> AnalyticsAiResultController::initialize() {
  const std::shared_ptr<bool> alive = _alive;
  bool available = false;
  try {
    Task<bool> asking = _inputs.isAvailable();
    available = co_await std::move(asking);
  } catch (...) {
    // Counted as no model: the cloud answers instead.
    qCWarning(lcAnalytics).noquote() << QStringLiteral("AI sheet: the on-device model check failed: ") +
                                            exceptionText(std::current_exception());
  }
  if (!*alive) co_return;
  _onDeviceAvailable = available;
  // The preference counts only when the model is there; preferred but unavailable means the cloud.
  _onDevice = _inputs.preferOnDevice && available;
  _notify();
  Task<void> running = runQuery();
  co_await std::move(running);
}

Task<void> AnalyticsAiResultController::runQuery() {
  const std::shared_ptr<bool> alive = _alive;
  // If run 1 is still waiting when run 2 starts, _runId is 2, and run 1 drops its answer or error
  // when it returns.
  const int run = ++_runId;
  _setQueryRunning();
  const QString question = _inputs.question;
  std::optional<AiChartSpec> answer;
  std::exception_ptr failure;
  try {
    if (_onDevice) {
      Task<AiChartSpec> local = _runLocalQuery(run);
      AiChartSpec chart = co_await std::move(local);
      answer = std::move(chart);
    } else {
      Task<AiChartSpec> cloud = _inputs.cloudQuery(question);
      AiChartSpec chart = co_await std::move(cloud);
      answer = std::move(chart);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The flag must be tested first, because reading _runId needs a living controller.
  if (!*alive || run != _runId) co_return;
  if (failure) {
    _error = errorTextFor(failure);
  } else {
    _result = std::move(answer);
  }
  _loading = false;
  _notify();
}

Task<AiChartSpec> AnalyticsAiResultController::_runLocalQuery(int run) {
  const std::shared_ptr<bool> alive = _alive;
  ReportAgentContext context = _inputs.contextBuilder();
  // Both callbacks may outlive this controller: they look at the flag before anything else.
  GemmaReportAgent::StageCallback onStage = [this, alive, run](const QString& text) {
    if (*alive && run == _runId) _setStage(text);
  };
  GemmaReportAgent::AbortCheck shouldAbort = [this, alive] { return !*alive || _shouldAbort(); };
  const QString question = _inputs.question;
  Task<ReportAgentResult> running =
      _inputs.agentRun(question, std::move(context), std::move(onStage), std::move(shouldAbort));
  // From here on only locals are used, so the controller may be gone when the agent finishes.
  const ReportAgentResult outcome = co_await std::move(running);
  AiChartSpec chart = outcome.toChartSpec(question);
  co_return chart;
}

Task<void> AnalyticsAiResultController::setMode(bool onDevice) {
  // Refused while a run is loading, and a repeat of the current mode does not ask the question
  // again.
  if (_loading || _onDevice == onDevice) co_return;
  _onDevice = onDevice;
  _notify();
  Task<void> running = runQuery();
  co_await std::move(running);
}

Task<AnalyticsAiSaveOutcome> AnalyticsAiResultController::toggleSave() {
  AnalyticsAiSaveOutcome outcome = AnalyticsAiSaveOutcome::skipped();
  // A saved answer is not unsaved by a second call: that call is skipped, as is one made while a
  // save is under way.
  if (!_result || _saving || _saved) co_return outcome;
  const std::shared_ptr<bool> alive = _alive;
  const int run = _runId;
  _saving = true;
  _notify();
  const QString question = _inputs.question;
  // Copied because a new run clears _result while the save is still waiting.
  const AiChartSpec chart = *_result;
  std::exception_ptr failure;
  try {
    Task<void> saving = _inputs.saveReport(question, chart);
    co_await std::move(saving);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reports skipped even if the save went through, as no state is left to update.
  if (!*alive) co_return outcome;
  _saving = false;
  if (failure) {
    outcome = AnalyticsAiSaveOutcome::failed(failure);
  } else {
    // A new run started meanwhile shows another answer, which has not been saved.
    if (run == _runId) _saved = true;
    outcome = AnalyticsAiSaveOutcome::saved();
  }
  _notify();
  co_return outcome;
}

void AnalyticsAiResultController::dispose() {
  *_alive = false;
  // Drops the listeners at once; the cleared flag stops later signals and makes waiting runs end
  // without storing anything.
  disconnect(this, &AnalyticsAiResultController::changed, nullptr, nullptr);
}

void AnalyticsAiResultController::_setStage(const QString& text) {
  if (!*_alive) return;
  _stage = text;
  _notify();
}

bool AnalyticsAiResultController::_shouldAbort() const {
  if (!*_alive) return true;
  // Without a sheetGone callback, only the end of the controller aborts the agent.
  return _inputs.sheetGone ? _inputs.sheetGone() : false;
}

void AnalyticsAiResultController::_setQueryRunning() {
  _loading = true;
  // Old answer and error go together, so a finished run leaves just one of them set. Clearing
  // _saved lets the next answer be saved.
  _error.reset();
  _result.reset();
  _stage.reset();
  _saved = false;
  _notify();
}

void AnalyticsAiResultController::_notify() {
  if (*_alive) Q_EMIT changed();
}
