/*
 * Fills the recordings tab with one list merged from files waiting on the device and the cloud
 * library, and keeps it current. The events wired in start() lead to load(), directly or through
 * refresh(), which forces a fetch. fetchIntoCache() stores its result in a session cache that can
 * outlive the page; load() then puts it into _list, builds and restarts the poller. The coroutines
 * hold the page as a raw pointer beside a PageLifetime, so after a wait mounted() has to be
 * checked before the page is touched.
 */
#include "recordings/views/recordings_page.h"

#include <QSet>
#include <QVBoxLayout>

#include "base/async/later.h"
#include "jobs/local_pipeline_service.h"
#include "platform/connectivity.h"
#include "recording/recording_state.h"
#include "recordings/recordings_log.h"
#include "recordings/upload_sync_service.h"
#include "recordings/views/local_recording_detail_pane.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/circular_progress_indicator.h"

namespace {

// An empty answer counts as offline, and one real entry is enough: "none" beside "wifi" is online.
bool anyConnection(const QStringList& results) {
  for (const QString& r : results)
    if (r != QLatin1String("none")) return true;
  return false;
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The repository stays alive until its read has ended, also when the page goes first.
Task<std::optional<RecordingLibraryFlags>> fetchFlagsHolding(std::shared_ptr<RecordingsRepo> repo) {
  Task<std::optional<RecordingLibraryFlags>> reading = repo->fetchCurrentLibraryFlags();
  std::optional<RecordingLibraryFlags> flags = co_await std::move(reading);
  co_return flags;
}

}  // namespace

RecordingsPage::RecordingsPage(QWidget* parent) : RecordingsPage(Services{}, parent) {}

RecordingsPage::RecordingsPage(Services services, QWidget* parent)
    : ShellTabPageState(parent),
      _services(std::move(services)),
      _recordings(std::make_shared<RecordingsRepo>(_services.recordings)),
      _uploads(std::make_shared<RecordingUploadsRepo>(_services.uploads)),
      _cache(_services.cache ? *_services.cache : RecordingLibrarySessionCache::instance()),
      _pipeline(_services.pipeline ? _services.pipeline : &LocalPipelineService::instance()) {
  setObjectName(QStringLiteral("recordings_page"));
  initState();
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);

  RecordingLibraryMetadataPoller::Options poller;
  poller.list = &_list;
  // The lambda holds the repository by shared pointer and not through the page, so a read under
  // way does not depend on the page's members.
  poller.fetchFlags = [repo = _recordings] { return fetchFlagsHolding(repo); };
  poller.isOnline = [this] { return _online; };
  poller.isShown = [life = lifetime()] { return life.mounted(); };
  poller.onChanged = [this] { rebuild(); };
  poller.timers = _services.timers;
  _poller = std::make_unique<RecordingLibraryMetadataPoller>(std::move(poller));
  addDisposer([this] { _poller->dispose(); });

  detach(_pipeline->ensureLoaded(), "recordings: job store");
  // The layout and the poller must exist by now: a load that ends restarts the poller, and a
  // change of user restarts it and builds.
  start();
  build();
}

// Runs in this destructor's body, while the poller and the list it points to are still alive.
RecordingsPage::~RecordingsPage() { dispose(); }

