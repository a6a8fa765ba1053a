// The job store as its one owner uses it: a read at start-up and rewrites of the whole list, with
// one writer behind them.
//
// Rewrites coalesce: while one write runs, further lists wait, and only the newest of them is
// written next, so the file always ends with the newest list. `save` completes once a write that
// holds its list (or a newer one, which holds its change too) has landed, and fails with that
// write's failure.
//
// Nothing of a store that does not read whole is lost (base/files/set_aside.h): a read that is not
// whole (text that is not JSON, a job that does not read, a member not known or not read back as it
// stood, a store of this form without a job's owner, a top object with other members) keeps the
// store's exact bytes in "local_pipeline_jobs.unreadable-<local time>.json" beside it before the read
// completes, once per distinct content. When that copy cannot be written (a full disk), the first
// write writes it first, and fails, leaving the store as it was, while it cannot. A store never read
// is read by the first write, and kept aside first when it does not read whole.
//
// Jobs that do not read hide no other job; a job that reads but not whole is listed with what read;
// a job whose owner did not read is kept with no owner (LocalRecordingJob::kOwnerUnreadable) and
// shown to no account. `unreadableAtLoad` says how many visits the copies (and the store, until
// they are kept aside, or while it holds jobs without a readable owner) keep that no account is
// shown, how many were read only in part, and where; it names the copies of earlier starts too,
// for as long as they are there.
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
  // What the last load found kept aside: `count` visits shown to no account (jobs that did not
  // read, jobs whose owner did not read), each text and each id counted once, 0 when a file holding
  // them does not read at all (their number is not known); `partly` visits listed with only what
  // of them read. `keptIn` names the files that keep them (the store itself while it still holds
  // what did not read, or jobs whose owner did not).
  // With neither (`count` and `partly` 0), `countKnown` tells a store kept aside that lost no visit
  // (damaged around its list of jobs) from one whose visits are not known.
  struct Unreadable {
    int count = 0;
    QStringList keptIn;
    int partly = 0;
    bool countKnown = false;
    friend bool operator==(const Unreadable& a, const Unreadable& b) {
      return a.count == b.count && a.keptIn == b.keptIn && a.partly == b.partly &&
             (a.count > 0 || a.partly > 0 || a.countKnown == b.countKnown);
    }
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
