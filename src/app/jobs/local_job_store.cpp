#include "jobs/local_job_store.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <optional>
#include <vector>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/job_owners.h"
#include "jobs/job_store_set_aside.h"
#include "jobs/jobs_log.h"

namespace {

// What is known of the file on disk before this store writes it.
enum class FileState {
  unchecked,   // neither read nor written yet by this store
  sound,       // read whole, absent, written, or kept aside as it stood
  unreadable,  // a read was not whole and its bytes are not kept yet: keep them before writing
};

// The store's bytes, or none when there is no file.
std::optional<QByteArray> storeFileBytes(const QString& folder) {
  QFile file(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
  return file.readAll();
}

}  // namespace

struct LocalJobStore::State {
  explicit State(LocalPipelinePreferencesRepo r) : repo(std::move(r)) {}

  LocalPipelinePreferencesRepo repo;
  // The text of each job of the last write; used by the one running write only.
  std::shared_ptr<LocalPipelinePreferencesRepo::JobTextCache> texts =
      std::make_shared<LocalPipelinePreferencesRepo::JobTextCache>();
  FileState file = FileState::unchecked;
  std::optional<Unreadable> unreadable;  // of the last load
  bool wholeAtLoad = false;
  bool writing = false;
  // The newest list not yet taken by a write, the promise of the write that will take it, and what
  // to call should that write fail.
  std::optional<QList<LocalRecordingJob>> pending;
  std::shared_ptr<QPromise<void>> pendingWrite;
  std::vector<std::function<void()>> pendingRefused;
};

LocalJobStore::LocalJobStore(LocalPipelinePreferencesRepo repo) : _state(std::make_shared<State>(std::move(repo))) {}

LocalJobStore::~LocalJobStore() = default;

QString LocalJobStore::setAsideFileName(const QDateTime& at, int attempt) {
  return job_store_set_aside::fileName(at, attempt);
}

std::optional<LocalJobStore::Unreadable> LocalJobStore::unreadableAtLoad() const { return _state->unreadable; }

bool LocalJobStore::wholeAtLoad() const { return _state->wholeAtLoad; }

Task<QList<LocalRecordingJob>> LocalJobStore::load() {
  std::shared_ptr<State> state = _state;
  state->unreadable.reset();
  state->wholeAtLoad = false;
  struct Loaded {
    std::optional<LocalPipelinePreferencesRepo::StoreRead> read;  // none without a file
    std::exception_ptr failure;     // of a read that failed whole
    bool whole = true;              // see base/files/set_aside.h
    QString whyNotWhole;            // of the first job that did not read, or of the whole read
    std::optional<QString> keptIn;  // where the store's bytes were kept; none when they could not be
    QString whyNotKept;
    job_store_set_aside::Kept kept;  // by the copies beside the store, after that
  };
  const QString folder = co_await state->repo.documentsFolder();
  const QDateTime now = AppClock::now();
  auto read = [folder, now]() -> Loaded {
    Loaded out;
    std::optional<QByteArray> bytes;
    try {
      bytes = storeFileBytes(folder);
      if (bytes) out.read = LocalPipelinePreferencesRepo::storeFromBytes(*bytes);
    } catch (...) {
      out.failure = std::current_exception();
      out.whole = false;
      out.whyNotWhole = describeError(out.failure);
    }
    if (out.read && !out.read->whole) {
      out.whole = false;
      out.whyNotWhole = out.read->firstFailure ? describeError(out.read->firstFailure)
                                               : QStringLiteral("parts of it were not read whole");
    }
    // A store whose bytes cannot be read now is kept aside by the first write, which reads them.
    if (!out.whole && bytes) {
      try {
        out.keptIn = job_store_set_aside::keep(folder, *bytes, now);
      } catch (...) {
        out.whyNotKept = describeError(std::current_exception());
      }
    }
    out.kept = job_store_set_aside::keptIn(folder);
    return out;
  };
  Task<Loaded> reading = onWorker(std::move(read));
  Loaded loaded = co_await std::move(reading);

  const QString store = LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder);
  // The visits no account is shown: those of the copies, and those of the store whose owner did
  // not read (kept in it, with no owner, once written).
  QSet<QString> ownerless = loaded.kept.ownerUnreadable;
  bool storeHoldsThem = false;
  if (loaded.read) {
    // Never given to an account: kept with no owner an account could be given.
    for (LocalRecordingJob& job : loaded.read->jobs)
      if (loaded.read->ownerUnreadable.contains(job.id)) job.ownerUid = LocalRecordingJob::kOwnerUnreadable;
    for (const LocalRecordingJob& job : std::as_const(loaded.read->jobs)) {
      if (!job_owners::ownerUnreadable(job)) continue;
      ownerless.insert(job.id);
      storeHoldsThem = true;
    }
  }
  QSet<QByteArray> texts = loaded.kept.unreadableTexts;
  QSet<QString> partly = loaded.kept.partlyRead;
  bool unknown = loaded.kept.unknownFiles;
  QStringList files = loaded.kept.files;
  if (!loaded.whole) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store not read whole: ") + loaded.whyNotWhole;
    if (loaded.keptIn) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ") + *loaded.keptIn;
    } else {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable job store not set aside yet, it stays as "
                                                    "it is until it is: ") +
                                         loaded.whyNotKept;
      storeHoldsThem = true;
      if (loaded.read && loaded.read->listFound) {
        for (const QByteArray& text : loaded.read->unreadable) texts.insert(text);
        for (const QString& id : std::as_const(loaded.read->partlyRead)) partly.insert(id);
      } else {
        unknown = true;
      }
    }
  }
  if (storeHoldsThem && !files.contains(store)) files << store;
  for (const QString& id : std::as_const(ownerless)) partly.remove(id);
  // A piece of text that holds no visit of its own is the rest of a visit listed in part or
  // without its owner, when there is one: not one more.
  const int count =
      unknown ? 0 : job_store_set_aside::visitsIn(texts, int(ownerless.size() + partly.size())) + int(ownerless.size());
  if (!files.isEmpty()) state->unreadable = Unreadable{count, files, unknown ? 0 : int(partly.size()), !unknown};
  state->file = loaded.whole || loaded.keptIn ? FileState::sound : FileState::unreadable;
  state->wholeAtLoad = loaded.whole;
  if (loaded.failure) std::rethrow_exception(loaded.failure);
  if (!loaded.read) co_return QList<LocalRecordingJob>();
  if (!state->writing) state->texts->fill(*loaded.read);
  co_return std::move(loaded.read->jobs);
}

