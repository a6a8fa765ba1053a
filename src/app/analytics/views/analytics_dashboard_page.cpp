/*
 * Follows the signed-in user's clinic and shows one of three views: a spinner, a signed-out
 * notice, or the clinic's header and tabs. A clinic id enters through onClinic, which drops the
 * previous clinic's state, subscribes to the new dashboard cache and builds the widgets; each
 * cached record then enters through onDashboard. For a clinic both paths end in refreshView, which
 * derives the record and loading flag to show and pushes them into the header, the controls and
 * the current tab. Widgets are replaced on a clinic change, so the page holds them by QPointer,
 * and callbacks handed out check that the page still exists.
 */
#include "analytics/views/analytics_dashboard_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "analytics/agent/analytics_report_agent_context_factory.h"
#include "analytics/analytics_log.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "analytics/views/analytics_refresh_buttons.h"
#include "analytics/views/analytics_report_tab.h"
#include "analytics/views/analytics_saved_reports.h"
#include "analytics/views/analytics_tabs.h"
#include "base/errors/repo_failure.h"
#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "jobs/local_jobs_stats.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/kv/kv_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {

// The parts of the subtitle are joined with a middle dot between spaces.
const QString kSeparator = QStringLiteral(" \u00B7 ");

// The shared pointer is taken by value, so the coroutine frame keeps the repository alive across
// the suspension even if the page is destroyed meanwhile.
Task<void> refreshOn(std::shared_ptr<AnalyticsRepo> repo, QString clinicId) {
  co_await repo->refreshClinicDashboard(std::move(clinicId));
}

// `notConfigured`: what the user reads when the build has no analytics query service.
Task<AiChartSpec> queryOn(std::shared_ptr<AnalyticsRepo> repo, QString clinicId, QString question, QString notConfigured) {
  // Optional, because the chart is assigned inside the try block and returned after it.
  std::optional<AiChartSpec> chart;
  try {
    Task<AiChartSpec> asking = repo->queryAi(std::move(clinicId), std::move(question));
    chart = co_await std::move(asking);
  } catch (const AnalyticsServiceNotConfiguredException&) {
    // Only the missing-service case is turned into a readable message; any other exception passes
    // unchanged to whoever awaits the task.
    throw AnalyticsQueryException(notConfigured);
  }
  co_return std::move(*chart);
}

// Everything is taken by value, so the frame owns the question and the chart until the save has
// ended.
Task<void> saveOn(std::shared_ptr<AnalyticsRepo> repo, QString clinicId, QString question, AiChartSpec chart) {
  co_await repo->saveReport(std::move(clinicId), std::move(question), std::move(chart));
}

// A failed delete is logged; the report stays listed until a delete succeeds.
Task<void> deleteOn(std::shared_ptr<AnalyticsRepo> repo, QString clinicId, QString reportId) {
  // Nothing is rethrown: deleteReport detaches this task, so no caller is waiting that could
  // handle the error.
  try {
    co_await repo->deleteReport(std::move(clinicId), std::move(reportId));
  } catch (...) {
    qCWarning(lcAnalytics).noquote() << QStringLiteral("Deleting a saved report failed: ") +
                                            exceptionText(std::current_exception());
  }
}

}  // namespace

AnalyticsDashboardPage::AnalyticsDashboardPage(QWidget* parent) : AnalyticsDashboardPage(Services{}, parent) {}

// The ticker is made in the initialiser list because the refresh controller, created in the body,
// receives its raw pointer. The clinic is not followed yet; that begins in showEvent, and until
// then the page shows the spinner.
AnalyticsDashboardPage::AnalyticsDashboardPage(Services services, QWidget* parent)
    : ShellTabPageState(parent), _services(std::move(services)), _ticker(std::make_unique<QObject>()) {
  initState();
  setObjectName(QStringLiteral("analytics_page"));

  // The sheets and the refresh keep the repository alive while they run; the page's own figures
  // are read only until the actions are disposed.
  _actions = std::make_unique<AnalyticsDashboardActions>(
      [this] { return _latest; },
      [this](QString clinicId, QString question) {
        // The text is looked up now, while the page exists, and passed on as a string, so the
        // coroutine has no need of the page after a suspension.
        return queryOn(sharedRepo(), std::move(clinicId), std::move(question),
                       l10n::catalogueFor(this).analytics_noQueryService());
      },
      [this](QString clinicId, QString question, AiChartSpec chart) {
        return saveOn(sharedRepo(), std::move(clinicId), std::move(question), std::move(chart));
      },
      _services.actions);
  // The refresh function captures the repository itself and not the page, so a refresh in progress
  // does not depend on the page's lifetime. This call to sharedRepo also means that the repository
  // is created during construction.
  _refresh = std::make_unique<AnalyticsDashboardRefreshController>(
      [repo = sharedRepo()](QString clinicId) { return refreshOn(repo, std::move(clinicId)); },
      [guard = QPointer<AnalyticsDashboardPage>(this)] {
        // A refresh may report back when the page is gone or no longer mounted, so both are
        // checked before the view is touched.
        if (guard && guard->mounted()) guard->refreshView();
      },
      _ticker.get());

  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  _layout->setSpacing(0);
  buildWaiting();

  // onClinic assigns a new subscription for each clinic. The disposer therefore captures the page
  // and cancels whichever subscription is current when it runs.
  addDisposer([this] { _dashboardSubscription.cancel(); });
}

