/*
 * Runs a patient's chart between the database, the device's cache and the screens. `load` finds
 * the user and the patient, takes in the cached findings, then subscribes; each snapshot then
 * replaces the stored findings, with unsettled writes laid over it. `_startWrite` queues a batch
 * behind the previous one, and the outcome goes through `_settleInFlight`, `_undo` and the shared
 * `BackgroundWrites`. Coroutines can outlast the object, so they hold what they need by shared
 * pointer or copy and touch members after a wait only while `_alive` still reads true.
 */
#include "odontogram/findings_repository.h"

#include <QCoroFuture>

#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/firestore/fs_paths.h"
#include "odontogram/finding_event.h"
#include "odontogram/findings_cache.h"
#include "odontogram/odontogram_log.h"

namespace {

// The limit as it appears in the timeout message: 20 seconds reads "20000 ms".
QString millisText(std::chrono::milliseconds ms) { return QString::number(ms.count()) + QStringLiteral(" ms"); }

}  // namespace

FindingsRepository::FindingsRepository(QString patientPersonalId, ActorProvider actorProvider, QObject* parent)
    : FindingsRepository(std::move(patientPersonalId), std::move(actorProvider), Options{}, parent) {}

FindingsRepository::FindingsRepository(QString patientPersonalId, ActorProvider actorProvider, Options options,
                                       QObject* parent)
    : QObject(parent),
      _patientPersonalId(std::move(patientPersonalId)),
      _actorProvider(std::move(actorProvider)),
      _options(std::move(options)) {
  if (!_options.currentUid)
    _options.currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
  if (!_options.database) _options.database = &FsDatabase::instance();
  if (!_options.preferences) _options.preferences = &Preferences::instance();
  // Has to follow the database default above, because the database is asked for its timers first;
  // Qt's are used when it has none.
  if (!_options.timers) _options.timers = _options.database->timers() ? _options.database->timers() : qtPeriodicTimers();
}

FindingsRepository::~FindingsRepository() {
  // Listening stops before `_alive` is cleared. Writes still running hold a copy of the flag: from
  // then on they leave the object alone but still report their outcome to `_writes`.
  dispose();
  *_alive = false;
}

void FindingsRepository::dispose() {
  if (_disposed) return;
  _disposed = true;
  _subscription.cancel();
  // Set before the event goes out, so that a wait for the first snapshot wakes to find the chart
  // closed instead of running to its time limit.
  _listening->ended = true;
  _listening->settled.add(0);
}

std::optional<QString> FindingsRepository::currentUserUid() const {
  if (_uid) return _uid;
  return _options.currentUid();
}

QString FindingsRepository::currentUserIdOrAnonymous() const {
  return currentUserUid().value_or(QStringLiteral("anonymous"));
}

void FindingsRepository::setSessionDrafts(const QList<Finding>& drafts) {
  _replaceDrafts(drafts);
  _rebuildByFdi();
  _notify();
}

Task<void> FindingsRepository::writesLanded() { return BackgroundWrites::whenLanded(_writes); }

void FindingsRepository::_notify() {
  if (!_disposed) Q_EMIT changed();
}

Preferences& FindingsRepository::_prefs() const { return *_options.preferences; }

QString FindingsRepository::_cacheKey() const { return FindingsRepositoryCache::_cacheKey(_uid, _patientId); }

FsCollectionRef FindingsRepository::_findingsCollection() const {
  return FsPaths::odontogramFindings(_uid.value_or(QString()), _patientId.value_or(QString()), *_options.database);
}

FsCollectionRef FindingsRepository::_eventsCollection() const {
  return FsPaths::findingEvents(_uid.value_or(QString()), _patientId.value_or(QString()), *_options.database);
}

// ---- Loading and listening ----

Task<void> FindingsRepository::load() {
  // The coroutine keeps its own hold on the flag: the object may be gone after the lookup, and
  // `_alive` could then no longer be read through it.
  const std::shared_ptr<bool> alive = _alive;
  _status = RepoStatus::loading;
  _errorText.reset();
  _notify();

  std::exception_ptr failure;
  try {
    _uid = _options.currentUid();
    if (!_uid) {
      _status = RepoStatus::unauthenticated;
      _notify();
      co_return;
    }
    const std::optional<QString> patientId = co_await _lookupByPersonalId(*_uid);
    // `*alive` is tested first, since `_disposed` can be read only while the object exists.
    if (!*alive || _disposed) co_return;
    _patientId = patientId;
    if (!_patientId) {
      _status = RepoStatus::patientNotFound;
      _notify();
      co_return;
    }

    // The cached copy goes in before listening starts, so that it cannot overwrite a newer
    // snapshot.
    _hydrateFromCache();
    _notify();

    const Stream<FsQuerySnapshot> snapshots = _findingsCollection().snapshots();
    _subscription = snapshots.listen([this](const FsQuerySnapshot& snapshot) { _onSnapshot(snapshot); },
                                     [this](std::exception_ptr error) { _onListeningError(error); });
  } catch (...) {
    failure = std::current_exception();
  }
  // After destruction there is no state left to set. A disposed repository that still exists
  // records the error, while `_notify` stays silent.
  if (!failure || !*alive) co_return;
  const QString text = describeError(failure);
  qCWarning(lcOdontogram).noquote() << QStringLiteral("load error: ") + text;
  _errorText = text;
  _status = RepoStatus::error;
  _notify();
}

