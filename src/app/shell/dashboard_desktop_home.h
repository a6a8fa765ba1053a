// What the Home tab shows: the greeting header, the recorder card and, beside it (below it in a
// narrow window), today's bookings (signed in only) and the latest on-device recordings. It holds
// no business logic: the controller hands it `DashboardHomeProps` at every change. Under the header
// it says, for as long as it holds, that the job store cannot be written, what the preferences
// database has to tell (named by its file, with what to do) and which recordings a crash left that
// could not become visits; above them, the banner over interrupted recordings
// (hidden while there are none). While a visit is
// recorded it redraws the clock, the greeting and the counts twice a second.
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "accounts/current_user_document.h"
#include "accounts/organization_access.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/value_notifier.h"
#include "base/files/set_aside.h"
#include "base/prefs/preferences.h"
#include "jobs/local_job_store.h"
#include "jobs/local_recording_job.h"
#include "schedule/booking.h"
#include "shell/dashboard_home_props.h"
#include "shell/dashboard_recorder_card.h"
#include "shell/dashboard_side_cards.h"
#include "shell/recording_recovery_banner.h"
#include "ui/widgets/tour_anchor.h"

class KvNarrowWatch;
class KvPaneScroll;
class QVBoxLayout;

class DashboardDesktopHome : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 500;
  static constexpr int kGap = 24;

  // What the layout reads itself; an empty member takes the product's.
  struct Services {
    ValueNotifier<QList<LocalRecordingJob>>* jobs = nullptr;  // LocalPipelineService's job list
    std::function<void()> ensureJobsLoaded;
    ValueNotifier<std::optional<QString>>* storeUnwritable = nullptr;  // LocalPipelineService's
    ValueNotifier<std::optional<PreferencesProblem>>* preferencesProblem = nullptr;  // Preferences::instance()'s
    ValueNotifier<QStringList>* keptRecordings = nullptr;              // LocalPipelineService's
    ValueNotifier<QStringList>* filesNotRemoved = nullptr;             // LocalPipelineService's
    ValueNotifier<QStringList>* removalsRefused = nullptr;             // LocalPipelineService's
    // Where records are kept for an account that is not on this computer.
    ValueNotifier<QStringList>* visitsForNoAccount = nullptr;   // LocalPipelineService's keptForNoAccount
    ValueNotifier<QStringList>* recordsForNoAccount = nullptr;  // KeptCopies' forNoAccount
    ValueNotifier<std::optional<LocalJobStore::Unreadable>>* unreadableJobs = nullptr;  // LocalPipelineService's
    // The copies kept of other files that could not be read whole, and a new look for them.
    ValueNotifier<QList<set_aside::Copy>>* keptCopies = nullptr;  // KeptCopies'
    std::function<void()> refreshKeptCopies;
    std::function<std::optional<QString>()> accountUid;  // the signed-in account; none: nobody
    std::function<Stream<QList<Booking>>(const QDateTime& moment)> watchDay;
    std::function<Stream<ShellUserState>()> shellUser;
    std::function<Stream<UserOrganizationAccess>()> organizationAccess;
    std::function<TourAnchorKeyRef(const QString& anchorId)> anchors;  // none: no tour anchors
    ValueNotifier<QList<RecoverySession>>* recoverySessions = nullptr;  // RecordingRecoveryService's
  };

  explicit DashboardDesktopHome(Services services, QWidget* parent = nullptr);

  void setProps(DashboardHomeProps props);
  const DashboardHomeProps& props() const { return _props; }

  DashboardRecorderCard* recorderCard() const { return _recorder; }
  RecordingRecoveryBanner* recoveryBanner() const { return _recoveryBanner; }
  DashboardTodayCard* todayCard() const { return _today; }  // none without a user
  DashboardRecentCard* recentCard() const { return _recent; }
  DashboardProcessQueuePanel* processQueuePanel() const { return _queuePanel; }  // none without one
  bool isNarrowLayout() const { return _narrow; }
  // The texts of the store and left-behind recording alerts, in order; empty when none shows.
  QStringList alertTexts() const { return _alertTexts; }
  bool isTicking() const { return _tick.isActive(); }
  const QString& headerEyebrow() const { return _eyebrow; }
  const QString& headerTitle() const { return _title; }
  const QString& headerSubtitle() const { return _subtitle; }

 private:
  void build();
  void buildBody();
  void placeContent();
  void refreshHeader();
  void refreshAlerts();
  void syncTicker(bool wasRecording);
  void onTick();
  std::chrono::milliseconds elapsed() const;

  Services _services;
  DashboardHomeProps _props;
  bool _built = false;
  bool _narrow = false;
  KvNarrowWatch* _watch;
  QVBoxLayout* _root;  // of _content: the banner, header, alerts and cards
  QWidget* _content;
  KvPaneScroll* _scroll = nullptr;  // narrow: _content scrolls whole, its header with it
  QWidget* _header = nullptr;
  RecordingRecoveryBanner* _recoveryBanner = nullptr;
  QWidget* _body = nullptr;
  QWidget* _alerts = nullptr;
  QStringList _alertTexts;
  Subscription _storeSub;
  Subscription _preferencesSub;
  Subscription _keptSub;
  Subscription _notRemovedSub;
  Subscription _refusedSub;
  Subscription _visitsForNoAccountSub;
  Subscription _recordsForNoAccountSub;
  Subscription _unreadableSub;
  Subscription _keptCopiesSub;
  QPointer<DashboardRecorderCard> _recorder;
  QPointer<DashboardTodayCard> _today;
  QPointer<DashboardRecentCard> _recent;
  QPointer<DashboardProcessQueuePanel> _queuePanel;
  QTimer _tick;
  std::optional<QDateTime> _startedAt;  // start of a cloud-mode recording as seen here
  Subscription _jobsSub;
  Subscription _userSub;
  Subscription _orgSub;
  std::optional<ShellUserState> _user;
  std::optional<UserOrganizationAccess> _org;
  QString _eyebrow;
  QString _title;
  QString _subtitle;
};