// The shell makes every tab's page at start-up; this one follows the clinic (and asks for its
// refresh) only once it is first shown.
void AnalyticsDashboardPage::showEvent(QShowEvent* event) {
  ShellTabPageState::showEvent(event);
  // A show event arrives each time the tab is shown, and a second listener would handle every
  // clinic change twice. A show while the page is not mounted leaves the flag unset, so a later
  // one can still start it.
  if (_started || !mounted()) return;
  _started = true;
  listenStream<std::optional<QString>>(repo().currentClinicIdChanges(),
                                       [this](const std::optional<QString>& id) { onClinic(id); });
}

AnalyticsDashboardPage::~AnalyticsDashboardPage() {
  // Called here and not left to the base destructor, because the disposer registered in the
  // constructor uses a member of this class, which is destroyed before the base destructor runs.
  dispose();
  // The views first: they hold the prompt text the actions own.
  delete _content.data();
  _actions->dispose();
  _refresh->dispose();
  // Last, because the refresh controller was given this object as a raw pointer and has to be
  // disposed first.
  _ticker.reset();
}

// Creates the repository on first use and returns the same instance afterwards, so the page's
// watches, refreshes, questions, saves and deletes share one. The option is changed on a local
// copy; _services.repo stays as it was given.
std::shared_ptr<AnalyticsRepo> AnalyticsDashboardPage::sharedRepo() {
  if (!_repo) {
    AnalyticsRepo::Options options = _services.repo;
    // The refresh always goes through the app's own callable client.
    options.useCallablePlugin = [] { return false; };
    _repo = std::make_shared<AnalyticsRepo>(std::move(options));
  }
  return _repo;
}

AnalyticsRepo& AnalyticsDashboardPage::repo() { return *sharedRepo(); }

// The choice is stored in every phase but shown only for a clinic. A tab picked while signed out
// is used later, when buildClinic reads _tab.
void AnalyticsDashboardPage::selectTab(AnalyticsDashboardTab tab) {
  _tab = tab;
  if (_phase == Phase::clinic) refreshView();
}

// Brings the existing clinic view up to date without building its widgets anew. In the other
// phases there is nothing to update.
void AnalyticsDashboardPage::buildTab() {
  if (_phase == Phase::clinic) refreshView();
}

void AnalyticsDashboardPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AnalyticsDashboardTheme::of(this).background);
}

// No record, a record without a time and an invalid time all lead to the "fetching" text, so the
// header never shows an empty date.
QString AnalyticsDashboardPage::subtitleText() const {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const std::optional<PreciseDateTime> at = _latest ? _latest->generatedAt() : std::nullopt;
  const QString when = at && at->dateTime().isValid() ? l10n.analytics_pageLastUpdated(bidi_text::isolated(date_fmt::ymdHmLocal(at->dateTime())))
                                                      : l10n.analytics_pageFetchingLatest();
  return l10n.analytics_pageLastThirtyDays() + kSeparator + when;
}

// ---- the clinic and its cache ----

