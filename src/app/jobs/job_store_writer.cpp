#include "jobs/job_store_writer.h"

#include <QCoroFuture>
#include <QFuture>
#include <QTimer>
#include <algorithm>

#include "base/async/stream.h"
#include "jobs/jobs_log.h"

JobStoreWriter::JobStoreWriter(LocalPipelinePreferencesRepo repo, PeriodicTimerFactory timers,
                               std::function<void()> writeAgain, ValueNotifier<std::optional<QString>>& unwritable,
                               ValueNotifier<std::optional<LocalJobStore::Unreadable>>& unreadable)
    : _store(std::move(repo)),
      _timers(std::move(timers)),
      _writeAgain(std::move(writeAgain)),
      _unwritable(unwritable),
      _unreadable(unreadable) {}

Task<bool> JobStoreWriter::write(QList<LocalRecordingJob> jobs, std::function<void()> onRefused,
                                 std::function<void()> onLanded) {
  ++_inFlight;
  bool landed = false;
  QString reason;
  try {
    Task<void> save = _store.save(std::move(jobs), std::move(onRefused));
    co_await std::move(save);
    landed = true;
  } catch (...) {
    reason = describeError(std::current_exception());
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store write failed: ") + reason;
  }
  if (landed) {
    if (onLanded) onLanded();
    _landed();
    // The first write may have set the store aside with the jobs that did not read: say where.
    if (_unreadable.value() != _store.unreadableAtLoad()) _unreadable.set(_store.unreadableAtLoad());
  } else {
    _failed(reason);
  }
  if (--_inFlight == 0 && _done) std::exchange(_done, nullptr)->finish();
  co_return landed;
}

// The jobs stay in memory meanwhile; the user is told, and the whole list is written again later.
void JobStoreWriter::_failed(const QString& reason) {
  _unwritable.set(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
  if (_retryTimer) return;
  const std::chrono::milliseconds delay = _retryDelay;
  _retryDelay = std::min(_retryDelay * 2, kRetryMax);
  std::weak_ptr<Life> life = _life;
  // The timer repeats; its first tick hands the retry to the event loop, which ends the timer
  // outside its own callback.
  _retryTimer = _timers(delay, [this, life] {
    QTimer::singleShot(0, [this, life] {
      if (!life.expired()) _retry();
    });
  });
}

void JobStoreWriter::_landed() {
  _retryTimer.reset();
  _retryDelay = kRetryFirst;
  if (_unwritable.value()) {
    qCInfo(lcJobs).noquote() << QStringLiteral("✅ [pipeline] job store written again");
    _unwritable.set(std::nullopt);
  }
}

void JobStoreWriter::_retry() {
  if (!_retryTimer) return;  // a write landed meanwhile
  _retryTimer.reset();
  qCInfo(lcJobs).noquote() << QStringLiteral("🔁 [pipeline] writing the job store again");
  _writeAgain();
}

Task<void> JobStoreWriter::awaitPendingWrites() {
  if (_inFlight == 0) co_return;
  if (!_done) {
    _done = std::make_shared<QPromise<void>>();
    _done->start();
  }
  const QFuture<void> done = _done->future();
  co_await done;
}