void RecordingsPage::start() {
  // 1. A recording was just made: refresh, then lower the flag.
  listenTo(RecordingState::hasRecentlyRecordedNotifier(), [this] {
    if (RecordingState::hasRecentlyRecorded()) scheduleRecentRefresh();
  });
  if (RecordingState::hasRecentlyRecorded()) scheduleRecentRefresh();

  // 2. The signed-in user.
  Stream<std::optional<QString>> uids =
      _services.uidChanges ? _services.uidChanges() : _uploads->currentUploadUidChanges();
  listenStream<std::optional<QString>>(uids, [this](const std::optional<QString>& uid) { onUid(uid); });

  // 3. The first connectivity answer starts the first load.
  auto firstLoad = [](RecordingsPage* self, PageLifetime life,
                      std::function<Task<QStringList>()> check) -> Task<void> {
    bool online = true;
    try {
      Task<QStringList> asking = check ? check() : Connectivity::checkConnectivity();
      const QStringList results = co_await std::move(asking);
      online = anyConnection(results);
    } catch (...) {
      // Without an answer the page still loads, as if online.
      qCWarning(lcRecordings).noquote() << QStringLiteral("Connectivity check failed: ") +
                                               describeError(std::current_exception());
    }
    // The page may have gone during the check, so nothing of self is read before this test.
    if (!life.mounted()) co_return;
    self->_online = online;
    Task<void> loading = self->load(false);
    co_await std::move(loading);
  };
  // The lambda captures nothing because its coroutine outlives the closure; page, lifetime and
  // check are passed as parameters, which the coroutine's own frame keeps.
  detach(firstLoad(this, lifetime(), _services.checkConnectivity), "recordings: first load");

  // 4. Connectivity changes only set the online state.
  Stream<QStringList> changes =
      _services.connectivityChanges ? _services.connectivityChanges() : Connectivity::onConnectivityChanged();
  listenStream<QStringList>(changes, [this](const QStringList& results) { _online = anyConnection(results); });

  // 5. Every finished upload refreshes, with the snack.
  Stream<std::monostate> uploads =
      _services.uploadDone ? _services.uploadDone() : UploadSyncService::instance().onUploadDone();
  listenStream<std::monostate>(uploads, [this](const std::monostate&) { detach(refresh(true), "recordings: refresh after upload"); });
}

// The first event only records the user, as the first load is started by the connectivity answer.
// For the events "a", "a", "b", only the last one counts as a change and reloads. The old values
// are read before the fields are overwritten.
void RecordingsPage::onUid(const std::optional<QString>& uid) {
  const bool changed = _uidKnown && uid != _uid;
  const bool wasKnown = _uidKnown;
  _uidKnown = true;
  _uid = uid;
  if (!uid && wasKnown) _cache.clear();
  if (!changed) return;
  // Another user, or nobody: nothing of the previous user's library may stay.
  qCInfo(lcRecordings).noquote() << QStringLiteral("Recordings: signed-in user changed; reloading");
  _cache.clear();
  _list.clear();
  _poller->restart();  // nothing is outstanding: stops
  ++_loadSerial;       // a load of the previous user ends unheard
  // Without this a refresh for the new user would join the one still running for the previous
  // user.
  _refresh.reset();
  _loading = true;
  _loadFailed = false;
  build();  // drops the view, and with it the search, the filter and the chosen row
  detach(load(false), "recordings: load after a change of user");
}

// The flag folds repeated notifications into one refresh. It stays set until
// refreshAfterRecording() has ended, not just until the delayed call runs.
void RecordingsPage::scheduleRecentRefresh() {
  if (_recentRefreshScheduled) return;
  _recentRefreshScheduled = true;
  const PageLifetime life = lifetime();
  runLater([this, life] {
    if (!life.mounted()) return;
    detach(refreshAfterRecording(this, life), "recordings: refresh after a recording");
  }, this);
}

Task<void> RecordingsPage::refreshAfterRecording(RecordingsPage* self, PageLifetime life) {
  // The failure is held back so that the shared flag is lowered after a failed refresh too, and
  // even when the page has gone. It is rethrown last, for detach() to receive.
  std::exception_ptr failure;
  try {
    Task<void> refreshing = self->refresh(true);
    co_await std::move(refreshing);
  } catch (...) {
    failure = std::current_exception();
  }
  RecordingState::setHasRecentlyRecorded(false);
  if (life.mounted()) self->_recentRefreshScheduled = false;
  if (failure) std::rethrow_exception(failure);
}

Task<void> RecordingsPage::refresh(bool showSnack) { return refreshFor(this, lifetime(), showSnack); }