Task<std::optional<QString>> FindingsRepository::_lookupByPersonalId(QString clinicId) {
  const QString personalId = _patientPersonalId.trimmed();
  if (personalId.isEmpty()) co_return std::nullopt;
  const FsQuery query = FsPaths::patientByPersonalId(clinicId, personalId, *_options.database);
  // After this wait only locals are used, so the coroutine may resume when the repository is
  // already destroyed.
  const FsQuerySnapshot result = co_await query.get();
  if (result.isEmpty()) co_return std::nullopt;
  co_return result.docs.front().id();
}

void FindingsRepository::_hydrateFromCache() {
  try {
    // Without a cached copy the status still becomes `ready`, with nothing put into the chart.
    // `snapshotSeen` stays false, which tells this state from one the database has confirmed.
    const std::optional<QList<Finding>> cached = FindingsRepositoryCache::read(_prefs(), _cacheKey());
    if (!cached) {
      _status = RepoStatus::ready;
      return;
    }
    _stored.clear();
    for (const Finding& f : *cached) _stored.put(f);
    _rebuildByFdi();
    _status = RepoStatus::ready;
  } catch (...) {
    // The status stays `loading`: the first snapshot brings the findings.
    qCWarning(lcOdontogram).noquote() << QStringLiteral("_hydrateFromCache error: ") +
                                             describeError(std::current_exception());
  }
}

void FindingsRepository::_onSnapshot(const FsQuerySnapshot& snapshot) {
  // Built aside and moved in whole, so that a finding missing from the snapshot leaves the chart
  // too. A document that cannot be parsed is skipped without losing the others.
  FindingMap fresh;
  for (const FsDocumentSnapshot& doc : snapshot.docs) {
    try {
      nlohmann::ordered_json json = doc_fields::toJson(DocValue(doc.data()));
      json["id"] = doc.id().toStdString();  // the document id wins over a stored "id"
      fresh.put(Finding::fromJson(json));
    } catch (...) {
      qCWarning(lcOdontogram).noquote() << QStringLiteral("skipping bad doc ") + doc.id() + QStringLiteral(": ") +
                                               describeError(std::current_exception());
    }
  }
  for (auto it = _inFlight.begin(); it != _inFlight.end();) {
    // A landed write whose revision the database now shows is over; the snapshot has the last word.
    const Finding* read = fresh.find(it.key());
    // With revision 3 written and no write in flight, a snapshot that shows revision 2 or lacks
    // the finding keeps the entry, and revision 3 is laid over it; one that shows 3 or 4 ends the
    // entry. While a write is in flight the entry stays, whatever the snapshot shows.
    if (it->writes <= 0 && read && read->revision >= it->written.revision) {
      it = _inFlight.erase(it);
      continue;
    }
    fresh.put(it->written);
    ++it;
  }
  _stored = std::move(fresh);
  _rebuildByFdi();
  _status = RepoStatus::ready;
  // Set once the findings are in place and before `settled` fires below, so that a change resuming
  // from its wait decides on the new state.
  _listening->snapshotSeen = true;
  _notify();
  _writeCache();
  _listening->settled.add(0);
}

void FindingsRepository::_onListeningError(std::exception_ptr error) {
  const QString text = describeError(error);
  qCWarning(lcOdontogram).noquote() << QStringLiteral("listening error: ") + text;
  _errorText = text;
  _status = RepoStatus::error;
  // Once a snapshot has been seen the error is not kept for the waits, which succeed on
  // `snapshotSeen` anyway; the status turns to `error` in both cases.
  if (!_listening->snapshotSeen) _listening->error = error;
  _notify();
  _listening->settled.add(0);
}

