// The pipeline's writes of its job store (LocalJobStore, which it owns). A write that fails is
// logged and shows in `unwritable` until a write lands again: `writeAgain` is called after a pause
// that doubles from 2 s to at most 60 s, while the jobs live on in memory. Once a write lands,
// `unreadable` names where the store's first write set aside the jobs that did not read.
//
// Everything runs on the UI thread's event loop. The writer outlives no write it starts in the
// product (the pipeline service is never destroyed); an owner that destroys it waits for
// `awaitPendingWrites` first.
#pragma once

#include <QPromise>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/value_notifier.h"
#include "jobs/local_job_store.h"

class JobStoreWriter {
 public:
  // The first pause before a failed write is tried again, and the longest.
  static constexpr std::chrono::milliseconds kRetryFirst{2000};
  static constexpr std::chrono::milliseconds kRetryMax{60000};

  JobStoreWriter(LocalPipelinePreferencesRepo repo, PeriodicTimerFactory timers, std::function<void()> writeAgain,
                 ValueNotifier<std::optional<QString>>& unwritable,
                 ValueNotifier<std::optional<LocalJobStore::Unreadable>>& unreadable);
  JobStoreWriter(const JobStoreWriter&) = delete;
  JobStoreWriter& operator=(const JobStoreWriter&) = delete;

  LocalJobStore& store() { return _store; }

  // Writes the list now; false (logged, and a write again scheduled) when the write failed.
  // `onRefused`: see LocalJobStore::save. `onLanded` runs as soon as the write landed, before
  // anything else is told.
  Task<bool> write(QList<LocalRecordingJob> jobs, std::function<void()> onRefused = {},
                   std::function<void()> onLanded = {});
  // Whether a write has begun and not ended.
  bool hasPendingWrite() const { return _inFlight > 0; }
  // Completes once no write is in flight; writes nothing itself.
  Task<void> awaitPendingWrites();

 private:
  struct Life {};

  void _failed(const QString& reason);
  void _landed();
  void _retry();

  LocalJobStore _store;
  PeriodicTimerFactory _timers;
  std::function<void()> _writeAgain;
  ValueNotifier<std::optional<QString>>& _unwritable;
  ValueNotifier<std::optional<LocalJobStore::Unreadable>>& _unreadable;
  int _inFlight = 0;
  std::shared_ptr<QPromise<void>> _done;  // finished when the last write in flight ends
  std::unique_ptr<PeriodicTimer> _retryTimer;  // set while a write again after a failure is due
  std::chrono::milliseconds _retryDelay = kRetryFirst;
  std::shared_ptr<Life> _life = std::make_shared<Life>();
};