Task<void> RecordingsPage::refreshFor(RecordingsPage* self, PageLifetime life, bool showSnack) {
  if (!life.mounted()) co_return;
  if (self->_refresh) {
    // A refresh already running is joined instead of started twice. The copy keeps the operation
    // usable if _refresh is reset during the wait. A joining caller shows no snack; that is left
    // to the caller that started the refresh.
    const SharedOperation<void> running = *self->_refresh;
    Task<void> waiting = running.wait();
    co_await std::move(waiting);
    co_return;
  }
  RecordingsRepo::clearStorageMissCache();
  const SharedOperation<void> op = SharedOperation<void>::start(self->load(true));
  if (!op.isFinished()) self->_refresh = op;
  std::exception_ptr failure;
  try {
    Task<void> waiting = op.wait();
    co_await std::move(waiting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!life.mounted()) co_return;
  // After a change of user _refresh may already hold a newer operation, which this older one must
  // not clear.
  if (self->_refresh && *self->_refresh == op) self->_refresh.reset();
  if (failure) std::rethrow_exception(failure);
  if (showSnack) self->showSnack(l10n::catalogueFor(self).recordings_tab_refreshed());
}

Task<void> RecordingsPage::load(bool force) { return loadFor(this, lifetime(), force); }

// Takes the cached items, joins a fetch in flight or starts a new one, in that order; force skips
// the first two. Failures are rethrown to the caller after the page has been updated.
Task<void> RecordingsPage::loadFor(RecordingsPage* self, PageLifetime life, bool force) {
  qCInfo(lcRecordings).noquote() << QStringLiteral("_loadRecordingsCached(force: ") + boolText(force) +
                                        QStringLiteral(")");
  if (!life.mounted()) co_return;
  RecordingLibrarySessionCache& cache = self->_cache;
  if (!force && cache.items()) {
    // Makes any load still waiting stale, so that its later result cannot replace the items set
    // here.
    ++self->_loadSerial;
    self->_list.setItems(*cache.items());
    self->_loading = false;
    self->_loadFailed = false;
    self->build();
    self->_poller->restart();
    co_return;
  }
  SharedOperation<RecordingLibraryItemList> op;
  if (!force && cache.loadInFlight()) {
    op = *cache.loadInFlight();
  } else {
    // The generation is drawn before the fetch starts because the fetch hands it back to the cache
    // when it stores its items or fails.
    const quint64 generation = cache.beginLoad();
    op = SharedOperation<RecordingLibraryItemList>::start(
        fetchIntoCache(self->_recordings, self->_uploads, self->_online, &cache, generation));
    cache.setLoadInFlight(generation, op);
  }
  // Numbers this load. If load 1 is waiting when a forced load 2 starts, load 1 finds 1 != 2 on
  // its return and leaves the list, the flags and the poller alone.
  const quint64 serial = ++self->_loadSerial;
  // An operation that finished at once skips the spinner. Otherwise the build replaces the current
  // view, also during a refresh, and the view's own state goes with it.
  if (!op.isFinished()) {
    self->_loading = true;
    self->_loadFailed = false;
    self->build();
  }
  RecordingLibraryItemList items;
  try {
    Task<RecordingLibraryItemList> waiting = op.wait();
    items = co_await std::move(waiting);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (life.mounted() && serial == self->_loadSerial) {
      self->_loading = false;
      self->_loadFailed = true;
      self->build();
    }
    std::rethrow_exception(failure);
  }
  if (!life.mounted() || serial != self->_loadSerial) co_return;
  self->_list.setItems(items);
  self->_loading = false;
  self->_loadFailed = false;
  self->build();
  // Comes after setItems(), since the poller works on _list through a pointer.
  self->_poller->restart();
}

// Static and given all it needs, so the fetch can finish and fill the cache after the page has
// closed. The cache is a plain pointer and must outlive it.
Task<RecordingLibraryItemList> RecordingsPage::fetchIntoCache(std::shared_ptr<RecordingsRepo> recordings,
                                                              std::shared_ptr<RecordingUploadsRepo> uploads,
                                                              bool online, RecordingLibrarySessionCache* cache,
                                                              quint64 generation) {
  qCInfo(lcRecordings).noquote() << QStringLiteral("_fetchRecordings() [online=") + boolText(online) +
                                        QStringLiteral("]");
  try {
    // The device is read before the cloud. A file whose upload ends between the two reads then
    // turns up in both and is sorted out below; read the other way round, it could be missing from
    // both.
    Task<QStringList> listing = uploads->listPendingLocalAudioFileNamesForCurrentPlatform();
    const QStringList pending = co_await std::move(listing);
    std::optional<RecordingLibraryCloudSnapshot> snapshot;
    if (online) {
      Task<std::optional<RecordingLibraryCloudSnapshot>> reading = recordings->fetchCurrentLibraryCloudSnapshot();
      snapshot = co_await std::move(reading);
    }
    QList<RecordingItem> values;
    // With pending a, b and uploaded b, c, b is deleted from the device and only a is merged with
    // the cloud items. Without a snapshot, offline or because none came back, the pending files
    // are listed alone and none is deleted.
    if (snapshot) {
      const QSet<QString> uploaded = snapshot->uploadedAudioNames();
      QSet<QString> done;
      QStringList waiting;
      for (const QString& name : pending) {
        if (uploaded.contains(name)) done.insert(name);
        else waiting << name;
      }
      if (!done.isEmpty()) {
        Task<void> deleting = uploads->deletePendingLocalAudioFilesNamed(done);
        co_await std::move(deleting);
      }
      values = RecordingLibraryItems::mergeLocalAndCloud(*snapshot, waiting);
    } else {
      values = RecordingLibraryItems::pendingLocal(pending);
    }
    RecordingLibraryItemList items;
    items.reserve(values.size());
    for (RecordingItem& value : values) items << std::make_shared<RecordingItem>(std::move(value));
    cache->storeLoaded(generation, items);
    co_return items;
  } catch (...) {
    cache->forgetFailedLoad(generation);
    qCWarning(lcRecordings).noquote() << QStringLiteral("Recordings could not be loaded: ") +
                                             describeError(std::current_exception());
    throw;
  }
}

void RecordingsPage::buildTab() {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  if (_loading || _loadFailed) {
    const QString state = _loading ? QStringLiteral("recordingsLoading") : QStringLiteral("recordingsLoadFailed");
    // Keeps the widget when the state is unchanged, so repeated builds do not restart the spinner.
    if (_shown && _shown->objectName() == state) return;
    if (_view) {
      _view->hide();
      // Deletion is deferred because a build can be triggered from a button inside the widget
      // being replaced. While a view is up, _shown is the same widget, so the next block hides and
      // schedules it again, which Qt permits.
      _view->deleteLater();
      _view = nullptr;
    }
    if (_shown) {
      _shown->hide();
      _shown->deleteLater();
    }
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    if (_loading) {
      box->setObjectName(QStringLiteral("recordingsLoading"));
      column->addWidget(new CircularProgressIndicator(box), 0, Qt::AlignCenter);
    } else {
      box->setObjectName(QStringLiteral("recordingsLoadFailed"));
      auto* text = new KvLabel({.text = l10n.recordings_tab_loadFailed(), .fontSize = 15, .color = &KvTokens::mutedText}, box);
      column->addWidget(text, 0, Qt::AlignCenter);
      column->addSpacing(12);
      const PageLifetime life = lifetime();
      _retry = new KvButton({.label = l10n.recordings_tab_retry(),
                             .onPressed = [this, life] {
                               if (life.mounted()) detach(refresh(false), "recordings: retry");
                             }},
                            box);
      column->addWidget(_retry, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    _layout->addWidget(box);
    _shown = box;
    return;
  }
  if (_view) {
    // The existing view takes the new items in place, which keeps its search, filter and chosen
    // row.
    _view->setItems(_list.items());
    return;
  }
  if (_shown) {
    _shown->hide();
    _shown->deleteLater();
  }
  RecordingsDesktopView::Inputs inputs;
  inputs.items = _list.items();
  const PageLifetime life = lifetime();
  inputs.refresh = [this, life] {
    if (life.mounted()) detach(refresh(false), "recordings: refresh from the view");
  };
  inputs.jobs = &_pipeline->jobs;
  inputs.panes = _services.panes;
  if (!inputs.panes.local) {
    // An on-device job opens its pane over the page's own pipeline.
    inputs.panes.local = [pipeline = _pipeline](const QString& jobId, RecordingsLocalPaneActions actions,
                                                QWidget* parent) -> QWidget* {
      LocalRecordingDetailPane::Services services;
      services.pipeline = pipeline;
      return new LocalRecordingDetailPane(jobId, {std::move(actions.onDeleted), std::move(actions.onBack)},
                                          std::move(services), parent);
    };
  }
  inputs.anchors = _services.anchors;
  _view = new RecordingsDesktopView(std::move(inputs), this);
  _layout->addWidget(_view);
  _shown = _view;
}
