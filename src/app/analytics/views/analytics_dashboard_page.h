// The analytics tab of the shell: the signed-in user's clinic report with its key figures and the
// AI prompt, the user's saved AI charts ("My reports") and the compliance checklist.
//
// From its first show on, the page follows the user's clinic, watches the clinic's dashboard cache
// and keeps it fresh: opening the page for a clinic asks for one refresh in the background (once
// per clinic for the life of the page), the header's button asks again. It owns the analytics repository, the
// dashboard actions (the AI answer sheet, the audit report, the key-figure drill-down; their
// prompt text is shared by the Report and My reports tabs) and the refresh controller, and hands
// data and callbacks down to the tab shown.
//
// When the page goes it releases, in this order, its views, the actions, the refresh controller
// and the ticker of the spin animation; a refresh still running then ends without touching
// anything.
#pragma once

#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "analytics/analytics_dashboard_actions.h"
#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_dashboard_refresh.h"
#include "analytics/analytics_dashboard_tab.h"
#include "analytics/analytics_repo.h"
#include "analytics/views/analytics_refresh_buttons.h"
#include "analytics/views/analytics_tabs.h"
#include "audits/views/compliance_tab.h"
#include "base/async/subscription.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/kv/kv_segmented.h"
#include "ui/page/shell_tab_page_state.h"

class Preferences;
class QVBoxLayout;

class AnalyticsDashboardPage : public ShellTabPageState {
  Q_OBJECT
 public:
  // What the page reaches; an empty member takes the product's.
  struct Services {
    AnalyticsRepo::Options repo;
    AnalyticsDashboardActions::Options actions;
    ComplianceTab::Seams compliance;
    Preferences* preferences = nullptr;  // of the report's card layout; none: the device's store
  };

  // Waiting for the first answer about the signed-in user, nobody signed in, or a clinic shown.
  enum class Phase { waiting, signedOut, clinic };

  explicit AnalyticsDashboardPage(QWidget* parent = nullptr);
  explicit AnalyticsDashboardPage(Services services, QWidget* parent = nullptr);
  ~AnalyticsDashboardPage() override;

  Phase phase() const { return _phase; }
  const std::optional<QString>& clinicId() const { return _clinicId; }
  AnalyticsDashboardTab currentTab() const { return _tab; }
  // Shows `tab` (the same tab keeps its view).
  void selectTab(AnalyticsDashboardTab tab);

  // The record built last for the clinic shown: the cache's latest, or an empty one until the
  // cache answers; none while no clinic is shown.
  const std::optional<AnalyticsDashboardData>& latestRecord() const { return _latest; }
  // Whether the report shows its loading state.
  bool showsLoading() const { return _loading; }

  AnalyticsRepo& repo();
  AnalyticsDashboardActions& actions() const { return *_actions; }
  AnalyticsDashboardRefreshController& refreshController() const { return *_refresh; }
  // The owner of the refresh icon's spin animation.
  QObject* ticker() const { return _ticker.get(); }

  // The pieces shown now; none when the phase has no such piece.
  QWidget* waitingIndicator() const { return _waiting; }
  KvPageHeader* header() const { return _header; }
  KvLabel* signedOutText() const { return _signedOutText; }
  AnalyticsDesktopRefreshButton* refreshButton() const { return _refreshButton; }
  KvSegmented* tabControl() const { return _tabControl; }
  AnalyticsTabSwitcher* switcher() const { return _switcher; }
  // The header's subtitle: "Last 30 days · Last updated 2026-03-05 09:07" or, before the cache
  // has a time, "Last 30 days · Fetching the latest report".
  QString subtitleText() const;

 protected:
  void buildTab() override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::shared_ptr<AnalyticsRepo> sharedRepo();
  void onClinic(const std::optional<QString>& clinicId);
  void onDashboard(const AnalyticsDashboardData& record);
  void clearContent();
  // Replaces the content with an empty column in the page's padding; gives the column's layout.
  QVBoxLayout* newPageColumn();
  void buildWaiting();
  void buildSignedOut();
  void buildClinic();
  void refreshView();
  QWidget* makeReportTab();
  QWidget* makeSavedReportsTab();
  QWidget* makeComplianceTab();
  void updateCurrentTabView();
  void submitPrompt();
  void retry();
  void deleteReport(const QString& reportId);

  Services _services;
  std::shared_ptr<AnalyticsRepo> _repo;
  std::unique_ptr<QObject> _ticker;
  std::unique_ptr<AnalyticsDashboardActions> _actions;
  std::unique_ptr<AnalyticsDashboardRefreshController> _refresh;

  bool _started = false;  // following the clinic, from the first show on
  Phase _phase = Phase::waiting;
  AnalyticsDashboardTab _tab = AnalyticsDashboardTab::report;
  std::optional<QString> _clinicId;
  Subscription _dashboardSubscription;
  std::optional<AnalyticsDashboardData> _data;  // the cache's latest record for the clinic
  bool _dashboardWaiting = true;
  std::optional<AnalyticsDashboardData> _latest;
  bool _loading = false;
  // What the report tab was last given: a new record (its serial), the loading and unavailable flags.
  quint64 _dataSerial = 0;
  struct ReportInputs {
    quint64 serial = 0;
    bool loading = false;
    bool unavailable = false;
    bool operator==(const ReportInputs&) const = default;
  };
  std::optional<ReportInputs> _reportInputs;

  QVBoxLayout* _layout = nullptr;
  QPointer<QWidget> _content;
  QPointer<QWidget> _waiting;
  QPointer<KvPageHeader> _header;
  QPointer<KvLabel> _signedOutText;
  QPointer<AnalyticsDesktopRefreshButton> _refreshButton;
  QPointer<KvSegmented> _tabControl;
  QPointer<AnalyticsTabSwitcher> _switcher;
};