Task<bool> FindingsRepository::firstSnapshot() {
  const std::optional<std::exception_ptr> cause =
      co_await _waitFirstSnapshot(_listening, _options.firstSnapshotLimit, _options.timers);
  if (!cause) co_return true;
  qCWarning(lcOdontogram).noquote() << QStringLiteral("first snapshot not in: ") + describeError(*cause);
  co_return false;
}

Task<bool> FindingsRepository::_awaitFirstSnapshot(QString operation) {
  if (_listening->snapshotSeen) co_return true;
  // Held locally because the repository may be gone when the wait ends, and the failure must still
  // reach whoever waits on `writesLanded`.
  const std::shared_ptr<BackgroundWrites> writes = _writes;
  const std::optional<std::exception_ptr> cause =
      co_await _waitFirstSnapshot(_listening, _options.firstSnapshotLimit, _options.timers);
  if (!cause) co_return true;
  qCWarning(lcOdontogram).noquote() << operation + QStringLiteral(" not done: ") + describeError(*cause);
  // There is no batch at this point; starting an operation and failing it at once is what makes
  // `writesLanded` report it.
  writes->failed(writes->start(operation), *cause);
  co_return false;
}

// Loops over shared flags: an event on `settled` carries only a 0, so each wake-up reads the flags
// anew. A snapshot counts first, even when the limit has run out meanwhile; then come a listening
// error, the closing of the chart and the timeout. Being static, the wait works on its own copies
// and does not need the repository to outlive it.
Task<std::optional<std::exception_ptr>> FindingsRepository::_waitFirstSnapshot(std::shared_ptr<Listening> listening,
                                                                                std::chrono::milliseconds limit,
                                                                                PeriodicTimerFactory timers) {
  if (listening->snapshotSeen) co_return std::nullopt;
  auto timedOut = std::make_shared<bool>(false);
  // Expiry only sets a flag and wakes the loop. The coroutine owns the timer, which is destroyed
  // with it on return.
  const std::unique_ptr<PeriodicTimer> timer = timers(limit, [timedOut, listening] {
    *timedOut = true;
    listening->settled.add(0);
  });

  for (;;) {
    if (listening->snapshotSeen) co_return std::nullopt;
    if (listening->error) {
      const std::optional<std::exception_ptr> error = listening->error;
      co_return error;
    }
    std::optional<std::exception_ptr> cause;
    if (listening->ended)
      cause = std::make_exception_ptr(AppException(QStringLiteral("the chart was closed before its findings arrived")));
    else if (*timedOut)
      cause = std::make_exception_ptr(
          AppException(QStringLiteral("the chart's stored findings did not arrive within ") + millisText(limit)));
    if (cause) co_return cause;
    auto next = firstValue(listening->settled.stream());
    co_await next;
  }
}

Task<std::optional<ActorRef>> FindingsRepository::_actor() {
  if (!_actorProvider) co_return std::nullopt;
  std::optional<ActorRef> actor;
  try {
    // A provider that throws costs the change its actor, not the change itself.
    actor = co_await _actorProvider();
  } catch (...) {
    qCInfo(lcOdontogram).noquote() << QStringLiteral("no actor for the change: ") +
                                          describeError(std::current_exception());
  }
  co_return actor;
}

// ---- Writes ----

void FindingsRepository::_persistOne(FsWriteBatch& batch, const Finding& finding) {
  batch.set(_findingsCollection().doc(finding.id), DocValue::fromJson(finding.toJson()).toMap(), /*merge=*/false);
}

void FindingsRepository::_logEvent(FsWriteBatch& batch, const QString& eventType, const Finding& finding,
                                   const std::optional<ActorRef>& actor, std::optional<int> revision) {
  // A given `revision` takes the place of the finding's own number in the event id; the time goes
  // into the fields.
  const QString id = finding_event::eventId(finding.id, revision.value_or(finding.revision), eventType);
  batch.set(_eventsCollection().doc(id), finding_event::fields(eventType, finding, actor, AppClock::nowPrecise()),
            /*merge=*/false);
}

namespace {

// Logs the failure, puts the local state back (when the repository still exists) and only then
// reports the failure.
void settleFailure(const std::shared_ptr<BackgroundWrites>& writes, const BackgroundWrites::Handle& handle,
                   std::exception_ptr failure, const QStringList& failureLogs, const std::function<void()>& undo) {
  const QString text = describeError(failure);
  for (const QString& line : failureLogs) qCWarning(lcOdontogram).noquote() << line + text;
  undo();
  writes->failed(handle, failure);
}

}  // namespace

