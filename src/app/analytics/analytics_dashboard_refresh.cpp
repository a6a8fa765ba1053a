/*
 * Runs dashboard refreshes one at a time, by request or once automatically for a clinic without
 * data, and reports their progress. The state's flags decide whether a run may start and whether
 * the page shows loading; runRefresh sets and clears them around the wait. Controller, scheduled
 * callback and running coroutine hold the same Shared block, so a run can end after the controller
 * has gone. Once `disposed` is set, such a run changes no state and notifies nobody.
 */
#include "analytics/analytics_dashboard_refresh.h"

#include <QWidget>

#include "analytics/analytics_log.h"
#include "base/errors/backend_failure.h"
#include "base/errors/repo_failure.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/widgets/after_next_frame.h"
#include "ui/widgets/app_messenger.h"

// A new clinic gets its own automatic refresh and a fresh view of its cache. `isRefreshing` is
// left alone because a run still under way clears it when it ends.
bool AnalyticsDashboardRefreshState::syncClinic(const QString& id) {
  if (clinicId == id) return false;
  clinicId = id;
  autoRefreshRequested = false;
  cacheUnavailable = false;
  return true;
}

bool AnalyticsDashboardRefreshState::beginRefresh() {
  if (isRefreshing) return false;
  isRefreshing = true;
  return true;
}

// The request is used up only when true is returned. A refusal because a refresh is running leaves
// it open for a later call.
bool AnalyticsDashboardRefreshState::consumeAutoRefreshRequest(const AnalyticsDashboardData& record) {
  if (autoRefreshRequested || isRefreshing || cacheUnavailable || record.hasAnyPayload()) return false;
  autoRefreshRequested = true;
  return true;
}

bool AnalyticsDashboardRefreshState::showLoadingState(const AnalyticsDashboardData& record, bool waiting) const {
  if (record.hasAnyPayload()) return false;
  // An empty record counts as loading while a refresh runs or before the automatic one was
  // requested. After that only `waiting` decides: requested, finished and not waiting gives false,
  // so the page can show its empty state.
  if (isRefreshing || !autoRefreshRequested) return true;
  return waiting;
}

struct AnalyticsDashboardRefreshController::Shared {
  RefreshFunction refresh;
  std::function<void()> onChanged;
  // Owned by the ticker object, which may delete it before the controller goes; the QPointer then
  // reads null.
  QPointer<QVariantAnimation> spinner;
  AnalyticsDashboardRefreshState state;
  bool disposed = false;

  void changed() const {
    if (!disposed && onChanged) onChanged();
  }
};

namespace {

void showRefreshFailure(const QPointer<QWidget>& context, bool asked, const std::optional<QString>& code) {
  // An automatic run passes false for `asked`, so its failures reach the log but not the user.
  if (!asked || !context) return;
  const AppLocalizations& l10n = l10n::catalogueFor(context);
  app_messenger::showAppSnack(context, code ? l10n.analytics_refreshFailedSnackWithCode(*code)
                                            : l10n.analytics_refreshFailedSnack());
}

Task<void> runRefresh(std::shared_ptr<AnalyticsDashboardRefreshController::Shared> shared, QPointer<QWidget> context,
                      QString clinicId, bool showErrorSnackBar) {
  // The disposed test comes first so that a late call does not mark the state as refreshing. A
  // second run during the first returns here without a message.
  if (shared->disposed || !shared->state.beginRefresh()) co_return;
  shared->changed();
  if (shared->spinner) shared->spinner->start();
  try {
    // The function stays in `shared`, which this coroutine holds, so what it captured remains
    // valid during the wait.
    Task<void> pending = shared->refresh(clinicId);
    co_await std::move(pending);
    if (!shared->disposed) {
      shared->state.markRefreshSuccess();
      shared->changed();
    }
  } catch (const BackendFailure& failure) {
    if (!shared->disposed) {
      if (failure.isNotFound()) {
        // A missing cache is kept as a state instead of being reported as an error. It stops
        // further automatic requests for this clinic, while a refresh asked for by the user can
        // still run.
        shared->state.cacheUnavailable = true;
        shared->changed();
      } else {
        qCWarning(lcAnalytics).noquote() << QStringLiteral("Dashboard refresh failed: ") + failure.toString();
        showRefreshFailure(context, showErrorSnackBar, failure.code());
      }
    }
  } catch (...) {
    if (!shared->disposed) {
      qCWarning(lcAnalytics).noquote() << QStringLiteral("Dashboard refresh failed: ") +
                                              exceptionText(std::current_exception());
      showRefreshFailure(context, showErrorSnackBar, std::nullopt);
    }
  }
  if (shared->disposed) co_return;
  // Success and every caught failure meet here. Without this step beginRefresh would refuse all
  // later runs.
  shared->state.endRefresh();
  shared->changed();
  if (QVariantAnimation* spinner = shared->spinner) {
    spinner->stop();
    // Stopping leaves the animation at its current value, so it is set back to the start;
    // otherwise an icon stopped at 0.4 would stay turned.
    spinner->setCurrentTime(0);
  }
}

}  // namespace