void AnalyticsDashboardPage::onClinic(const std::optional<QString>& clinicId) {
  // An answer that repeats the current clinic is ignored, which keeps the widgets and the
  // subscription. The waiting phase is excepted because _clinicId starts out empty: a first answer
  // of "nobody signed in" equals it, and without the exception the spinner would stay instead of
  // the signed-out view.
  if (_phase != Phase::waiting && clinicId == _clinicId) return;
  _clinicId = clinicId;
  // onDashboard does not check which clinic a record belongs to, so the old watch is cancelled
  // before the state is cleared for the new clinic.
  _dashboardSubscription.cancel();
  _data.reset();
  _latest.reset();
  _dashboardWaiting = true;
  // Dropping the data counts as a change of record, so the serial moves here as well as in
  // onDashboard.
  ++_dataSerial;
  if (!clinicId) {
    _phase = Phase::signedOut;
    buildSignedOut();
    return;
  }
  // Set before the calls below, since refreshView returns at once in any other phase.
  _phase = Phase::clinic;
  _refresh->syncClinicContext(*clinicId);
  const QPointer<AnalyticsDashboardPage> guard(this);
  const QString id = *clinicId;
  _dashboardSubscription = repo().watchClinicDashboard(id).listen(
      [guard](const AnalyticsDashboardData& record) {
        if (guard && guard->mounted()) guard->onDashboard(record);
      },
      [guard, id](std::exception_ptr error) {
        qCWarning(lcAnalytics).noquote() << QStringLiteral("Dashboard cache watch failed: ") + exceptionText(error);
        // The id captured when the watch began is compared with the current one, so a late error
        // from an earlier clinic cannot end the waiting state of the clinic now shown.
        if (!guard || !guard->mounted() || guard->_clinicId != id) return;
        // A failed watch counts as an answer. Waiting ends, and a record that arrived before the
        // error stays in use.
        guard->_dashboardWaiting = false;
        guard->refreshView();
      });
  // The widgets come first: refreshView fills in what buildClinic leaves open, such as the refresh
  // button's handler.
  buildClinic();
  refreshView();
}

// The serial moves with each record, even one equal to the last. updateCurrentTabView can then
// compare a number instead of whole records.
void AnalyticsDashboardPage::onDashboard(const AnalyticsDashboardData& record) {
  _data = record;
  _dashboardWaiting = false;
  ++_dataSerial;
  refreshView();
}

// ---- views ----

void AnalyticsDashboardPage::clearContent() {
  if (_content) {
    _layout->removeWidget(_content);
    // Hidden now, deleted later: a callback of one of its views may be running.
    _content->hide();
    _content->deleteLater();
  }
  // deleteLater leaves the old widgets alive for a while, so the QPointers would not clear by
  // themselves yet. They are reset here so that refreshView cannot go on updating hidden widgets.
  _content = nullptr;
  _waiting = nullptr;
  _header = nullptr;
  _signedOutText = nullptr;
  _refreshButton = nullptr;
  _tabControl = nullptr;
  _switcher = nullptr;
  // The inputs describe a report view that is going away; keeping them could make a new view look
  // up to date.
  _reportInputs.reset();
}

// Built once, by the constructor. The spinner stays until the first answer reaches onClinic, whose
// build methods replace it through newPageColumn.
void AnalyticsDashboardPage::buildWaiting() {
  clearContent();
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  _waiting = new KvSpinner({}, content);
  column->addWidget(_waiting, 0, Qt::AlignCenter);
  _content = content;
  _layout->addWidget(content);
}

// The page body, not the column, becomes _content and goes into the page's layout. Callers reach
// the column as the parentWidget() of the returned layout and use it as the parent of their
// pieces.
QVBoxLayout* AnalyticsDashboardPage::newPageColumn() {
  clearContent();
  auto* column = new QWidget();
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* body = new KvPageBody(column, this);
  _content = body;
  _layout->addWidget(body);
  return layout;
}

void AnalyticsDashboardPage::buildSignedOut() {
  QVBoxLayout* layout = newPageColumn();
  QWidget* column = layout->parentWidget();
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  _header = new KvPageHeader({.eyebrow = l10n.analytics_headerEyebrow(), .title = l10n.analytics_headerTitle()}, column);
  layout->addWidget(_header);
  _signedOutText = new KvLabel({.text = l10n.analytics_pageSignedOut(), .color = &KvTokens::mutedText, .maxLines = 3},
                               column);
  // Equal stretches above and below keep the notice in the middle of the space under the header.
  layout->addStretch(1);
  layout->addWidget(_signedOutText, 0, Qt::AlignCenter);
  layout->addStretch(1);
}