void FindingsRepository::_startWrite(const QString& operation, const std::function<void(FsWriteBatch&)>& build,
                                     QList<Undo> undo, QStringList failureLogs) {
  // Started before the batch is built, so that a failure in `build` is reported as well.
  const BackgroundWrites::Handle handle = _writes->start(operation);
  FsWriteBatch batch = _options.database->batch();
  try {
    build(batch);  // a finding id the database cannot hold fails here
  } catch (...) {
    // Nothing has been entered in `_inFlight` for this change yet, so the local state is put back
    // without `_settleInFlight`.
    settleFailure(_writes, handle, std::current_exception(), failureLogs, [&] { _undo(undo); });
    return;
  }
  // Two quick changes to one finding, revisions 2 and 3, share one entry with `written` at 3 and
  // `writes` at 2. When the first ends the count drops to 1, and the entry stays for the second.
  for (const Undo& change : undo) {
    InFlight& inFlight = _inFlight[change.id];
    inFlight.written = change.written;
    ++inFlight.writes;
  }
  // Writes go out one after the other, in the order they were made.
  QFuture<void> previous = _lastWrite.value_or(QFuture<void>());
  auto ended = std::make_shared<QPromise<void>>();
  ended->start();
  // Replaced before this write runs, so that the next change queues behind it.
  _lastWrite = ended->future();
  detach(_runWrite(std::move(batch), std::move(previous), std::move(ended), _writes, handle, _alive, this,
                   std::move(undo), std::move(failureLogs)),
         "findings write");
}

Task<void> FindingsRepository::_runWrite(FsWriteBatch batch, QFuture<void> previous,
                                         std::shared_ptr<QPromise<void>> ended, std::shared_ptr<BackgroundWrites> writes,
                                         BackgroundWrites::Handle handle, std::shared_ptr<bool> alive,
                                         FindingsRepository* self, QList<Undo> undo, QStringList failureLogs) {
  // The next write starts once this one has ended, however it ends.
  const std::unique_ptr<QPromise<void>, void (*)(QPromise<void>*)> endsThis(ended.get(),
                                                                            [](QPromise<void>* p) { p->finish(); });
  // Before the first write `previous` is a default QFuture, which counts as finished. A
  // predecessor that failed does not throw here: its promise is only finished and carries no
  // error.
  if (!previous.isFinished()) co_await previous;
  std::exception_ptr failure;
  try {
    co_await batch.commit();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    // The overlay is settled before the success is reported. `writes` is shared, so the report
    // goes out even when the repository is gone.
    if (*alive) self->_settleInFlight(undo, true);
    writes->landed(handle);
    co_return;
  }
  settleFailure(writes, handle, failure, failureLogs, [&] {
    if (!*alive) return;
    // If a later change to the same finding is in flight, the count drops from 2 to 1 and the
    // entry keeps the later state; `_undo` then finds that the stored finding no longer equals
    // what this write wrote, and leaves it.
    self->_settleInFlight(undo, false);
    self->_undo(undo);
  });
}

void FindingsRepository::_settleInFlight(const QList<Undo>& undo, bool landed) {
  for (const Undo& change : undo) {
    const auto it = _inFlight.find(change.id);
    if (it == _inFlight.end()) continue;
    // Landed: kept (with no write in flight) until a snapshot shows the written revision.
    if (--it->writes <= 0 && !landed) _inFlight.erase(it);
  }
}

void FindingsRepository::_undo(const QList<Undo>& undo) {
  bool changedAny = false;
  // Newest first, for a list that holds one id twice. After A to B and B to C the stored C goes
  // back to B, then B to A; in forward order C would not match B in the first step, and the
  // finding would end at B.
  for (auto it = undo.crbegin(); it != undo.crend(); ++it) {
    // Only a finding that still holds what the failed write wrote: a later snapshot or change
    // has the last word otherwise.
    const Finding* current = _stored.find(it->id);
    if (!current || current->toJson() != it->written.toJson()) continue;
    // No previous state means that the change added the finding, so undoing it removes the
    // finding.
    if (it->previous)
      _stored.put(*it->previous);
    else
      _stored.remove(it->id);
    changedAny = true;
  }
  if (!changedAny) return;
  _rebuildByFdi();
  _notify();
  _writeCache();
}

// Saves the stored findings as they stand, deleted ones and changes not yet landed included. A
// failure is only logged, since the chart in memory does not depend on the copy.
void FindingsRepository::_writeCache() {
  try {
    FindingsRepositoryCache::write(_prefs(), _cacheKey(), _stored.values());
  } catch (...) {
    qCWarning(lcOdontogram).noquote() << QStringLiteral("_writeCache error: ") + describeError(std::current_exception());
  }
}
