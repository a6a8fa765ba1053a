/*
 * Turns the stored bytes into jobs and jobs back into bytes. The reads of jobs all pass through
 * storeFromBytes, which collects the jobs together with what it could not read; the strict reads
 * then rethrow the first failure, while readStoreFromDirectory hands the whole finding over.
 * Writes of jobs send one text per job through emitPayloadTexts. A JobTextCache filled from a
 * read, and kept between writes, lets unchanged jobs keep their text. The coroutines find the
 * folder first and give only the file work to a worker.
 */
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
#include "jobs/job_store_whole.h"

const QString LocalPipelinePreferencesRepo::kFileName = QStringLiteral("local_pipeline_jobs.json");

namespace {

using Json = nlohmann::ordered_json;

// The file's bytes, or none when it does not exist.
std::optional<QByteArray> readStoreBytes(const QString& path) {
  QFile file(path);
  // A missing file is the only case that gives none; a file that exists but does not open throws,
  // so it is not taken for an empty store.
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly))
    throw AppException(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  return file.readAll();
}

// A turn list noted by the reader is known by its data once the job holds it; a note without a
// list matches nothing.
void noteListData(std::vector<StoredVerbatimText>& verbatim, std::optional<size_t> at,
                  const std::optional<QList<TranscriptTurn>>& list) {
  if (!at || *at >= verbatim.size()) return;
  // The address identifies the list even after the job is copied or moved, because QList shares
  // its data until one side is changed. The size -1 fits no list.
  verbatim[*at].data = list ? list->constData() : nullptr;
  verbatim[*at].size = list ? list->size() : -1;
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
  // The decoder works only when its result is converted to a QString, so hasError is asked after
  // this line; with `auto` here it would be asked too early.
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

LocalPipelinePreferencesRepo::StoreRead LocalPipelinePreferencesRepo::storeFromBytes(QByteArray utf8) {
  // Each job is made as soon as its text is read, so the tree of the whole store never exists. A
  // later "jobs" member replaces an earlier one. The texts of the jobs point into the bytes, which
  // the read keeps.
  const auto bytes = std::make_shared<const QByteArray>(std::move(utf8));
  // Filled by the callbacks while parseStore runs, then judged as a whole below. The vectors
  // beside read.jobs are matched to it by index.
  StoreRead read;
  int lists = 0;
  // Of each job read: whether it read whole, and whether it named its owner.
  std::vector<bool> jobWhole;
  std::vector<bool> namesOwner;
  // Starts over at each list of jobs, so that only the last one counts. `lists` is not reset: a
  // second list makes it 2, which leaves listFound and with it `whole` false.
  const std::function<void()> onJobs = [&] {
    read = StoreRead();
    jobWhole.clear();
    namesOwner.clear();
    ++lists;
  };
  const std::function<void(Json&&, StoredTurnLists&&, std::string_view)> onJob =
      [&](Json&& element, StoredTurnLists&& turnLists, std::string_view text) {
        if (!element.is_object()) {
          read.whole = false;
          return;
        }
        try {
          // The notes and their two positions are taken out before fromJson receives turnLists by
          // move; the lists can be noted by address only after the job holds them.
          std::vector<StoredVerbatimText> verbatim = std::move(turnLists.verbatim);
          const std::optional<size_t> turnsAt = turnLists.turnsVerbatim;
          const std::optional<size_t> segmentsAt = turnLists.asrSegmentsVerbatim;
          const bool keysKnown = job_store_whole::keysKnown(element);
          // Looks for the key alone, so an "ownerUid" of null counts as named. It is asked of the
          // JSON because the job's own field does not tell null from absent.
          const bool owner = element.contains("ownerUid");
          // If fromJson throws, nothing has been appended yet, and the job's text goes to
          // `unreadable` instead.
          read.jobs.append(LocalRecordingJob::fromJson(element, std::move(turnLists)));
          const LocalRecordingJob& job = read.jobs.last();
          noteListData(verbatim, turnsAt, job.turns);
          noteListData(verbatim, segmentsAt, job.asrSegments);
          const bool matched = keysKnown && job.matchesJsonText(text, verbatim);
          // The comparison with the stored text is tried first and sameAsStored only when it
          // fails. A job can thus be whole without being matched: nothing of it is lost, but its
          // text may be made anew. An unknown key rules out both.
          jobWhole.push_back(matched || (keysKnown && job_store_whole::sameAsStored(job, text)));
          namesOwner.push_back(owner);
          read.matched.push_back(matched);
          read.texts.push_back(JobText{bytes, text});
          read.verbatim.push_back(std::move(verbatim));
        } catch (...) {
          if (!read.firstFailure) read.firstFailure = std::current_exception();
          // A copy of its own, unlike the views in `texts`, so it does not depend on the store's
          // bytes staying alive.
          read.unreadable.push_back(QByteArray(text.data(), qsizetype(text.size())));
        }
      };
  const std::function<void(std::string_view, const FormatError&)> onUnreadable = [&](std::string_view text,
                                                                                     const FormatError& why) {
    // Reached for text the parser itself rejects; the catch above serves JSON that parses but does
    // not make a job. Both keep just the first failure.
    if (!read.firstFailure) read.firstFailure = std::make_exception_ptr(why);
    read.unreadable.push_back(QByteArray(text.data(), qsizetype(text.size())));
  };
  bool damaged = false;
  const Json top = job_store_json::parseStore(*bytes, onJobs, onJob, onUnreadable, &damaged);
  // Some other file in the store's place: reading it as empty would let the next write replace it.
  if (!top.is_object()) throw FormatError(QStringLiteral("the job store is not a JSON object"));
  const auto list = top.find("jobs");
  if (list != top.end() && !list->is_null() && !list->is_array()) throw TypeError(QStringLiteral("\"jobs\" must be a list"));
  // Drops whatever was read when "jobs" is absent or null. This must come before the version and
  // the flags are set, or they would be lost too. jobWhole and namesOwner may keep entries, but
  // the loop below runs over read.jobs.
  if (list == top.end() || list->is_null()) read = StoreRead();

  const auto version = top.find("version");
  // The cap is applied before narrowing to int: 4294967298 would otherwise come out as 2 and pass
  // for the current format, while now it gives 1000. A negative, fractional or non-numeric version
  // leaves 0.
  if (version != top.end() && version->is_number_unsigned()) read.version = int(std::min<std::uint64_t>(version->get<std::uint64_t>(), 1000));
  read.listFound = lists == 1 && list != top.end() && list->is_array();
  // A version of 1 or 2 and a found list already account for two members, so a size of 2 means
  // there is no other.
  read.topWhole = !damaged && read.listFound && top.size() == 2 && (read.version == 1 || read.version == kFormat);
  read.whole = read.whole && read.topWhole && read.unreadable.empty();
  // Only a whole store of before jobs had owners gives a job that names none no owner.
  const bool ownersOfOld = read.topWhole && read.version == 1;
  for (qsizetype i = 0; i < read.jobs.size(); ++i) {
    const LocalRecordingJob& job = read.jobs[i];
    bool whole = jobWhole[size_t(i)];
    // In version 2 a missing "ownerUid" is itself damage, even if everything else of the job
    // matched.
    if (!namesOwner[size_t(i)] && read.version == kFormat) whole = false;
    // A whole job that names no owner passes in a whole version 1 store; in version 2, or when the
    // version did not read (0), its id goes to ownerUnreadable. A damaged job that does name its
    // owner goes to partlyRead, so no job is entered in both lists.
    if (!namesOwner[size_t(i)] && (!ownersOfOld || !whole)) {
      // Makes JobTextCache::fill enter the text as unchecked, so that it is compared with its job
      // again before a write uses it.
      read.matched[size_t(i)] = false;
      read.ownerUnreadable << job.id;
    } else if (!whole) {
      read.partlyRead << job.id;
    }
    if (!whole) read.whole = false;
  }
  return read;
}

QList<LocalRecordingJob> LocalPipelinePreferencesRepo::jobsFromBytes(const QByteArray& utf8) {
  StoreRead read = storeFromBytes(utf8);
  // One unreadable job fails the call, although the others were read.
  if (read.firstFailure) std::rethrow_exception(read.firstFailure);
  return std::move(read.jobs);
}

std::optional<LocalPipelinePreferencesRepo::StoreRead> LocalPipelinePreferencesRepo::readStoreFromDirectory(
    const QString& folder) {
  std::optional<QByteArray> bytes = readStoreBytes(nativeJobsFileInDirectory(folder));
  if (!bytes) return std::nullopt;
  return storeFromBytes(std::move(*bytes));
}

std::optional<QList<LocalRecordingJob>> LocalPipelinePreferencesRepo::readJobsFromDirectory(const QString& folder) {
  std::optional<StoreRead> read = readStoreFromDirectory(folder);
  if (!read) return std::nullopt;
  if (read->firstFailure) std::rethrow_exception(read->firstFailure);
  return std::move(read->jobs);
}

Task<QList<LocalRecordingJob>> LocalPipelinePreferencesRepo::readJobs() const {
  const QString folder = co_await documentsFolder();
  auto read = [folder] { return readJobsFromDirectory(folder); };
  Task<std::optional<QList<LocalRecordingJob>>> reading = onWorker(std::move(read));
  std::optional<QList<LocalRecordingJob>> jobs = co_await std::move(reading);
  // Here a missing file and an empty store look the same; readJobsFromDirectory keeps them apart.
  co_return jobs.value_or(QList<LocalRecordingJob>());
}

// ---- writing ----

// The store's text piece by piece: the compact text of {"version": 1, "jobs": [...]} is the
// compact text of each job between the object's own punctuation. No text of the whole store growing
// by reallocation (with 1,000 long visits that is 50-150 MB).
namespace {

using JobText = LocalPipelinePreferencesRepo::JobText;

// Calls the sink once per piece: two jobs give head, first text, comma, second text, tail, and no
// jobs give {"version":2,"jobs":[]}. Counting, appending and file writing share this one sequence,
// so they cannot differ.
template <typename Sink>
void emitPayloadTexts(const std::vector<JobText>& texts, Sink&& sink) {
  static constexpr std::string_view head = R"({"version":2,"jobs":[)";
  // The version is spelled out in the literal above; a change of kFormat alone stops the build
  // here.
  static_assert(LocalPipelinePreferencesRepo::kFormat == 2);
  static constexpr std::string_view comma = ",";
  static constexpr std::string_view tail = "]}";
  sink(head);
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) sink(comma);
    sink(texts[i].bytes);
  }
  sink(tail);
}

