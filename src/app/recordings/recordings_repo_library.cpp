// The library read: the audio objects, the transcript and summary flags, and the patient of each
// linked recording (at most 8 link downloads at once).
#include <QStringDecoder>
#include <vector>

#include "base/text/recording_name.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_miss_cache.h"
#include "cloud/storage/storage_paths.h"
#include "recordings/recordings_log.h"
#include "recordings/recordings_repo.h"

namespace {

constexpr int kLinkBatch = 8;

// Gives text for any kind of value: a missing key or null becomes empty, a string its content, and
// anything else its JSON form, so the number 42 becomes "42".
QString textOfKey(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

QStringList namesOf(const ListResult& listing) {
  QStringList names;
  for (const StorageReference& item : listing.items) names << item.name();
  return names;
}

using MetaTask = Task<std::optional<std::pair<QString, RecordingLibraryPatientMeta>>>;

// Takes the results in the order the tasks were started, so when two links give the same recording
// name the later one replaces the earlier.
Task<void> awaitBatch(std::vector<MetaTask>& batch, QHash<QString, RecordingLibraryPatientMeta>& patients) {
  for (MetaTask& task : batch) {
    const auto entry = co_await std::move(task);
    if (entry) patients.insert(entry->first, entry->second);
  }
  // The tasks are spent once awaited, and the caller counts the size of this vector to know when
  // the next batch is full.
  batch.clear();
}

}  // namespace

RecordingLibraryPatientMeta RecordingsRepo::patientMetaFromLink(const nlohmann::ordered_json& link) {
  const QString joined = textOfKey(link, "first_name") + QLatin1Char(' ') + textOfKey(link, "last_name");
  // Trimming covers a missing half: with no first name the joined text starts with a space, and
  // with neither name it is a lone space that becomes empty.
  const QString name = joined.trimmed();
  return RecordingLibraryPatientMeta{name, textOfKey(link, "social_security_number")};
}

// Reads one link and turns storage errors and other standard exceptions into no value, so one
// unreadable link leaves one recording without a patient and does not fail the whole library.
MetaTask RecordingsRepo::fetchPatientMeta(StorageReference ref) {
  if (StorageMissCacheRef::isKnownMissing(ref)) co_return std::nullopt;
  try {
    const std::optional<QByteArray> bytes = co_await ref.getData(kPatientLinkMaxBytes);
    if (!bytes) co_return std::nullopt;
    // Stateless makes the decoder treat the bytes as complete, so a character cut off at the end
    // counts as an error and is not kept back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString, not auto: decode() returns a deferred conversion that runs on this
    // assignment, and hasError() tells nothing before it.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) co_return std::nullopt;
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // that the next line tests.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) co_return std::nullopt;
    // The key is the parsed name, the same form the transcript and summary flags use, so the three
    // can be matched by recording.
    co_return std::make_pair(RecordingName::parse(ref.name()), patientMetaFromLink(json));
  } catch (const StorageClientException& e) {
    if (e.code() == QLatin1String("object-not-found")) {
      StorageMissCacheRef::markMissing(ref, kMissLifetime);
    } else {
      qCDebug(lcRecordings) << "a patient link of the library could not be read:" << e.code();
    }
  } catch (const std::exception& e) {
    qCDebug(lcRecordings) << "a patient link of the library could not be read:" << e.what();
  }
  co_return std::nullopt;
}

// Reads the two folders one after the other; a failed listing reaches the caller, unlike a failed
// patient link.
Task<RecordingLibraryFlags> RecordingsRepo::fetchLibraryFlags(QString uid) {
  const StoragePaths paths(uid);
  RecordingLibraryFlags flags;
  const ListResult transcripts = co_await storage().ref(paths.transcriptionsDir()).listAll();
  for (const QString& name : namesOf(transcripts)) flags.transcripts.insert(RecordingName::parse(name));
  const ListResult summaries = co_await storage().ref(paths.summariesDir()).listAll();
  for (const QString& name : namesOf(summaries)) flags.summaries.insert(RecordingName::parse(name));
  co_return flags;
}

Task<std::optional<RecordingLibraryFlags>> RecordingsRepo::fetchCurrentLibraryFlags() {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  RecordingLibraryFlags flags = co_await fetchLibraryFlags(*uid);
  co_return flags;
}

Task<RecordingLibraryCloudSnapshot> RecordingsRepo::fetchLibraryCloudSnapshot(QString uid) {
  const StoragePaths paths(uid);
  RecordingLibraryCloudSnapshot snapshot;
  // Awaited before anything else starts, so a failure here leaves no other read under way.
  const ListResult audio = co_await storage().ref(paths.audioDir()).listAll();
  snapshot.audioNames = namesOf(audio);

  // The flags and the patients are read at the same time; the flags' failure is passed on once
  // the patients are in.
  Task<RecordingLibraryFlags> flagsTask = fetchLibraryFlags(uid);
  // Held back and not thrown at once, because the flags task has already been started and is
  // awaited first.
  std::exception_ptr patientsError;
  try {
    const ListResult links = co_await storage().ref(paths.patientsDir()).listAll();
    std::vector<MetaTask> batch;
    for (const StorageReference& link : links.items) {
      batch.push_back(fetchPatientMeta(link));
      // With 20 links, two batches of 8 are awaited here and the last 4 after the loop.
      if (static_cast<int>(batch.size()) == kLinkBatch) co_await awaitBatch(batch, snapshot.patients);
    }
    co_await awaitBatch(batch, snapshot.patients);
  } catch (...) {
    patientsError = std::current_exception();
  }
  // When both reads fail, the flags' error is thrown here and is the one the caller sees.
  snapshot.flags = co_await std::move(flagsTask);
  if (patientsError) std::rethrow_exception(patientsError);
  co_return snapshot;
}

Task<std::optional<RecordingLibraryCloudSnapshot>> RecordingsRepo::fetchCurrentLibraryCloudSnapshot() {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  // Read errors pass through as exceptions; an empty result stands for signed out alone.
  RecordingLibraryCloudSnapshot snapshot = co_await fetchLibraryCloudSnapshot(*uid);
  co_return snapshot;
}
