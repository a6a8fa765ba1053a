#include "jobs/local_job_store.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <optional>
#include <vector>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "base/time/app_clock.h"
#include "jobs/job_store_set_aside.h"
#include "jobs/jobs_log.h"

namespace {

// What is known of the file on disk before this store writes it.
enum class FileState {
  unchecked,   // neither read nor written yet by this store
  sound,       // read, absent or written, and what did not read is in a file of its own
  unkept,      // read, but the jobs that did not read are in no file of their own yet
  unreadable,  // a read failed: copy it aside before writing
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
  std::vector<QByteArray> unkept;        // the texts of the jobs that did not read, while unkept
  std::optional<Unreadable> unreadable;  // of the last load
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

Task<QList<LocalRecordingJob>> LocalJobStore::load() {
  std::shared_ptr<State> state = _state;
  state->unreadable.reset();
  struct Loaded {
    std::optional<LocalPipelinePreferencesRepo::StoreRead> read;  // none without a file
    std::exception_ptr failure;     // of a read that failed whole
    QString whyUnreadable;          // of the first job that did not read
    std::optional<QString> keptIn;  // where their text went; none when it could not be written
    QString whyNotKept;
    job_store_set_aside::Kept kept;  // by the set-aside files, after that
  };
  const QString folder = co_await state->repo.documentsFolder();
  const QDateTime now = AppClock::now();
  auto read = [folder, now]() -> Loaded {
    Loaded out;
    try {
      out.read = LocalPipelinePreferencesRepo::readStoreFromDirectory(folder);
    } catch (...) {
      out.failure = std::current_exception();
    }
    if (out.read && !out.read->unreadable.empty()) {
      out.whyUnreadable = describeError(out.read->firstFailure);
      try {
        out.keptIn = job_store_set_aside::keep(folder, job_store_set_aside::storeOf(out.read->unreadable), now);
      } catch (...) {
        out.whyNotKept = describeError(std::current_exception());
      }
    }
    QSet<QString> listed;
    if (out.read)
      for (const LocalRecordingJob& job : std::as_const(out.read->jobs)) listed.insert(job.id);
    out.kept = job_store_set_aside::keptIn(folder, listed);
    return out;
  };
  Task<Loaded> reading = onWorker(std::move(read));
  Loaded loaded = co_await std::move(reading);

  const QString store = LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder);
  // Their number is not known once a file that keeps some does not read at all.
  Unreadable unreadable{loaded.kept.unknownFiles ? 0 : loaded.kept.count(), loaded.kept.files};
  const auto tell = [&] {
    if (!unreadable.keptIn.isEmpty()) state->unreadable = unreadable;
  };
  if (loaded.failure) {
    // The store itself keeps them until the first write copies it aside.
    unreadable.count = 0;
    unreadable.keptIn << store;
    tell();
    state->file = FileState::unreadable;
    std::rethrow_exception(loaded.failure);
  }
  const int failed = loaded.read ? int(loaded.read->unreadable.size()) : 0;
  if (failed > 0) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] %1 job(s) of the store could not be read, the first: ")
                                           .arg(failed) +
                                       loaded.whyUnreadable;
    if (loaded.keptIn) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable jobs set aside as ") + *loaded.keptIn;
    } else {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable jobs not set aside yet, the store "
                                                    "keeps them until they are: ") +
                                         loaded.whyNotKept;
      // Counted once, also when a file of an earlier start holds the same text.
      if (!loaded.kept.unknownFiles)
        for (const QByteArray& text : loaded.read->unreadable)
          if (!loaded.kept.unreadableTexts.contains(text)) ++unreadable.count;
      unreadable.keptIn << store;
      state->unkept = std::move(loaded.read->unreadable);
    }
  }
  tell();
  state->file = failed > 0 && !loaded.keptIn ? FileState::unkept : FileState::sound;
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
      std::optional<QString> whyUnreadable;  // found by reading it here
      std::optional<QString> path;           // where what did not read is kept
      bool whole = false;                    // a copy of the whole store
    };
    auto keep = [folder, known, now, unkept = state->unkept]() -> Kept {
      Kept out;
      if (known == FileState::unkept) {
        out.path = job_store_set_aside::keep(folder, job_store_set_aside::storeOf(unkept), now);
        return out;
      }
      std::optional<QByteArray> bytes = storeFileBytes(folder);
      if (!bytes) return out;
      if (known == FileState::unchecked) {
        try {
          const auto read = LocalPipelinePreferencesRepo::storeFromBytes(*bytes);
          if (read.unreadable.empty()) return out;
          out.whyUnreadable = describeError(read.firstFailure);
        } catch (...) {
          out.whyUnreadable = describeError(std::current_exception());
        }
      }
      // The store stays as it is until the new one replaces it whole.
      out.path = job_store_set_aside::keep(folder, *bytes, now);
      out.whole = true;
      return out;
    };
    Task<Kept> keeping = onWorker(std::move(keep));
    const Kept kept = co_await std::move(keeping);
    if (kept.whyUnreadable)
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store unreadable before its first write: ") +
                                         *kept.whyUnreadable;
    if (kept.path) {
      qCWarning(lcJobs).noquote() << (kept.whole ? QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ")
                                                 : QStringLiteral("⚠️ [pipeline] unreadable jobs set aside as ")) +
                                         *kept.path;
      // What the load found in the store itself is in that file from now on.
      if (state->unreadable) {
        QStringList& files = state->unreadable->keptIn;
        files.removeAll(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder));
        if (!files.contains(*kept.path)) files << *kept.path;
      }
    }
    state->file = FileState::sound;
    state->unkept.clear();
  }

  auto write = [folder, jobs = std::move(jobs), texts = state->texts] {
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, jobs, *texts);
  };
  Task<void> writing = onWorker(std::move(write));
  co_await std::move(writing);
}