JobText madeText(const LocalRecordingJob& job) {
  auto text = std::make_shared<const std::string>(job.toJsonText());
  // The view is taken before the pointer is moved into the result. It stays valid because the
  // string itself does not move, only its ownership.
  const std::string_view bytes(*text);
  return JobText{std::move(text), bytes};
}

void writePayloadTexts(const QString& path, const std::vector<JobText>& texts) {
  owner_only_file::write(path, [&](QIODevice& file) {
    bool ok = true;
    emitPayloadTexts(texts, [&](std::string_view piece) {
      const auto size = static_cast<qint64>(piece.size());
      // After the first short write `ok` stays false and no further piece is written; the result
      // goes back to owner_only_file::write.
      ok = ok && file.write(piece.data(), size) == size;
    });
    return ok;
  });
}

}  // namespace

void LocalPipelinePreferencesRepo::JobTextCache::fill(StoreRead& read) {
  // Without the zone set here, the next textsOf would see a change of zone and drop every entry
  // just filled.
  _zone = QTimeZone::systemTimeZoneId();
  _entries.clear();
  _entries.reserve(read.jobs.size());
  for (qsizetype i = 0; i < read.jobs.size() && size_t(i) < read.texts.size(); ++i) {
    std::vector<StoredVerbatimText> verbatim;
    if (size_t(i) < read.verbatim.size()) verbatim = std::move(read.verbatim[size_t(i)]);
    // A text the read found to be the writer's needs no second look.
    const bool matched = size_t(i) < read.matched.size() && read.matched[size_t(i)];
    // The entry's text still points into the bytes of the file read, so these stay in memory as
    // long as one entry uses them. Of jobs with the same id the last one remains.
    _entries.insert(read.jobs[i].id, Entry{read.jobs[i], read.texts[size_t(i)], matched, std::move(verbatim)});
  }
}

