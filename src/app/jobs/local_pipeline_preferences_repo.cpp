#include "jobs/local_pipeline_preferences_repo.h"

#include <QFile>
#include <QStringDecoder>
#include <QTimeZone>

#include "base/async/on_worker.h"
#include "base/errors/app_exception.h"
#include "base/errors/format_error.h"
#include "base/files/app_dirs.h"
#include "base/files/owner_only_file.h"
#include "jobs/job_store_json_reader.h"

const QString LocalPipelinePreferencesRepo::kFileName = QStringLiteral("local_pipeline_jobs.json");

namespace {

using Json = nlohmann::ordered_json;

// The file's bytes, or none when it does not exist.
std::optional<QByteArray> readStoreBytes(const QString& path) {
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  return file.readAll();
}

}  // namespace

LocalPipelinePreferencesRepo::LocalPipelinePreferencesRepo() : LocalPipelinePreferencesRepo(Options{}) {}

LocalPipelinePreferencesRepo::LocalPipelinePreferencesRepo(Options options) : _options(std::move(options)) {}

Task<QString> LocalPipelinePreferencesRepo::documentsFolder() const {
  if (_options.documentsFolder) {
    QString folder = co_await _options.documentsFolder();
    co_return folder;
  }
  QString folder = co_await AppDirs::documents();
  co_return folder;
}

QString LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(const QString& folder) {
  return folder + QLatin1Char('/') + kFileName;
}

// ---- reading ----

std::optional<QString> LocalPipelinePreferencesRepo::readNativeJobsPayloadFromDirectory(const QString& folder) {
  const std::optional<QByteArray> bytes = readStoreBytes(nativeJobsFileInDirectory(folder));
  if (!bytes) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(*bytes);
  if (decoder.hasError()) throw FormatError(QStringLiteral("the job store is not valid UTF-8"));
  return text;
}

Task<std::optional<QString>> LocalPipelinePreferencesRepo::_readNativeJobsPayload() const {
  const QString folder = co_await documentsFolder();
  auto read = [folder] { return readNativeJobsPayloadFromDirectory(folder); };
  Task<std::optional<QString>> reading = onWorker(std::move(read));
  std::optional<QString> text = co_await std::move(reading);
  co_return text;
}

QList<LocalRecordingJob> LocalPipelinePreferencesRepo::jobsFromPayload(const QString& text) {
  return jobsFromBytes(text.toUtf8());
}

QList<LocalRecordingJob> LocalPipelinePreferencesRepo::jobsFromBytes(const QByteArray& utf8) {
  // Each job is made as soon as its text is read, so the tree of the whole store never exists. A
  // job's format error is held until the end, so that text that is not JSON fails as such wherever
  // it is; a later "jobs" member replaces an earlier one.
  QList<LocalRecordingJob> jobs;
  std::exception_ptr failure;
  const std::function<void()> onJobs = [&] {
    jobs.clear();
    failure = nullptr;
  };
  const std::function<void(Json&&, StoredTurnLists&&)> onJob = [&](Json&& element, StoredTurnLists&& turnLists) {
    if (failure || !element.is_object()) return;
    try {
      jobs.append(LocalRecordingJob::fromJson(element, std::move(turnLists)));
    } catch (...) {
      failure = std::current_exception();
    }
  };
  const Json top = job_store_json::parseStore(utf8, onJobs, onJob);
  // Some other file in the store's place: reading it as empty would let the next write replace it.
  if (!top.is_object()) throw FormatError(QStringLiteral("the job store is not a JSON object"));
  const auto list = top.find("jobs");
  if (list == top.end() || list->is_null()) return {};
  if (!list->is_array()) throw TypeError(QStringLiteral("\"jobs\" must be a list"));
  if (failure) std::rethrow_exception(failure);
  return jobs;
}

std::optional<QList<LocalRecordingJob>> LocalPipelinePreferencesRepo::readJobsFromDirectory(const QString& folder) {
  // The file is read through a mapping of it, without a copy of its bytes: every write replaces the
  // store by renaming a new file over it, so the file mapped here never changes while it is read.
  const QString path = nativeJobsFileInDirectory(folder);
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  const qint64 size = file.size();
  uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
  if (!mapped) return jobsFromBytes(file.readAll());
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size));
  QList<LocalRecordingJob> jobs = jobsFromBytes(bytes);
  file.unmap(mapped);
  return jobs;
}

Task<QList<LocalRecordingJob>> LocalPipelinePreferencesRepo::readJobs() const {
  const QString folder = co_await documentsFolder();
  auto read = [folder] { return readJobsFromDirectory(folder); };
  Task<std::optional<QList<LocalRecordingJob>>> reading = onWorker(std::move(read));
  std::optional<QList<LocalRecordingJob>> jobs = co_await std::move(reading);
  co_return jobs.value_or(QList<LocalRecordingJob>());
}