void AnalyticsDashboardPage::buildClinic() {
  QVBoxLayout* layout = newPageColumn();
  QWidget* column = layout->parentWidget();
  const AppLocalizations& l10n = l10n::catalogueFor(this);

  const QPointer<AnalyticsDashboardPage> guard(this);
  // Made without a handler; the refreshView call that follows in onClinic supplies it, together
  // with the busy state.
  _refreshButton = new AnalyticsDesktopRefreshButton({.spin = _refresh->spinner(), .label = l10n.analytics_refreshReport()});
  _refreshButton->setObjectName(QStringLiteral("analyticsRefresh"));
  QList<KvSegmentTab> tabs;
  tabs << KvSegmentTab{analyticsDashboardTabName(AnalyticsDashboardTab::report), l10n.analytics_tabReport()}
       << KvSegmentTab{analyticsDashboardTabName(AnalyticsDashboardTab::myReports), l10n.analytics_tabMyReports()}
       << KvSegmentTab{analyticsDashboardTabName(AnalyticsDashboardTab::compliance), l10n.analytics_tabCompliance()};
  // The segment ids are the tabs' names, so the id reported on a change can be turned back into a
  // tab. An id that matches no tab is ignored.
  _tabControl = new KvSegmented({.tabs = tabs,
                                 .selectedId = analyticsDashboardTabName(_tab),
                                 .onChanged = [guard](const QString& id) {
                                   const std::optional<AnalyticsDashboardTab> tab = analyticsDashboardTabFromName(id);
                                   if (guard && tab) guard->selectTab(*tab);
                                 }});
  _tabControl->setObjectName(QStringLiteral("analyticsTabs"));
  _header = new KvPageHeader({.eyebrow = l10n.analytics_headerEyebrow(),
                              .title = l10n.analytics_headerTitle(),
                              .subtitle = subtitleText(),
                              .actions = {_refreshButton, _tabControl}},
                             column);
  layout->addWidget(_header);

  // The switcher receives functions that make the views, not the views themselves. Each reads the
  // page's state at the moment it is called, so a view made later starts with the record of that
  // time.
  AnalyticsTabViews views;
  views.report = [guard]() -> QWidget* { return guard ? guard->makeReportTab() : nullptr; };
  views.myReports = [guard]() -> QWidget* { return guard ? guard->makeSavedReportsTab() : nullptr; };
  views.compliance = [guard]() -> QWidget* { return guard ? guard->makeComplianceTab() : nullptr; };
  _switcher = new AnalyticsTabSwitcher(_tab, std::move(views));
  layout->addWidget(new KvPaneScroll(_switcher, {}, column), 1);
}

// The single place where state becomes visible: new records, watch errors, refresh progress and
// tab changes all come through here. It may run often, so it updates the existing widgets and
// makes a new view only when the tab has changed.
void AnalyticsDashboardPage::refreshView() {
  if (_phase != Phase::clinic || !_clinicId) return;
  const QString clinicId = *_clinicId;
  _latest = _data ? *_data : AnalyticsDashboardData::fromDocs(clinicId, {});
  // Offered on every pass; the controller decides whether a refresh is due. It comes before the
  // loading state and the busy flag are read, so that they can already reflect a refresh started
  // here.
  _refresh->maybeAutoRefresh(this, clinicId, *_latest);
  _loading = _refresh->showLoadingState(*_latest, _dashboardWaiting);

  if (_header && _header->subtitle()) _header->subtitle()->setText(subtitleText());
  if (_refreshButton) {
    const AppLocalizations& l10n = l10n::catalogueFor(this);
    std::function<void()> onRefresh;
    // While a refresh runs the handler stays empty, so a tap on the button has nothing to call.
    if (!_refresh->state().isRefreshing) {
      onRefresh = [guard = QPointer<AnalyticsDashboardPage>(this)] {
        if (guard) guard->retry();
      };
    }
    _refreshButton->setProps({.busy = _refresh->state().isRefreshing,
                              .spin = _refresh->spinner(),
                              .label = l10n.analytics_refreshReport(),
                              .onRefresh = std::move(onRefresh)});
  }
  if (_tabControl) {
    // The current props are copied and only the selection is changed, which keeps the tabs and the
    // change handler set in buildClinic.
    KvSegmented::Props props = _tabControl->props();
    props.selectedId = analyticsDashboardTabName(_tab);
    _tabControl->setProps(std::move(props));
  }
  if (_switcher) {
    if (_switcher->tab() != _tab) {
      // Cleared before setTab and not after it: makeReportTab records the inputs again when it
      // makes the report view, and a later reset would lose them.
      _reportInputs.reset();
      _switcher->setTab(_tab);
    } else {
      updateCurrentTabView();
    }
  }
}

// Gives an empty widget rather than null when there is no clinic, and an empty record when none
// has been derived yet, so the switcher gets a view in both cases.
QWidget* AnalyticsDashboardPage::makeReportTab() {
  if (!_clinicId) return new QWidget();
  AnalyticsReportTabBody::Props props;
  props.data = _latest ? *_latest : AnalyticsDashboardData::fromDocs(*_clinicId, {});
  props.showLoading = _loading;
  props.unavailable = _refresh->state().cacheUnavailable;
  props.promptController = _actions->promptController();
  const QPointer<AnalyticsDashboardPage> guard(this);
  props.onSubmitPrompt = [guard] {
    if (guard) guard->submitPrompt();
  };
  props.onRetry = [guard] {
    if (guard) guard->retry();
  };
  props.onOpenMetric = [guard](AnalyticsMetricKey key) {
    // The record is read at the tap and not captured here, so the drill-down opens with the
    // figures current at that moment.
    if (guard && guard->_latest) guard->_actions->openKpiDrilldown(guard, *guard->_latest, key);
  };
  // Remembers what the view was built with, so that the next refreshView passes new props only if
  // something has changed since.
  _reportInputs = ReportInputs{_dataSerial, props.showLoading, props.unavailable};
  // Made inside the page, so that its language and theme reach it from the start.
  return new AnalyticsReportTabBody(std::move(props), _services.preferences, this);
}

