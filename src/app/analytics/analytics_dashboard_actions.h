// What the analytics page does on request: the AI answer sheet for a typed question or for the
// compliance tab's audit report, and the drill-down of a key figure. One object per page; it owns
// the prompt field's text (shared by the report and My reports tabs), the report agent's context
// factory and, from the first question on, the report agent.
//
// A sheet may stay open after its page went (the window's content is rebuilt on a change of theme
// or language, its overlays are not): the functions the sheet was given keep working on what they
// share with it, and after dispose() the page's own functions are no longer called — the page's
// figures read as none and a cloud question or save fails with a StateError.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "analytics/ai_chart_answer.h"
#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_metric_key.h"
#include "base/async/task.h"

class AnalyticsReportAgentContextFactory;
class GemmaReportAgent;
class KvTextController;
class ModalOverlay;
class QWidget;

// Construction seams of AnalyticsDashboardActions; an empty member takes its default.
struct AnalyticsDashboardActionsOptions {
  std::function<bool()> isFreeMode;                    // default: PlanModeService::isFree
  std::function<Task<bool>()> isModelDownloaded;       // default: GemmaEngine::isModelDownloaded
  std::function<Task<bool>()> isAvailable;             // default: GemmaReportAgent::isAvailable
  std::function<std::shared_ptr<GemmaReportAgent>()> makeAgent;  // default: on the process-wide engine
  std::shared_ptr<AnalyticsReportAgentContextFactory> contextFactory;  // default: with its default hooks
};

class AnalyticsDashboardActions {
 public:
  using DashboardDataSource = std::function<std::optional<AnalyticsDashboardData>()>;
  using CloudQuery = std::function<Task<AiChartSpec>(QString clinicId, QString question)>;
  using SaveReport = std::function<Task<void>(QString clinicId, QString question, AiChartSpec chart)>;
  using Options = AnalyticsDashboardActionsOptions;

  // `dashboardData` gives the figures the page shows now; `cloudQuery` is
  // AnalyticsRepoAi::queryAi and `saveReport` AnalyticsRepoSavedReports::saveReport of the page.
  AnalyticsDashboardActions(DashboardDataSource dashboardData, CloudQuery cloudQuery, SaveReport saveReport);
  AnalyticsDashboardActions(DashboardDataSource dashboardData, CloudQuery cloudQuery, SaveReport saveReport,
                            Options options);
  ~AnalyticsDashboardActions();
  AnalyticsDashboardActions(const AnalyticsDashboardActions&) = delete;
  AnalyticsDashboardActions& operator=(const AnalyticsDashboardActions&) = delete;

  // The prompt field's text; none after dispose().
  KvTextController* promptController() const;
  AnalyticsReportAgentContextFactory& contextFactory() const { return *_contextFactory; }
  // None until the first sheet opens.
  const std::shared_ptr<GemmaReportAgent>& agent() const { return _agent; }

  // Shows the AI answer sheet for `question` over the window of `context` (on the device when
  // `preferOnDevice` and the model is there, else in the cloud); completes when the sheet closes.
  Task<void> openAiSheet(QWidget* context, QString clinicId, QString question, bool preferOnDevice);
  // Asks the prompt field's question, trimmed: nothing for an empty one; otherwise clears the
  // field, takes the keyboard focus away and opens the sheet, on the device in the "free" mode.
  void submitAiPrompt(QWidget* context, QString clinicId);
  // The compliance tab's audit report: with the on-device model, the audit question of the
  // interface language on the device; without the language-model runtime, a snack bar that says
  // so; without the model, the snack bar that asks for the model. Nothing
  // when `context` or these actions went away meanwhile.
  Task<void> openAuditReport(QWidget* context, QString clinicId);
  // Shows the key figure's drill-down over the window of `context`; nothing (none) for a key
  // without one.
  ModalOverlay* openKpiDrilldown(QWidget* context, const AnalyticsDashboardData& data, AnalyticsMetricKey key);
  // Deletes the prompt field's text, then disposes the context factory. Later calls do nothing.
  void dispose();

 private:
  const std::shared_ptr<GemmaReportAgent>& _ensureAgent();

  // Cleared by dispose(); what the sheets were given checks it before calling into the page.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  DashboardDataSource _dashboardData;
  CloudQuery _cloudQuery;
  SaveReport _saveReport;
  Options _options;
  QPointer<KvTextController> _prompt;
  std::shared_ptr<AnalyticsReportAgentContextFactory> _contextFactory;
  std::shared_ptr<GemmaReportAgent> _agent;
};
