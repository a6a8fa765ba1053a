/*
 * Opens the analytics page's AI answer sheets, its audit report and its key figure drill-downs.
 * The typed prompt and the audit report both end in openAiSheet, which bundles the page's
 * functions, the shared agent and a context builder into the sheet's props. Those functions
 * capture copies and the shared `_alive` flag rather than the object itself, so a sheet can
 * outlast the page. dispose() clears the flag, and code that resumes after a wait in
 * openAuditReport tests it before touching a member again.
 */
#include "analytics/analytics_dashboard_actions.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QWidget>

#include "accounts/plan_mode_service.h"
#include "analytics/agent/analytics_report_agent_context_factory.h"
#include "analytics/agent/gemma_report_agent.h"
#include "analytics/analytics_log.h"
#include "analytics/analytics_metric_details.h"
#include "analytics/views/analytics_ai_result_sheet.h"
#include "analytics/views/analytics_kpi_drilldown.h"
#include "base/errors/repo_failure.h"
#include "base/errors/state_error.h"
#include "jobs/gemma_engine.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

namespace {

StateError pageGone() { return StateError(QStringLiteral("The analytics page has been closed")); }

// The page's functions are called only while the actions live; each call keeps its own copy of the
// function, so a sheet that goes meanwhile leaves nothing dangling.
Task<AiChartSpec> askCloud(std::shared_ptr<bool> alive, AnalyticsDashboardActions::CloudQuery query, QString clinicId,
                           QString question) {
  // Thrown inside the coroutine, so the caller meets the error when it awaits the task, like a
  // failure of the query itself.
  if (!*alive) throw pageGone();
  // `query` is a by-value parameter and so lives in this coroutine's frame. If the function is
  // itself a coroutine lambda, its captures stay valid until the wait below is over.
  Task<AiChartSpec> asking = query(std::move(clinicId), std::move(question));
  AiChartSpec chart = co_await std::move(asking);
  co_return chart;
}

// The flag is tested only before the save starts: a save already under way when the page goes runs
// on to its end. As in askCloud, the frame keeps the function alive during the wait.
Task<void> saveThrough(std::shared_ptr<bool> alive, AnalyticsDashboardActions::SaveReport save, QString clinicId,
                       QString question, AiChartSpec chart) {
  if (!*alive) throw pageGone();
  Task<void> saving = save(std::move(clinicId), std::move(question), std::move(chart));
  co_await std::move(saving);
}

}  // namespace

AnalyticsDashboardActions::AnalyticsDashboardActions(DashboardDataSource dashboardData, CloudQuery cloudQuery,
                                                     SaveReport saveReport)
    : AnalyticsDashboardActions(std::move(dashboardData), std::move(cloudQuery), std::move(saveReport), Options{}) {}

AnalyticsDashboardActions::AnalyticsDashboardActions(DashboardDataSource dashboardData, CloudQuery cloudQuery,
                                                     SaveReport saveReport, Options options)
    : _dashboardData(std::move(dashboardData)),
      _cloudQuery(std::move(cloudQuery)),
      _saveReport(std::move(saveReport)),
      _options(std::move(options)),
      _prompt(new KvTextController()) {
  // Empty hooks are filled in here once, so the other methods can call them without a test;
  // calling an empty std::function would throw std::bad_function_call.
  if (!_options.isFreeMode) _options.isFreeMode = [] { return PlanModeService::instance().isFree(); };
  if (!_options.isModelDownloaded) _options.isModelDownloaded = [] { return GemmaEngine::isModelDownloaded(); };
  if (!_options.isAvailable) _options.isAvailable = [] { return GemmaReportAgent::isAvailable(); };
  if (!_options.makeAgent) _options.makeAgent = [] { return std::make_shared<GemmaReportAgent>(); };
  // A factory handed in through the options is treated like the default one: dispose() disposes it
  // too, even if the caller still shares it.
  _contextFactory = _options.contextFactory ? _options.contextFactory
                                            : std::make_shared<AnalyticsReportAgentContextFactory>();
}

AnalyticsDashboardActions::~AnalyticsDashboardActions() { dispose(); }

KvTextController* AnalyticsDashboardActions::promptController() const { return _prompt.data(); }

// Makes the agent on first need and keeps it, so the audit report's runtime check and every sheet
// use the same one. If makeAgent throws, `_agent` stays empty and the next call tries again.
const std::shared_ptr<GemmaReportAgent>& AnalyticsDashboardActions::_ensureAgent() {
  if (!_agent) _agent = _options.makeAgent();
  return _agent;
}