// The list arrives as a stream bound to this clinic, so updateCurrentTabView has nothing to push
// into this view. A change of clinic replaces the view along with the rest of the content.
QWidget* AnalyticsDashboardPage::makeSavedReportsTab() {
  if (!_clinicId) return new QWidget();
  const QPointer<AnalyticsDashboardPage> guard(this);
  return new AnalyticsSavedReportsTab(
      repo().watchSavedReports(*_clinicId), _actions->promptController(),
      [guard] {
        if (guard) guard->submitPrompt();
      },
      [guard](const QString& reportId) {
        if (guard) guard->deleteReport(reportId);
      },
      this);
}

QWidget* AnalyticsDashboardPage::makeComplianceTab() {
  if (!_clinicId) return new QWidget();
  const QPointer<AnalyticsDashboardPage> guard(this);
  // Captured by value, so the audit report opens for the clinic this view was made for, whatever
  // _clinicId holds at the tap.
  const QString clinicId = *_clinicId;
  ComplianceTab::Seams seams = _services.compliance;
  // Filled in only when the services bring no source of their own; the change is made on a copy of
  // the seams.
  if (!seams.localJobsStats) seams.localJobsStats = currentLocalJobsStats;
  return new ComplianceTab(
      clinicId, AnalyticsReportAgentContextFactory::claimsCacheFor(_latest),
      [guard, clinicId] {
        if (guard) detach(guard->_actions->openAuditReport(guard, clinicId), "analytics: audit report");
      },
      this, std::move(seams));
}

void AnalyticsDashboardPage::updateCurrentTabView() {
  QWidget* view = _switcher ? _switcher->currentView() : nullptr;
  if (!view || !_clinicId) return;
  // The view's type decides what is passed on. The saved-reports view matches neither branch and
  // is left alone.
  if (auto* report = qobject_cast<AnalyticsReportTabBody*>(view)) {
    const ReportInputs inputs{_dataSerial, _loading, _refresh->state().cacheUnavailable};
    // Refresh progress also leads here, so unchanged inputs stop at this point. A view made with
    // {1, false, false} gets new props when loading turns true; another pass with {1, true, false}
    // returns here, and the next record, with serial 2, goes through again.
    if (_reportInputs == inputs) return;
    _reportInputs = inputs;
    AnalyticsReportTabBody::Props props = report->props();
    // Only refreshView calls this method, and it sets _latest first, so the record is present.
    props.data = *_latest;
    props.showLoading = inputs.loading;
    props.unavailable = inputs.unavailable;
    report->setProps(std::move(props));
  } else if (auto* compliance = qobject_cast<ComplianceTab*>(view)) {
    const QString clinicId = *_clinicId;
    const QPointer<AnalyticsDashboardPage> guard(this);
    // Passed on at every pass, without a comparison like the report's; the callback is made anew
    // for the clinic now shown.
    compliance->setInputs(clinicId, AnalyticsReportAgentContextFactory::claimsCacheFor(_latest), [guard, clinicId] {
      if (guard) detach(guard->_actions->openAuditReport(guard, clinicId), "analytics: audit report");
    });
  }
}

// ---- actions ----

void AnalyticsDashboardPage::submitPrompt() {
  // The question itself is not passed: its text lives in the actions' prompt controller, which
  // both prompt views edit.
  if (_clinicId) _actions->submitAiPrompt(this, *_clinicId);
}

// Serves both the header's button and the report's retry callback. The task is detached, and its
// progress comes back through the controller's callback to refreshView.
void AnalyticsDashboardPage::retry() {
  if (_clinicId) detach(_refresh->refresh(this, *_clinicId, true), "analytics: refresh");
}

// Removes nothing from the list itself; the saved-reports view shows what its watch delivers. The
// task holds the repository, so the delete can finish after the page has gone.
void AnalyticsDashboardPage::deleteReport(const QString& reportId) {
  if (_clinicId) detach(deleteOn(sharedRepo(), *_clinicId, reportId), "analytics: delete report");
}
