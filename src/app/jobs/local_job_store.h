// The job store as its one owner uses it: a read at start-up and rewrites of the whole list, with
// one writer behind them.
//
// Rewrites coalesce: while one write runs, further lists wait, and only the newest of them is
// written next, so the file always ends with the newest list. `save` completes once a write that
// holds its list (or a newer one, which holds its change too) has landed, and fails with that
// write's failure.
//
// A store that cannot be read is never overwritten: before the first write it is renamed to
// "local_pipeline_jobs.unreadable-<local time>.json" beside it (one line in the log says where),
// so that signed notes in it can still be recovered by hand. When that rename fails, the write
// fails too.
//
// A store that reads but holds jobs that do not (a member of the wrong kind) keeps every other job:
// the text of those jobs is written, as it stood, to a file of the same name and shape (a store
// holding them only) before the read completes, and `unreadableAtLoad` says how many and where.
// When that file cannot be written, the whole store is set aside before the first write instead.
//
// Each write makes anew only the text of the jobs that changed since the write before (or since the
// read, whose texts are kept); the text of the others is kept from it.
//
// The writer outlives this object: writes asked for before it is destroyed still land.
#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/local_recording_job.h"

class LocalJobStore {
 public:
  explicit LocalJobStore(LocalPipelinePreferencesRepo repo = LocalPipelinePreferencesRepo());
  ~LocalJobStore();
  LocalJobStore(const LocalJobStore&) = delete;
  LocalJobStore& operator=(const LocalJobStore&) = delete;

  // The stored jobs (none without a file); the read's failure is passed on.
  Task<QList<LocalRecordingJob>> load();
  // The jobs of the last load that could not be read, and the file that keeps their text (the store
  // itself when their own file could not be written, until the first write sets it aside).
  struct Unreadable {
    int count = 0;
    QString keptIn;
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  std::optional<Unreadable> unreadableAtLoad() const;
  // Rewrites the store with the list (see above).
  Task<void> save(QList<LocalRecordingJob> jobs);

  // The name an unreadable store is set aside under, in the same folder, at that local time.
  static QString setAsideFileName(const QDateTime& at, int attempt = 0);

 private:
  struct State;
  static Task<void> _writeLoop(std::shared_ptr<State> state);
  static Task<void> _writeOnce(std::shared_ptr<State> state, QList<LocalRecordingJob> jobs);

  std::shared_ptr<State> _state;
};
