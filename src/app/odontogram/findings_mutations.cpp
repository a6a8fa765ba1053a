// The changes of a patient's chart: add, update, restore and clear a tooth. Each changes the local
// state and notifies first; the finding documents and their audit events follow in one commit in
// the background.
#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "odontogram/odontogram_log.h"
#include "odontogram/findings_repository.h"

namespace {

const QString kCreated = QStringLiteral("created");
const QString kUpdated = QStringLiteral("updated");
const QString kRestored = QStringLiteral("restored");
const QString kClearedTooth = QStringLiteral("clearedTooth");

QStringList singleWriteLogs(const QString& eventType) {
  return {QStringLiteral("_persistOne error: "), QStringLiteral("_logEvent(") + eventType + QStringLiteral(") error: ")};
}

}  // namespace

void FindingsRepository::_reportNotApplied(const std::shared_ptr<BackgroundWrites>& writes, const QString& operation,
                                           const QString& why) {
  qCWarning(lcOdontogram).noquote() << operation + QStringLiteral(" not done: ") + why;
  writes->failed(writes->start(operation), std::make_exception_ptr(AppException(why)));
}

Task<void> FindingsRepository::add(Finding finding) {
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<BackgroundWrites> writes = _writes;
  if (_status != RepoStatus::ready) co_return;
  const QString operation = QStringLiteral("findings.add");
  const bool known = co_await _awaitFirstSnapshot(operation);
  if (!known) co_return;
  if (!*alive || _status != RepoStatus::ready) {
    _reportNotApplied(writes, operation, QStringLiteral("the chart closed or failed meanwhile"));
    co_return;
  }

  const Finding* found = _stored.find(finding.id);
  if (!found) {
    // New: decided before the wait for the actor, so two overlapping adds of one id both count
    // as created (the later write wins).
    const std::optional<ActorRef> actor = co_await _actor();
    if (!*alive) {
      _reportNotApplied(writes, operation, QStringLiteral("the chart closed meanwhile"));
      co_return;
    }
    const Finding* now = _stored.find(finding.id);
    const std::optional<Finding> previous = now ? std::optional<Finding>(*now) : std::nullopt;
    _stored.put(finding);
    _rebuildByFdi();
    _notify();
    _startWrite(
        QStringLiteral("findings.add"),
        [&](FsWriteBatch& batch) {
          _persistOne(batch, finding);
          _logEvent(batch, kCreated, finding, actor);
        },
        {Undo{finding.id, previous, finding}}, singleWriteLogs(kCreated));
    _writeCache();
    co_return;
  }

  const Finding stored = *found;
  // A deleted finding comes back only through restore.
  if (stored.deleted) co_return;
  if (finding.copyWith(stored.revision) == stored) co_return;
  // A dictated or transcript finding never overwrites one that has been revised.
  if (finding.source == FindingSource::voice && stored.revision >= 2) co_return;
  co_await update(std::move(finding));
}

Task<void> FindingsRepository::update(Finding finding) {
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<BackgroundWrites> writes = _writes;
  const QString operation = QStringLiteral("findings.update");
  if (_status != RepoStatus::ready) co_return;
  const bool known = co_await _awaitFirstSnapshot(operation);
  if (!known) co_return;
  if (!*alive || _status != RepoStatus::ready) {
    _reportNotApplied(writes, operation, QStringLiteral("the chart closed or failed meanwhile"));
    co_return;
  }

  const Finding* found = _stored.find(finding.id);
  if (!found) {
    co_await add(std::move(finding));
    co_return;
  }
  if (found->deleted) {
    // Deleted elsewhere before this change: it takes no change, and whoever waits for the writes
    // must hear that nothing was written (it comes back only through restore).
    _reportNotApplied(writes, operation, QStringLiteral("the finding was deleted elsewhere"));
    co_return;
  }

  const std::optional<ActorRef> actor = co_await _actor();
  if (!*alive) {
    _reportNotApplied(writes, operation, QStringLiteral("the chart closed meanwhile"));
    co_return;
  }
  // The stored finding as it is now: a snapshot may have come during the wait. One that has left
  // the chart or been deleted elsewhere meanwhile takes no change, and the caller must hear so.
  found = _stored.find(finding.id);
  if (!found || found->deleted) {
    _reportNotApplied(writes, operation, QStringLiteral("the finding was removed meanwhile"));
    co_return;
  }
  const Finding previous = *found;

  FindingChanges changes;
  changes.updatedAt = AppClock::nowPrecise();
  if (actor) {
    changes.updatedBy = actor->actorUid;
    changes.updatedByName = actor->actorName;
  }
  // Every other field comes from the given finding: the caller passes it complete.
  const Finding next = finding.copyWith(previous.revision + 1, changes);
  _stored.put(next);
  _rebuildByFdi();
  _notify();
  _startWrite(
      QStringLiteral("findings.update"),
      [&](FsWriteBatch& batch) {
        _persistOne(batch, next);
        _logEvent(batch, kUpdated, next, actor);
      },
      {Undo{next.id, previous, next}}, singleWriteLogs(kUpdated));
  _writeCache();
}

