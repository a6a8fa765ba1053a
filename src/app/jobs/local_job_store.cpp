#include "jobs/local_job_store.h"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <optional>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "base/files/owner_only_file.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"

namespace {

// What is known of the file on disk before this store writes it.
enum class FileState {
  unchecked,   // neither read nor written yet by this store
  sound,       // read, absent, set aside or written: a rewrite loses nothing
  unreadable,  // a read failed: set it aside before writing
};

// A free set-aside name in the folder at that time.
QString freeSetAsideName(const QString& folder, const QDateTime& at) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString target = folder + QLatin1Char('/') + LocalJobStore::setAsideFileName(at, attempt);
    if (!QFile::exists(target)) return target;
  }
  throw AppException(QStringLiteral("Cannot set unreadable jobs aside: no free name"));
}

// Writes the texts of jobs that could not be read to a set-aside file, as a store of them only;
// gives its path.
QString keepUnreadable(const QString& folder, const std::vector<QByteArray>& texts, const QDateTime& at) {
  QByteArray bytes = QByteArrayLiteral(R"({"version":1,"jobs":[)");
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) bytes += ',';
    bytes += texts[i];
  }
  bytes += "]}";
  const QString target = freeSetAsideName(folder, at);
  owner_only_file::write(target, bytes);
  return target;
}

// Renames the store to a free set-aside name; gives that path, or none when there is no file.
std::optional<QString> setAside(const QString& folder, const QDateTime& at) {
  const QString store = LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder);
  if (!QFile::exists(store)) return std::nullopt;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString target = folder + QLatin1Char('/') + LocalJobStore::setAsideFileName(at, attempt);
    if (QFile::exists(target)) continue;
    QFile file(store);
    if (file.rename(target)) return target;
    throw AppException(QStringLiteral("Cannot set the unreadable job store aside as %1: %2").arg(target, file.errorString()));
  }
  throw AppException(QStringLiteral("Cannot set the unreadable job store aside: no free name"));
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
  bool writing = false;
  // The newest list not yet taken by a write, and the promise of the write that will take it.
  std::optional<QList<LocalRecordingJob>> pending;
  std::shared_ptr<QPromise<void>> pendingWrite;
};

LocalJobStore::LocalJobStore(LocalPipelinePreferencesRepo repo) : _state(std::make_shared<State>(std::move(repo))) {}

LocalJobStore::~LocalJobStore() = default;

QString LocalJobStore::setAsideFileName(const QDateTime& at, int attempt) {
  QString name = QStringLiteral("local_pipeline_jobs.unreadable-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (attempt > 0) name += QLatin1Char('-') + QString::number(attempt);
  return name + QStringLiteral(".json");
}

std::optional<LocalJobStore::Unreadable> LocalJobStore::unreadableAtLoad() const { return _state->unreadable; }

Task<QList<LocalRecordingJob>> LocalJobStore::load() {
  std::shared_ptr<State> state = _state;
  state->unreadable.reset();
  struct Loaded {
    LocalPipelinePreferencesRepo::StoreRead read;
    QString whyUnreadable;      // of the first job that did not read
    std::optional<QString> keptIn;  // where their text went; none when it could not be written
    QString whyNotKept;
  };
  try {
    const QString folder = co_await state->repo.documentsFolder();
    const QDateTime now = AppClock::now();
    auto read = [folder, now]() -> Loaded {
      Loaded out;
      std::optional<LocalPipelinePreferencesRepo::StoreRead> read = LocalPipelinePreferencesRepo::readStoreFromDirectory(folder);
      if (!read) return out;
      out.read = std::move(*read);
      if (out.read.unreadable.empty()) return out;
      out.whyUnreadable = describeError(out.read.firstFailure);
      try {
        out.keptIn = keepUnreadable(folder, out.read.unreadable, now);
      } catch (...) {
        out.whyNotKept = describeError(std::current_exception());
      }
      return out;
    };
    Task<Loaded> reading = onWorker(std::move(read));
    Loaded loaded = co_await std::move(reading);
    const int unreadable = int(loaded.read.unreadable.size());
    if (unreadable > 0) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] %1 job(s) of the store could not be read, the first: ")
                                             .arg(unreadable) +
                                         loaded.whyUnreadable;
      if (loaded.keptIn) {
        qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable jobs set aside as ") + *loaded.keptIn;
      } else {
        qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable jobs not set aside, the store will be: ") +
                                           loaded.whyNotKept;
      }
      state->unreadable = Unreadable{
          unreadable, loaded.keptIn.value_or(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder))};
    }
    // Without a file of their own, the jobs that did not read stay in the store until it is set aside.
    state->file = unreadable > 0 && !loaded.keptIn ? FileState::unreadable : FileState::sound;
    if (!state->writing) state->texts->fill(loaded.read);
    co_return std::move(loaded.read.jobs);
  } catch (...) {
    state->file = FileState::unreadable;
    throw;
  }
}

Task<void> LocalJobStore::save(QList<LocalRecordingJob> jobs) {
  std::shared_ptr<State> state = _state;
  state->pending = std::move(jobs);
  if (!state->pendingWrite) {
    state->pendingWrite = std::make_shared<QPromise<void>>();
    state->pendingWrite->start();
  }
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
    try {
      Task<void> writing = _writeOnce(state, std::move(jobs));
      co_await std::move(writing);
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  }
  state->writing = false;
}

Task<void> LocalJobStore::_writeOnce(std::shared_ptr<State> state, QList<LocalRecordingJob> jobs) {
  const QString folder = co_await state->repo.documentsFolder();

  if (state->file != FileState::sound) {
    const bool knownUnreadable = state->file == FileState::unreadable;
    const QDateTime now = AppClock::now();
    struct Check {
      std::optional<QString> whyUnreadable;  // found by reading it here
      std::optional<QString> setAsidePath;
    };
    auto check = [folder, knownUnreadable, now]() -> Check {
      Check out;
      if (!knownUnreadable) {
        try {
          const auto read = LocalPipelinePreferencesRepo::readStoreFromDirectory(folder);
          if (!read || read->unreadable.empty()) return out;
          out.whyUnreadable = describeError(read->firstFailure);
        } catch (...) {
          out.whyUnreadable = describeError(std::current_exception());
        }
      }
      out.setAsidePath = setAside(folder, now);
      return out;
    };
    Task<Check> checking = onWorker(std::move(check));
    const Check checked = co_await std::move(checking);
    if (checked.whyUnreadable)
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] job store unreadable before its first write: ") +
                                         *checked.whyUnreadable;
    if (checked.setAsidePath) {
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] unreadable job store set aside as ") +
                                         *checked.setAsidePath;
      // Jobs of the load that did not read, kept in the store itself until now, are in that file.
      if (state->unreadable) state->unreadable->keptIn = *checked.setAsidePath;
    }
    state->file = FileState::sound;
  }

  auto write = [folder, jobs = std::move(jobs), texts = state->texts] {
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(folder, jobs, *texts);
  };
  Task<void> writing = onWorker(std::move(write));
  co_await std::move(writing);
}