Task<void> AnalyticsDashboardActions::openAiSheet(QWidget* context, QString clinicId, QString question,
                                                  bool preferOnDevice) {
  if (!context) co_return;
  AnalyticsAiResultSheetProps props;
  props.question = question;
  // The clinic id is fixed when the sheet opens, so a Redo in the sheet asks about the same clinic
  // whatever the page shows by then.
  props.cloudQuery = [alive = _alive, query = _cloudQuery, clinicId](QString asked) {
    return askCloud(alive, query, clinicId, std::move(asked));
  };
  props.saveReport = [alive = _alive, save = _saveReport, clinicId](QString asked, AiChartSpec chart) {
    return saveThrough(alive, save, clinicId, std::move(asked), std::move(chart));
  };
  props.agent = _ensureAgent();
  // The page's figures as long as the page is there; none afterwards.
  AnalyticsReportAgentContextFactory::DashboardDataSource figures = [alive = _alive, source = _dashboardData] {
    // The flag is tested before the source is called, because the source may reach into a page
    // that no longer exists. A source that was never set also reads as no figures.
    return *alive && source ? source() : std::optional<AnalyticsDashboardData>();
  };
  // `figures` is called through the factory rather than evaluated here, so the props carry a way
  // to get the figures and not a snapshot of them.
  props.contextBuilder = [factory = _contextFactory, clinicId, figures] { return factory->create(clinicId, figures); };
  props.isAvailable = _options.isAvailable;
  props.preferOnDevice = preferOnDevice;

  QPointer<ModalOverlay> overlay = AnalyticsAiResultSheet::open(context, std::move(props));
  if (!overlay) co_return;
  // Turns the overlay's destruction into something to await. QPromise can only be moved, so a
  // shared pointer lets the connected lambda hold it. There is no wait between opening and
  // connecting, so the signal cannot be missed on this thread.
  auto gone = std::make_shared<QPromise<void>>();
  gone->start();
  QFuture<void> closed = gone->future();
  QObject::connect(overlay.data(), &QObject::destroyed, [gone] { gone->finish(); });
  // No member is used after this wait, so the coroutine may finish after the actions have been
  // destroyed.
  co_await closed;
}

void AnalyticsDashboardActions::submitAiPrompt(QWidget* context, QString clinicId) {
  if (!_prompt) return;
  const QString question = _prompt->text().trimmed();
  if (question.isEmpty()) return;
  // Cleared only after the question has been copied out, and only for a question that is really
  // asked; a blank prompt stays as typed.
  _prompt->clear();
  if (context) {
    if (QWidget* focused = context->window()->focusWidget()) focused->clearFocus();
  }
  // Detached because the task completes only when the sheet closes. The free mode is read at this
  // moment, so a later change of plan does not affect the mode this sheet prefers.
  detach(openAiSheet(context, std::move(clinicId), question, _options.isFreeMode()), "analytics: AI sheet");
}

Task<void> AnalyticsDashboardActions::openAuditReport(QWidget* context, QString clinicId) {
  // Both guards are locals of the coroutine, so they stay readable after a wait even when the
  // widget or the actions are gone. They are tested again after each wait, before any widget or
  // member is used.
  const QPointer<QWidget> anchor(context);
  const std::shared_ptr<bool> alive = _alive;
  // The report is written on the device only: without the language-model runtime nothing could
  // answer, and the user is told so (not only the log).
  bool runtime = true;
  try {
    // Making the agent is inside the try as well, so a failure there counts as a missing runtime.
    // The local copy keeps the agent alive during the check.
    const std::shared_ptr<GemmaReportAgent> agent = _ensureAgent();
    Task<void> checking = agent->checkRuntime();
    co_await std::move(checking);
  } catch (...) {
    runtime = false;
    qCWarning(lcAnalytics).noquote() << QStringLiteral("audit report: the language-model runtime is unavailable: ") +
                                            exceptionText(std::current_exception());
  }
  if (!anchor || !*alive) co_return;
  if (!runtime) {
    app_messenger::showAppSnack(anchor, l10n::catalogueFor(anchor).analytics_aiRuntimeMissing());
    co_return;
  }
  // Stays false when the check throws, so a failed check shows the user the same message as a
  // missing model; only the log tells them apart.
  bool downloaded = false;
  try {
    Task<bool> asking = _options.isModelDownloaded();
    downloaded = co_await std::move(asking);
  } catch (...) {
    qCWarning(lcAnalytics).noquote() << QStringLiteral("audit report: the on-device model check failed: ") +
                                            exceptionText(std::current_exception());
  }
  if (!anchor || !*alive) co_return;
  const AppLocalizations& l10n = l10n::catalogueFor(anchor);
  if (!downloaded) {
    app_messenger::showAppSnack(anchor, l10n.analytics_aiModelMissing());
    co_return;
  }
  Task<void> opening = openAiSheet(anchor, std::move(clinicId), l10n.analytics_aiAuditQuestion(), true);
  co_await std::move(opening);
}

ModalOverlay* AnalyticsDashboardActions::openKpiDrilldown(QWidget* context, const AnalyticsDashboardData& data,
                                                         AnalyticsMetricKey key) {
  const std::optional<AnalyticsMetricSpec> metric = buildAnalyticsMetricSpec(key, data, l10n::catalogueFor(context));
  // A key without a specification ends here, so callers must expect a null overlay.
  if (!metric) return nullptr;
  return AnalyticsKpiDrilldownSheet::open(context, *metric);
}

void AnalyticsDashboardActions::dispose() {
  // Makes a second call harmless, such as the destructor's after an explicit dispose().
  if (!*_alive) return;
  *_alive = false;
  // Deleting through the QPointer resets it to null, which is how promptController() comes to
  // return none and submitAiPrompt() to return early afterwards.
  delete _prompt.data();
  _contextFactory->dispose();
}