Task<void> FindingsRepository::restore(QString findingId) {
  const std::shared_ptr<bool> alive = _alive;
  if (_status != RepoStatus::ready) co_return;
  // The device's copy may be older than what the database holds: decide on the database's.
  const QString operation = QStringLiteral("findings.restore");
  const bool known = co_await _awaitFirstSnapshot(operation);
  if (!known || !*alive || _status != RepoStatus::ready) co_return;
  const Finding* found = _stored.find(findingId);
  if (!found || !found->deleted) co_return;

  const std::optional<ActorRef> actor = co_await _actor();
  if (!*alive) co_return;
  found = _stored.find(findingId);
  if (!found || !found->deleted) co_return;
  const Finding previous = *found;

  FindingChanges changes;
  changes.deleted = false;
  changes.updatedAt = AppClock::nowPrecise();
  if (actor) {
    changes.updatedBy = actor->actorUid;
    changes.updatedByName = actor->actorName;
  }
  // The deletion stamps stay: the document keeps those of its last deletion.
  const Finding next = previous.copyWith(previous.revision + 1, changes);
  _stored.put(next);
  _rebuildByFdi();
  _notify();
  _startWrite(
      QStringLiteral("findings.restore"),
      [&](FsWriteBatch& batch) {
        _persistOne(batch, next);
        _logEvent(batch, kRestored, next, actor);
      },
      {Undo{next.id, previous, next}}, singleWriteLogs(kRestored));
  _writeCache();
}

Task<QStringList> FindingsRepository::clearTooth(int fdi) {
  const std::shared_ptr<bool> alive = _alive;
  QStringList ids;
  if (_status != RepoStatus::ready) co_return ids;
  // The device's copy may be older than what the database holds: decide on the database's.
  const QString operation = QStringLiteral("findings.clearTooth");
  const bool known = co_await _awaitFirstSnapshot(operation);
  if (!known || !*alive || _status != RepoStatus::ready) co_return ids;
  const QList<Finding> visible = forFdi(fdi);
  if (visible.isEmpty()) co_return ids;

  const std::optional<ActorRef> actor = co_await _actor();
  if (!*alive) co_return ids;
  const PreciseDateTime now = AppClock::nowPrecise();

  struct Marked {
    Finding before;
    Finding after;
  };
  QList<Marked> marked;
  for (const Finding& f : visible) {
    ids.append(f.id);
    _drafts.remove(f.id);
    const Finding* stored = _stored.find(f.id);
    if (!stored || stored->deleted) continue;
    FindingChanges changes;
    changes.deleted = true;
    changes.deletedAt = now;
    if (actor) {
      changes.deletedBy = actor->actorUid;
      changes.deletedByName = actor->actorName;
    }
    const Finding after = stored->copyWith(stored->revision + 1, changes);
    marked.append(Marked{*stored, after});
    _stored.put(after);
  }
  _rebuildByFdi();
  _notify();

  if (!marked.isEmpty()) {
    QList<Undo> undo;
    for (const Marked& m : marked) undo.append(Undo{m.after.id, m.before, m.after});
    _startWrite(
        QStringLiteral("findings.clearTooth"),
        [&](FsWriteBatch& batch) {
          for (const Marked& m : marked) {
            _persistOne(batch, m.after);
            // The event describes the finding as it was; its id carries the new revision.
            _logEvent(batch, kClearedTooth, m.before, actor, m.after.revision);
          }
        },
        undo, {QStringLiteral("clearTooth commit error: ")});
  }
  _writeCache();
  co_return ids;
}