std::vector<LocalPipelinePreferencesRepo::JobText> LocalPipelinePreferencesRepo::JobTextCache::textsOf(
    const QList<LocalRecordingJob>& jobs) {
  // Times are written in local time: after a change of the zone every job is written anew.
  const QByteArray zone = QTimeZone::systemTimeZoneId();
  // Clearing also drops unchecked stored texts, which were to be compared under the earlier zone.
  if (zone != _zone) {
    _entries.clear();
    _zone = zone;
  }
  std::vector<JobText> texts;
  texts.reserve(size_t(jobs.size()));
  // Built afresh from the given jobs, so the entries of removed jobs disappear when it replaces
  // _entries.
  QHash<QString, Entry> next;
  next.reserve(jobs.size());
  for (const LocalRecordingJob& job : jobs) {
    // Equal jobs share their texts' data, so the comparison of an unchanged job is cheap.
    const auto kept = next.constFind(job.id);
    // Serves a job listed twice with equal content. If the second differs under the same id, it
    // gets its own text below, but the first keeps the entry.
    if (kept != next.cend() && kept->job == job) {
      texts.push_back(kept->text);
      continue;
    }
    const auto old = _entries.constFind(job.id);
    // The order saves work: equality with the cached job first, then the text comparison, and that
    // only for an entry not yet checked. With jobs A, B and C and only B changed, A and C keep
    // their texts and madeText runs once.
    const bool reusable = old != _entries.cend() && old->job == job &&
                          (old->checked || job.matchesJsonText(old->text.bytes, old->verbatim));
    JobText text = reusable ? old->text : madeText(job);
    texts.push_back(text);
    // Entered as checked and without notes, since the text was either just made from the job or
    // has proved to match it.
    if (kept == next.cend()) next.insert(job.id, Entry{job, std::move(text), true, {}});
  }
  _entries = std::move(next);
  return texts;
}

