// Keeps the analytics page's dashboard cache fresh: one refresh at a time, at most one automatic
// refresh per clinic until the clinic changes, and the flags the page shows (the loading state,
// the banner of a clinic without a cache, the turning refresh icon).
//
// A refresh still running when its page goes away ends without touching anything: the
// controller's state lives in a shared block that the running refresh keeps, and it checks the
// disposed mark after its await.
#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <functional>
#include <memory>
#include <optional>

#include "analytics/analytics_dashboard_data.h"
#include "base/async/task.h"

class QObject;
class QWidget;

// The refresh flags of one page; they belong to `clinicId`.
struct AnalyticsDashboardRefreshState {
  bool isRefreshing = false;
  // The last refresh failed with "not-found": the clinic has no cache on the server.
  bool cacheUnavailable = false;
  // The automatic refresh was already granted for the current clinic.
  bool autoRefreshRequested = false;
  std::optional<QString> clinicId;

  // A new clinic resets the automatic-refresh and unavailable flags (a running refresh stays
  // marked); true when the clinic changed.
  bool syncClinic(const QString& id);
  // False when a refresh already runs; else marks one as running.
  bool beginRefresh();
  void endRefresh() { isRefreshing = false; }
  void markRefreshSuccess() { cacheUnavailable = false; }
  // Grants the automatic refresh once per clinic, and only for a record without any figures while
  // nothing runs and the cache is not known to be missing.
  bool consumeAutoRefreshRequest(const AnalyticsDashboardData& record);
  // Whether the page shows its loading state for `record`; `waiting`: the cache has not answered.
  bool showLoadingState(const AnalyticsDashboardData& record, bool waiting) const;

  bool operator==(const AnalyticsDashboardRefreshState&) const = default;
};

class AnalyticsDashboardRefreshController {
 public:
  static constexpr int kSpinPeriodMs = 1000;

  using RefreshFunction = std::function<Task<void>(QString clinicId)>;

  // `refresh` rebuilds the clinic's cache; `onChanged` is called after every change of the flags;
  // the spin animation is made on `ticker`.
  AnalyticsDashboardRefreshController(RefreshFunction refresh, std::function<void()> onChanged, QObject* ticker);
  ~AnalyticsDashboardRefreshController();
  AnalyticsDashboardRefreshController(const AnalyticsDashboardRefreshController&) = delete;
  AnalyticsDashboardRefreshController& operator=(const AnalyticsDashboardRefreshController&) = delete;

  const AnalyticsDashboardRefreshState& state() const;
  void setCacheUnavailable(bool unavailable);
  // Turns once per second while a refresh runs, at its start otherwise; none after dispose().
  QVariantAnimation* spinner() const;
  bool isDisposed() const;

  void syncClinicContext(const QString& clinicId);
  bool showLoadingState(const AnalyticsDashboardData& record, bool waiting) const;
  // When the automatic refresh is granted for `record`, runs it without messages after the next
  // frame of the window of `context`, if `context` is still there then.
  void maybeAutoRefresh(QWidget* context, const QString& clinicId, const AnalyticsDashboardData& record);
  // Refreshes the clinic's cache; returns at once while another refresh runs. Never fails: a
  // missing cache marks the clinic unavailable, other failures show a snack bar over `context`
  // when asked.
  Task<void> refresh(QWidget* context, QString clinicId, bool showErrorSnackBar = false);
  // Marks the controller disposed and releases the spin animation. Later calls do nothing.
  void dispose();

  struct Shared;

 private:
  std::shared_ptr<Shared> _shared;
};