Task<void> LocalJobStore::save(QList<LocalRecordingJob> jobs, std::function<void()> onRefused) {
  std::shared_ptr<State> state = _state;
  state->pending = std::move(jobs);
  if (!state->pendingWrite) {
    state->pendingWrite = std::make_shared<QPromise<void>>();
    state->pendingWrite->start();
  }
  // The list replaced may be carried no further than this one, which holds its change too.
  if (onRefused) state->pendingRefused.push_back(std::move(onRefused));
  QFuture<void> written = state->pendingWrite->future();
  if (!state->writing) {
    state->writing = true;
    detach(_writeLoop(state), "job store writer");
  }
  co_await written;
  written.waitForFinished();  // rethrows the write's failure
}

Task<void> LocalJobStore::_writeLoop(std::shared_ptr<State> state) {
  while (state->pending) {
    QList<LocalRecordingJob> jobs = std::move(*state->pending);
    state->pending.reset();
    std::shared_ptr<QPromise<void>> promise = std::move(state->pendingWrite);
    state->pendingWrite.reset();
    std::vector<std::function<void()>> refused = std::move(state->pendingRefused);
    state->pendingRefused.clear();
    try {
      Task<void> writing = _writeOnce(state, std::move(jobs));
      co_await std::move(writing);
    } catch (...) {
      // Before the loop takes the next list: what these undo and save again replaces it.
      for (const std::function<void()>& undo : refused) undo();
      promise->setException(std::current_exception());
    }
    promise->finish();
  }
  state->writing = false;
}

Task<void> LocalJobStore::_writeOnce(std::shared_ptr<State> state, QList<LocalRecordingJob> jobs) {
  const QString folder = co_await state->repo.documentsFolder();

  if (state->file != FileState::sound) {
    const FileState known = state->file;
    const QDateTime now = AppClock::now();
    struct Kept {
      std::optional<QString> whyNotWhole;  // found by reading it here
      std::optional<QString> path;         // where the store's bytes are kept
    };
    // A store whose bytes cannot be read or kept fails the write: it stays as it is.
    auto keep = [folder, known, now]() -> Kept {
      Kept out;
      std::optional<QByteArray> bytes = storeFileBytes(folder);
      if (!bytes) return out;
      if (known == FileState::unchecked) {
        try {
          const auto read = LocalPipelinePreferencesRepo::storeFromBytes(*bytes);
          if (read.whole) return out;
          out.whyNotWhole = read.firstFailure ? describeError(read.firstFailure) : QStringLiteral("parts of it were not read whole");
        } catch (...) {
          out.whyNotWhole = describeError(std::current_exception());
        }
      }
      // The store stays as it is until the new one replaces it whole.
      out.path = job_store_set_aside::keep(folder, *bytes, now);
      return out;
    };
    Task<Kept> keeping = onWorker(std::move(keep));
    const Kept kept = co_await std::move(keeping);
    if (kept.whyNotWhole)
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store unreadable before its first write: ") +
                                         *kept.whyNotWhole;
    if (kept.path) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ") + *kept.path;
      // What the load found in the store itself is in that file from now on.
      if (state->unreadable) {
        QStringList& files = state->unreadable->keptIn;
        const bool ownerless = std::any_of(jobs.cbegin(), jobs.cend(), job_owners::ownerUnreadable);
        if (!ownerless) files.removeAll(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder));
        if (!files.contains(*kept.path)) files << *kept.path;
      }
    }
    state->file = FileState::sound;
  }

  auto write = [folder, jobs = std::move(jobs), texts = state->texts] {
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, jobs, *texts);
  };
  Task<void> writing = onWorker(std::move(write));
  co_await std::move(writing);
}