QByteArray LocalPipelinePreferencesRepo::jobsBytesFor(const QList<LocalRecordingJob>& jobs) {
  std::vector<JobText> texts;
  texts.reserve(size_t(jobs.size()));
  for (const LocalRecordingJob& job : jobs) texts.push_back(madeText(job));
  qsizetype total = 0;
  // A first pass only adds up the sizes, so that the second one appends into a buffer reserved
  // once.
  emitPayloadTexts(texts, [&](std::string_view piece) { total += static_cast<qsizetype>(piece.size()); });
  QByteArray bytes;
  bytes.reserve(total);
  emitPayloadTexts(texts, [&](std::string_view piece) { bytes.append(piece.data(), static_cast<qsizetype>(piece.size())); });
  return bytes;
}

QString LocalPipelinePreferencesRepo::jobsPayloadFor(const QList<LocalRecordingJob>& jobs) {
  return QString::fromUtf8(jobsBytesFor(jobs));
}

void LocalPipelinePreferencesRepo::saveNativeJobsBytesToDirectory(const QString& folder, const QByteArray& utf8) {
  owner_only_file::write(nativeJobsFileInDirectory(folder), utf8);
}

void LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(const QString& folder, const QList<LocalRecordingJob>& jobs) {
  // An empty cache has nothing to reuse, so every job's text is made anew.
  JobTextCache cache;
  saveNativeJobsToDirectory(folder, jobs, cache);
}

void LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(const QString& folder, const QList<LocalRecordingJob>& jobs,
                                                             JobTextCache& cache) {
  // The cache is updated before the file is written. A failed write does not spoil it, because an
  // entry ties a text to its job and not to what the file holds.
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
  // The closure owns the folder and the jobs, as it runs on another thread.
  auto write = [folder, jobs = std::move(jobs)] { saveNativeJobsToDirectory(folder, jobs); };
  Task<void> writing = onWorker(std::move(write));
  co_await std::move(writing);
}
