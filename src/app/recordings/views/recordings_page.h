// The Recordings tab: the signed-in user's cloud library and pending local recordings, with the
// on-device jobs of the local pipeline, in one master–detail view.
//
// The library is kept in the process-wide session cache, so a page made later shows it at once.
// The page fetches it when the first connectivity answer arrives, and again (a refresh, with the
// snack "Recordings refreshed" unless the view asked) after every finished upload and after a new
// recording. Refreshes are coalesced. While a fetch runs the page shows only a progress
// indicator; a fetch that fails shows an error with "Retry", and the cache forgets it.
//
// The page is kept alive while other tabs are shown. When the user signs out or another user
// signs in it forgets the list, the chosen row and the cache at once and loads anew, so nothing
// of the previous user stays on screen. While some item lacks its transcript or summary the
// metadata poller asks for the flags every 30 s. No log line names a patient.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/async/periodic_timer.h"
#include "base/async/shared_operation.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "jobs/recording_uploads_repo.h"
#include "recordings/recording_library_list_controller.h"
#include "recordings/recording_library_metadata_poller.h"
#include "recordings/recording_library_session_cache.h"
#include "recordings/recordings_repo.h"
#include "recordings/views/recordings_desktop_view.h"
#include "ui/page/shell_tab_page_state.h"

class KvButton;
class LocalPipelineService;
class QVBoxLayout;

class RecordingsPage : public ShellTabPageState {
  Q_OBJECT
 public:
  // What the page reaches; an empty member takes the product's.
  struct Services {
    RecordingsRepo::Options recordings;
    RecordingUploadsRepo::Options uploads;
    std::function<Task<QStringList>()> checkConnectivity;       // default: Connectivity
    std::function<Stream<QStringList>()> connectivityChanges;   // default: Connectivity
    std::function<Stream<std::monostate>()> uploadDone;         // default: UploadSyncService's
    // The signed-in uid, its current state first; default: the uploads repository's.
    std::function<Stream<std::optional<QString>>()> uidChanges;
    LocalPipelineService* pipeline = nullptr;          // default: LocalPipelineService::instance()
    RecordingLibrarySessionCache* cache = nullptr;     // default: the process-wide one
    PeriodicTimerFactory timers;                       // the poller's; default: the event loop's
    RecordingsDesktopView::Panes panes;
    std::function<TourAnchorKeyRef(const QString& anchorId)> anchors;  // none: no tour anchors
  };

  explicit RecordingsPage(QWidget* parent = nullptr);
  explicit RecordingsPage(Services services, QWidget* parent = nullptr);
  ~RecordingsPage() override;

  bool isOnline() const { return _online; }
  bool isLoading() const { return _loading; }
  bool loadFailed() const { return _loadFailed; }
  bool isRefreshing() const { return _refresh.has_value(); }
  const RecordingLibraryListController& list() const { return _list; }
  RecordingLibraryMetadataPoller& poller() { return *_poller; }

  // The view while one is shown; none while loading or after a failed load.
  RecordingsDesktopView* view() const { return _view; }
  KvButton* retryButton() const { return _retry; }

  // Reloads the library (forced), showing the snack when asked; waits for a refresh in flight
  // instead of starting a second one. A failure is passed on.
  Task<void> refresh(bool showSnack = true);
  // Loads the library: from the cache unless forced. A failure is passed on.
  Task<void> load(bool force);

 protected:
  void buildTab() override;

 private:
  static Task<RecordingLibraryItemList> fetchIntoCache(std::shared_ptr<RecordingsRepo> recordings,
                                                       std::shared_ptr<RecordingUploadsRepo> uploads, bool online,
                                                       RecordingLibrarySessionCache* cache, quint64 generation);
  static Task<void> loadFor(RecordingsPage* self, PageLifetime life, bool force);
  static Task<void> refreshFor(RecordingsPage* self, PageLifetime life, bool showSnack);
  static Task<void> refreshAfterRecording(RecordingsPage* self, PageLifetime life);
  void start();
  void onUid(const std::optional<QString>& uid);
  void scheduleRecentRefresh();

  Services _services;
  std::shared_ptr<RecordingsRepo> _recordings;
  std::shared_ptr<RecordingUploadsRepo> _uploads;
  RecordingLibrarySessionCache& _cache;
  LocalPipelineService* _pipeline;
  RecordingLibraryListController _list;
  std::unique_ptr<RecordingLibraryMetadataPoller> _poller;

  bool _online = true;
  bool _loading = true;
  bool _loadFailed = false;
  quint64 _loadSerial = 0;
  std::optional<SharedOperation<void>> _refresh;
  bool _recentRefreshScheduled = false;
  bool _uidKnown = false;
  std::optional<QString> _uid;

  QVBoxLayout* _layout = nullptr;
  QPointer<QWidget> _shown;
  QPointer<RecordingsDesktopView> _view;
  QPointer<KvButton> _retry;
};
