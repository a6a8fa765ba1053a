// The job store as its one owner uses it: a read at start-up and rewrites of the whole list, with
// one writer behind them.
//
// Rewrites coalesce: while one write runs, further lists wait, and only the newest of them is
// written next, so the file always ends with the newest list. `save` completes once a write that
// holds its list (or a newer one, which holds its change too) has landed, and fails with that
// write's failure.
//
// Nothing of a store that does not read is lost, and the old bytes stay in place until the new
// store is written whole:
// - Jobs that do not read (text that is not JSON, a member of the wrong kind, a number beyond
//   range, the file cut short inside them) hide no other job: the text of those jobs is written,
//   as it stood, to "local_pipeline_jobs.unreadable-<local time>.json" beside the store (a store
//   holding them only) before the read completes. When that file cannot be written (a full disk),
//   the first write writes it first, and fails, leaving the store as it was, while it cannot.
// - A store that cannot be read at all (or, never read, is found to hold jobs that do not) is
//   copied whole to such a file by the first write before the new store replaces it; when the copy
//   cannot be written, the write fails and the store stays as it was.
// A set-aside file whose bytes are those of the one to be written is used again, so that starts
// that write nothing add no copies. `unreadableAtLoad` says how many visits the set-aside files
// (and the store, until they are set aside) keep that the store does not list, and where; it
// names the files of earlier starts too, for as long as they are there.
//
// Each write makes anew only the text of the jobs that changed since the write before (or since the
// read, whose texts are kept); the text of the others is kept from it.
//
// The writer outlives this object: writes asked for before it is destroyed still land.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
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
  // The visits the last load found unlisted: the jobs that did not read, and the jobs of set-aside
  // files that the store does not list, each text and each id counted once; `count` is 0 when a
  // file holding them does not read at all (their number is not known). `keptIn` names the files
  // that keep them (the store itself while it still holds jobs that did not read).
  struct Unreadable {
    int count = 0;
    QStringList keptIn;
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  std::optional<Unreadable> unreadableAtLoad() const;
  // Rewrites the store with the list (see above). When the write that carries this list fails,
  // `onRefused` is called at once, before any other list is taken for writing: a change the owner
  // undoes then and saves again replaces the lists waiting (which may still hold it), so that it
  // never reaches the disk.
  Task<void> save(QList<LocalRecordingJob> jobs, std::function<void()> onRefused = {});

  // The name an unreadable store is set aside under, in the same folder, at that local time.
  static QString setAsideFileName(const QDateTime& at, int attempt = 0);

 private:
  struct State;
  static Task<void> _writeLoop(std::shared_ptr<State> state);
  static Task<void> _writeOnce(std::shared_ptr<State> state, QList<LocalRecordingJob> jobs);

  std::shared_ptr<State> _state;
};