// ---- writing ----

// The store's text piece by piece: the compact text of {"version": 1, "jobs": [...]} is the
// compact text of each job between the object's own punctuation. No text of the whole store growing
// by reallocation (with 1,000 long visits that is 50-150 MB).
namespace {

template <typename Sink>
void emitPayloadTexts(const std::vector<std::shared_ptr<const std::string>>& texts, Sink&& sink) {
  static const std::string head = R"({"version":1,"jobs":[)";
  static const std::string comma = ",";
  static const std::string tail = "]}";
  sink(head);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) sink(comma);
    sink(*texts[i]);
  }
  sink(tail);
}

void writePayloadTexts(const QString& path, const std::vector<std::shared_ptr<const std::string>>& texts) {
  owner_only_file::write(path, [&](QIODevice& file) {
    bool ok = true;
    emitPayloadTexts(texts, [&](const std::string& piece) {
      const auto size = static_cast<qint64>(piece.size());
      ok = ok && file.write(piece.data(), size) == size;
    });
    return ok;
  });
}

}  // namespace

std::vector<std::shared_ptr<const std::string>> LocalPipelinePreferencesRepo::JobTextCache::textsOf(
    const QList<LocalRecordingJob>& jobs) {
  // Times are written in local time: after a change of the zone every job is written anew.
  const QByteArray zone = QTimeZone::systemTimeZoneId();
  if (zone != _zone) {
    _entries.clear();
    _zone = zone;
  }
  std::vector<std::shared_ptr<const std::string>> texts;
  texts.reserve(size_t(jobs.size()));
  QHash<QString, Entry> next;
  next.reserve(jobs.size());
  for (const LocalRecordingJob& job : jobs) {
    // Equal jobs share their texts' data, so the comparison of an unchanged job is cheap.
    const auto kept = next.constFind(job.id);
    if (kept != next.cend() && kept->job == job) {
      texts.push_back(kept->text);
      continue;
    }
    const auto old = _entries.constFind(job.id);
    std::shared_ptr<const std::string> text = old != _entries.cend() && old->job == job
                                                  ? old->text
                                                  : std::make_shared<const std::string>(job.toJsonText());
    texts.push_back(text);
    if (kept == next.cend()) next.insert(job.id, Entry{job, std::move(text)});
  }
  _entries = std::move(next);
  return texts;
}

QByteArray LocalPipelinePreferencesRepo::jobsBytesFor(const QList<LocalRecordingJob>& jobs) {
  std::vector<std::shared_ptr<const std::string>> texts;
  texts.reserve(size_t(jobs.size()));
  for (const LocalRecordingJob& job : jobs) texts.push_back(std::make_shared<const std::string>(job.toJsonText()));
  qsizetype total = 0;
  emitPayloadTexts(texts, [&](const std::string& piece) { total += static_cast<qsizetype>(piece.size()); });
  QByteArray bytes;
  bytes.reserve(total);
  emitPayloadTexts(texts, [&](const std::string& piece) { bytes.append(piece.data(), static_cast<qsizetype>(piece.size())); });
  return bytes;
}

QString LocalPipelinePreferencesRepo::jobsPayloadFor(const QList<LocalRecordingJob>& jobs) {
  return QString::fromUtf8(jobsBytesFor(jobs));
}

void LocalPipelinePreferencesRepo::saveNativeJobsBytesToDirectory(const QString& folder, const QByteArray& utf8) {
  owner_only_file::write(nativeJobsFileInDirectory(folder), utf8);
}

void LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(const QString& folder, const QList<LocalRecordingJob>& jobs) {
  JobTextCache cache;
  saveNativeJobsToDirectory(folder, jobs, cache);
}

void LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(const QString& folder, const QList<LocalRecordingJob>& jobs,
                                                             JobTextCache& cache) {
  writePayloadTexts(nativeJobsFileInDirectory(folder), cache.textsOf(jobs));
}

void LocalPipelinePreferencesRepo::saveNativeJobsPayloadToDirectory(const QString& folder, const QString& text) {
  saveNativeJobsBytesToDirectory(folder, text.toUtf8());
}

Task<void> LocalPipelinePreferencesRepo::_saveNativeJobsPayload(QString text) const {
  const QString folder = co_await documentsFolder();
  auto write = [folder, text] { saveNativeJobsPayloadToDirectory(folder, text); };
  Task<void> writing = onWorker(std::move(write));
  co_await std::move(writing);
}

Task<void> LocalPipelinePreferencesRepo::saveJobs(QList<LocalRecordingJob> jobs) const {
  const QString folder = co_await documentsFolder();
  auto write = [folder, jobs = std::move(jobs)] { saveNativeJobsToDirectory(folder, jobs); };
  Task<void> writing = onWorker(std::move(write));
  co_await std::move(writing);
}