AnalyticsDashboardRefreshController::AnalyticsDashboardRefreshController(RefreshFunction refresh,
                                                                         std::function<void()> onChanged,
                                                                         QObject* ticker)
    : _shared(std::make_shared<Shared>()) {
  _shared->refresh = std::move(refresh);
  _shared->onChanged = std::move(onChanged);
  auto* spinner = new QVariantAnimation(ticker);
  spinner->setStartValue(0.0);
  spinner->setEndValue(1.0);
  spinner->setDuration(kSpinPeriodMs);
  // Loops until stopped. The value rises from 0 to 1 in each period, so halfway through it is 0.5.
  spinner->setLoopCount(-1);
  _shared->spinner = spinner;
}

AnalyticsDashboardRefreshController::~AnalyticsDashboardRefreshController() { dispose(); }

const AnalyticsDashboardRefreshState& AnalyticsDashboardRefreshController::state() const { return _shared->state; }

void AnalyticsDashboardRefreshController::setCacheUnavailable(bool unavailable) {
  _shared->state.cacheUnavailable = unavailable;
}

QVariantAnimation* AnalyticsDashboardRefreshController::spinner() const { return _shared->spinner; }

bool AnalyticsDashboardRefreshController::isDisposed() const { return _shared->disposed; }

void AnalyticsDashboardRefreshController::syncClinicContext(const QString& clinicId) {
  _shared->state.syncClinic(clinicId);
}

bool AnalyticsDashboardRefreshController::showLoadingState(const AnalyticsDashboardData& record, bool waiting) const {
  return _shared->state.showLoadingState(record, waiting);
}

void AnalyticsDashboardRefreshController::maybeAutoRefresh(QWidget* context, const QString& clinicId,
                                                           const AnalyticsDashboardData& record) {
  if (_shared->disposed || !_shared->state.consumeAutoRefreshRequest(record)) return;
  // The request is already used up at this point, so repeated calls before the next frame schedule
  // nothing more. Waiting for the frame also keeps the change notice that runRefresh sends at its
  // start out of the caller's own call.
  AfterNextFrame::schedule(context, [shared = _shared, context = QPointer<QWidget>(context), clinicId] {
    if (!context || shared->disposed) return;
    detach(runRefresh(shared, context, clinicId, false), "analytics: automatic refresh");
  });
}

Task<void> AnalyticsDashboardRefreshController::refresh(QWidget* context, QString clinicId, bool showErrorSnackBar) {
  // Hands over the shared block instead of `this`, so the returned task does not depend on the
  // controller's lifetime.
  return runRefresh(_shared, QPointer<QWidget>(context), std::move(clinicId), showErrorSnackBar);
}

void AnalyticsDashboardRefreshController::dispose() {
  if (_shared->disposed) return;
  // Set before the spinner is deleted, so a run that resumes later sees it and leaves state,
  // callback and spinner alone.
  _shared->disposed = true;
  delete _shared->spinner.data();
}
