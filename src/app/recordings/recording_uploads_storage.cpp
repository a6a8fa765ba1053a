// The storage side of the recording uploads: audio objects, patient links, summaries and the
// deletion of a recording's objects.
#include <QStringDecoder>

#include "base/errors/format_error.h"
#include "base/text/recording_name.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_miss_cache.h"
#include "cloud/storage/storage_paths.h"
#include "jobs/recording_uploads_repo.h"

namespace {

// Both codes mean that the object does not exist. Callers turn just these into an ordinary result
// and rethrow the rest, so that a network or permission error is not taken for a missing object.
bool isNotFound(const StorageClientException& e) {
  return e.code() == QLatin1String("object-not-found") || e.code() == QLatin1String("404");
}

// The text form of a JSON value: text as it is, anything else as compact JSON.
QString jsonText(const nlohmann::ordered_json& value) {
  // A string is returned without quotes, while dump would add them: "abc" gives abc, 42 gives 42
  // and {"a": 1} gives {"a":1}.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// An absent key and a JSON null both give an empty string, as does a stored empty text. A caller
// that must tell these apart has to look at the object itself.
QString textOfKey(const nlohmann::ordered_json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return jsonText(*it);
}

nlohmann::ordered_json jsonOf(const DocMap& map) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  // The ordered JSON type keeps the keys in the order in which the map yields them.
  for (const auto& [key, value] : map) object[key.toStdString()] = doc_fields::toJson(value);
  return object;
}

}  // namespace

// ---- Audio objects ----

QString RecordingUploadsRepo::audioPath(const QString& fileName, const QString& uid) {
  return StoragePaths(uid).audio(fileName);
}

QString RecordingUploadsRepo::localAudioContentTypeFromPath(const QString& path) {
  // The comparison is case-sensitive and looks only at the end of the path; the file's content is
  // not examined.
  return path.endsWith(QLatin1String(".mp4")) ? QStringLiteral("video/mp4") : QStringLiteral("audio/aac");
}

RecordedAudioUploadPlan RecordingUploadsRepo::recordedAudioUploadPlan(const QString& localPath) {
  return RecordedAudioUploadPlan{localFileName(localPath)};
}

AudioUploadMetadata RecordingUploadsRepo::audioUploadMetadata(const std::optional<QString>& promptText,
                                                              const QString& targetLanguage) {
  AudioUploadMetadata metadata{{QStringLiteral("targetLanguage"), targetLanguage}};
  // The prompt is trimmed before the test, so one made of blanks adds no entry, just like an
  // absent one. "  Short notes " is stored as "Short notes".
  const QString prompt = promptText ? promptText->trimmed() : QString();
  if (!prompt.isEmpty()) metadata.append(qMakePair(QStringLiteral("prePrompt"), prompt));
  return metadata;
}

// Like the other coroutines here, it takes its parameters by value: the coroutine frame then owns
// them across each co_await, where a reference could outlive the caller's object.
Task<void> RecordingUploadsRepo::uploadAudioFile(QString contentType, AudioUploadMetadata metadata, QString localPath,
                                                 QString fileName, QString uid) {
  const StorageReference ref = storage().ref(audioPath(fileName, uid));
  SettableMetadata settable;
  settable.contentType = contentType;
  settable.customMetadata = std::move(metadata);
  co_await ref.putFile(localPath, std::move(settable));
}

Task<void> RecordingUploadsRepo::uploadAudioPathAndDelete(AudioUploadMetadata metadata, QString fileName,
                                                          QString localPath, QString uid) {
  // The path is copied, not moved, because the deletion below still needs it.
  co_await uploadAudioFile(localAudioContentTypeFromPath(localPath), std::move(metadata), localPath,
                           std::move(fileName), std::move(uid));
  // Reached only when the upload has ended without an exception; a failed upload leaves the local
  // file in place for another try. If the deletion itself fails, the caller gets an error although
  // the audio is already stored.
  co_await deleteLocalPath(localPath);
}

Task<QString> RecordingUploadsRepo::uploadRecordedAudio(AudioUploadMetadata metadata, QString localPath, QString uid) {
  // The name is worked out before localPath is moved away in the next statement. It is also the
  // return value, by which the caller can find the uploaded object.
  const QString fileName = recordedAudioUploadPlan(localPath).fileName;
  co_await uploadAudioPathAndDelete(std::move(metadata), fileName, std::move(localPath), std::move(uid));
  co_return fileName;
}

Task<std::optional<QString>> RecordingUploadsRepo::uploadRecordedAudioForCurrentUser(AudioUploadMetadata metadata,
                                                                                     QString localPath) {
  // The user id is read once and passed down, so a change of user during the upload does not alter
  // the target path. With no user nothing is uploaded and the local file stays; the empty result
  // tells this apart from a failure, which throws.
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return std::nullopt;
  QString fileName = co_await uploadRecordedAudio(std::move(metadata), std::move(localPath), *uid);
  co_return fileName;
}

Task<bool> RecordingUploadsRepo::audioExists(QString fileName, QString uid) {
  const StorageReference ref = storage().ref(audioPath(fileName, uid));
  try {
    // Asks for the metadata only, so the audio is not downloaded just to learn whether it is
    // there.
    co_await ref.getMetadata();
  } catch (const StorageClientException& e) {
    if (!isNotFound(e)) throw;
    co_return false;
  }
  co_return true;
}

// Three outcomes: true or false for a signed-in user, and none when nobody is signed in. Test for
// a value first, since an optional holding false still converts to true in a condition.
Task<std::optional<bool>> RecordingUploadsRepo::audioExistsForCurrentUser(QString fileName) {
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return std::nullopt;
  const bool exists = co_await audioExists(std::move(fileName), *uid);
  co_return exists;
}

Task<void> RecordingUploadsRepo::uploadPendingLocalAudioRecordingAndDelete(AudioUploadMetadata metadata,
                                                                           PendingLocalAudioRecording recording,
                                                                           QString uid) {
  // The content type and the object name come from the recording itself and are not derived from
  // its path. The recording is passed on in copies because the deletion afterwards needs it whole,
  // and that deletion happens only after a successful upload.
  co_await uploadAudioFile(recording.contentType, std::move(metadata), recording.path, recording.fileName,
                           std::move(uid));
  co_await deletePendingLocalAudioRecording(recording);
}

Task<bool> RecordingUploadsRepo::uploadPendingLocalAudioRecordingAndDeleteForCurrentUser(
    AudioUploadMetadata metadata, PendingLocalAudioRecording recording) {
  const std::optional<QString> uid = currentUploadUid();
  // False means that nobody is signed in and the recording was left alone; a failed upload or
  // deletion arrives as an exception instead.
  if (!uid) co_return false;
  co_await uploadPendingLocalAudioRecordingAndDelete(std::move(metadata), std::move(recording), *uid);
  co_return true;
}

// ---- Patient links ----

QString RecordingUploadsRepo::patientLinkPath(const QString& fileName, const QString& uid) {
  // Reduces the file name to its base first. Callers that already hold a base must use the ForBase
  // variant, so that it is not parsed a second time.
  return patientLinkPathForBase(RecordingName::parse(fileName), uid);
}

QString RecordingUploadsRepo::patientLinkPathForBase(const QString& base, const QString& uid) {
  return StoragePaths(uid).patientLink(base);
}

Task<void> RecordingUploadsRepo::savePatientLinkJson(QString fileName, nlohmann::ordered_json object, QString uid) {
  // Goes through the same parse as patientLinkPath, so a link saved by file name is found again by
  // a fetch with the matching base.
  co_await savePatientLinkJsonForBase(std::move(object), RecordingName::parse(fileName), std::move(uid));
}

Task<void> RecordingUploadsRepo::savePatientLinkJsonForBase(nlohmann::ordered_json object, QString base, QString uid) {
  const StorageReference ref = storage().ref(patientLinkPathForBase(base, uid));
  SettableMetadata metadata;
  metadata.contentType = QStringLiteral("application/json");
  // Writes the whole object as compact JSON without reading the stored one, so there is no
  // merging: keys to be kept must already be in `object`.
  co_await ref.putString(QString::fromStdString(object.dump()), std::move(metadata));
}

Task<void> RecordingUploadsRepo::savePatientLink(QString fileName, Patient patient, QString uid) {
  co_await savePatientLinkJson(std::move(fileName), patient.toJson(), std::move(uid));
}

Task<bool> RecordingUploadsRepo::savePatientLinkForCurrentUser(QString fileName, Patient patient) {
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return false;
  co_await savePatientLink(std::move(fileName), std::move(patient), *uid);
  co_return true;
}

Task<void> RecordingUploadsRepo::savePendingJournalPatientLink(QString fileName, PatientSelectionRecord record,
                                                               QString uid) {
  // Ends in the same path as savePatientLink, so a recording has one link object, and whichever of
  // the two is saved last determines its content.
  co_await savePatientLinkJson(std::move(fileName), jsonOf(record.toPendingJournalJson()), std::move(uid));
}

Task<bool> RecordingUploadsRepo::savePendingJournalPatientLinkForCurrentUser(QString fileName,
                                                                             PatientSelectionRecord record) {
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return false;
  co_await savePendingJournalPatientLink(std::move(fileName), std::move(record), *uid);
  co_return true;
}

nlohmann::ordered_json RecordingUploadsRepo::_decodeRecordingUploadJsonObject(const QByteArray& bytes) {
  // Stateless makes a multi-byte character cut off at the end of the data count as an error.
  // Otherwise the decoder would hold the partial bytes back for a next call, and the check below
  // would miss them.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw FormatError(QStringLiteral("the stored object is not valid UTF-8"));
  // With exceptions switched off, a syntax error yields a discarded value, which is turned into
  // the FormatError callers expect. Empty data ends there too, as it is not valid JSON.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
  if (json.is_discarded()) throw FormatError(QStringLiteral("the stored object is not valid JSON"));
  // Callers look keys up with find, so a valid document such as [1, 2] is refused here as well.
  if (!json.is_object()) throw FormatError(QStringLiteral("JSON root is not an object"));
  return json;
}

Task<std::optional<nlohmann::ordered_json>> RecordingUploadsRepo::fetchPatientLinkJsonForBase(
    std::chrono::seconds missLifetime, QString base, QString uid) {
  const StorageReference ref = storage().ref(patientLinkPathForBase(base, uid));
  // Saves a request for a link that was recently found missing; the entry counts only for the
  // lifetime given when it was marked.
  if (StorageMissCacheRef::isKnownMissing(ref)) co_return std::nullopt;
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await ref.getData();
  } catch (const StorageClientException& e) {
    // Only a confirmed absence is remembered. If another error were marked too, a short network
    // failure would hide an existing link for the whole lifetime.
    if (!isNotFound(e)) throw;
    StorageMissCacheRef::markMissing(ref, missLifetime);
    co_return std::nullopt;
  }
  // No data without an error also reads as no link, but it is not remembered, so the next call
  // asks the storage again.
  if (!bytes) co_return std::nullopt;
  co_return _decodeRecordingUploadJsonObject(*bytes);
}

PendingJournalPatientLink RecordingUploadsRepo::pendingJournalPatientLinkFromJson(const nlohmann::ordered_json& object,
                                                                                  const QString& uid) {
  PendingJournalPatientLink link;
  const auto id = object.find("id");
  // The id stays a JSON value, so a number and a string remain distinct: 7 is not turned into "7".
  // An absent id becomes null.
  link.patientId = id == object.end() ? nlohmann::ordered_json(nullptr) : *id;
  const QString journalUser = textOfKey(object, "tolbek_user_id");
  const auto user = object.find("tolbek_user_id");
  // The raw value is checked because textOfKey gives an empty string for absent and null alike.
  // Only those two fall back to `uid`: a stored 42 gives "42", and a stored empty string stays
  // empty.
  link.journalUserId = user == object.end() || user->is_null() ? uid : journalUser;
  link.journalSentState = textOfKey(object, "journalSent");
  // The complete object is kept so that marking the link as uploaded can write back every other
  // key unchanged, including those not read here.
  link.linkObject = object;
  return link;
}

Task<std::optional<PendingJournalPatientLink>> RecordingUploadsRepo::fetchPendingJournalPatientLinkForBase(
    std::chrono::seconds missLifetime, QString base, QString uid) {
  const std::optional<nlohmann::ordered_json> object = co_await fetchPatientLinkJsonForBase(missLifetime, base, uid);
  if (!object) co_return std::nullopt;
  co_return pendingJournalPatientLinkFromJson(*object, uid);
}

Task<std::optional<PendingJournalPatientLink>> RecordingUploadsRepo::fetchPendingJournalPatientLinkForCurrentUserBase(
    QString base) {
  const std::optional<QString> uid = currentUploadUid();
  // None stands for two cases here, nobody signed in and no link stored; the caller cannot tell
  // them apart. A link that cannot be decoded throws.
  if (!uid) co_return std::nullopt;
  std::optional<PendingJournalPatientLink> link =
      co_await fetchPendingJournalPatientLinkForBase(kPatientLinkMissLifetime, std::move(base), *uid);
  co_return link;
}

nlohmann::ordered_json RecordingUploadsRepo::pendingJournalPatientLinkUploadedPayload(
    const PendingJournalPatientLink& link) {
  // A link that was not built from a stored object may hold null or another type. Indexing a JSON
  // array or string by key would throw, so such a link starts from an empty object and the payload
  // is just {"journalSent":"Uploaded"}.
  nlohmann::ordered_json object = link.linkObject.is_object() ? link.linkObject : nlohmann::ordered_json::object();
  object["journalSent"] = "Uploaded";  // in place when present, else appended
  return object;
}

Task<void> RecordingUploadsRepo::markPatientLinkJournalUploaded(PendingJournalPatientLink link, QString base,
                                                                QString uid) {
  // The payload comes from the link passed in; nothing is fetched again before the write. Call
  // this only after the journal has accepted the entry, because the stored state says so from then
  // on.
  co_await savePatientLinkJsonForBase(pendingJournalPatientLinkUploadedPayload(link), std::move(base), std::move(uid));
}

Task<bool> RecordingUploadsRepo::markPatientLinkJournalUploadedForCurrentUser(PendingJournalPatientLink link,
                                                                              QString base) {
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return false;
  co_await markPatientLinkJournalUploaded(std::move(link), std::move(base), *uid);
  co_return true;
}

// ---- Summaries and deletion ----

QString RecordingUploadsRepo::summariesDirPath(const QString& uid) { return StoragePaths(uid).summariesDir(); }

Task<QStringList> RecordingUploadsRepo::listSummaryFileNames(QString uid) {
  const StorageReference dir = storage().ref(summariesDirPath(uid));
  const ListResult listing = co_await dir.listAll();
  QStringList names;
  // Takes the part after the last slash, so "a/b/visit.json" gives "visit.json". Only the
  // listing's items are used, not its sub-folders.
  for (const StorageReference& item : listing.items) names << item.fullPath().section(QLatin1Char('/'), -1);
  co_return names;
}

Task<std::optional<QStringList>> RecordingUploadsRepo::listSummaryFileNamesForCurrentUser() {
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return std::nullopt;
  QStringList names = co_await listSummaryFileNames(*uid);
  co_return names;
}

Task<std::optional<nlohmann::ordered_json>> RecordingUploadsRepo::fetchSummaryJson(QString fileName, QString uid) {
  const StorageReference ref = storage().ref(StoragePaths(uid).summaryFile(fileName));
  // Nothing is caught here, so a summary that does not exist reaches the caller as the storage
  // exception, unlike a patient link, whose absence gives none.
  const std::optional<QByteArray> bytes = co_await ref.getData();
  if (!bytes) co_return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError()) throw FormatError(QStringLiteral("the summary is not valid UTF-8"));
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
  if (json.is_discarded()) throw FormatError(QStringLiteral("the summary is not valid JSON"));
  // The root may be of any JSON type; summaryTextFromJson deals with one that is not an object.
  co_return json;
}

Task<QString> RecordingUploadsRepo::fetchSummaryText(QString fileName, QString uid) {
  const std::optional<nlohmann::ordered_json> json = co_await fetchSummaryJson(std::move(fileName), std::move(uid));
  // An empty text covers no data, a root that is not an object and an object without a usable key.
  // Storage and format errors still throw.
  co_return summaryTextFromJson(json);
}

Task<std::optional<QString>> RecordingUploadsRepo::fetchSummaryTextForCurrentUser(QString fileName) {
  const std::optional<QString> uid = currentUploadUid();
  if (!uid) co_return std::nullopt;
  QString text = co_await fetchSummaryText(std::move(fileName), *uid);
  co_return text;
}

QString RecordingUploadsRepo::summaryTextFromJson(const std::optional<nlohmann::ordered_json>& value) {
  if (!value || !value->is_object()) return {};
  // The order matters: "summary" wins over "text". A null is skipped, so
  // {"summary":null,"text":"a"} gives "a", but an empty string counts as found, so
  // {"summary":"","text":"a"} gives an empty text.
  for (const char* key : {"summary", "text"}) {
    const auto it = value->find(key);
    if (it != value->end() && !it->is_null()) return jsonText(*it);
  }
  return {};
}

QStringList RecordingUploadsRepo::recordingArtifactPaths(const QString& fileName, const QString& uid) {
  // Works from the parsed base, so the paths cover the recording's variants and not just the
  // object named by `fileName`.
  return StoragePaths(uid).allRecordingVariants(RecordingName::parse(fileName));
}

Task<void> RecordingUploadsRepo::deleteRecordingArtifacts(QString fileName, QString uid) {
  const QStringList paths = recordingArtifactPaths(fileName, uid);
  for (const QString& path : paths) {
    const StorageReference ref = storage().ref(path);
    try {
      co_await ref.deleteObject();
    } catch (const StorageClientException& e) {
      // A recording need not have every variant, so a missing object is passed over. This also
      // lets a deletion that broke off be repeated: objects removed the first time are skipped.
      // Any other error ends the loop at once, with the earlier paths deleted and the later ones
      // untouched.
      if (!isNotFound(e)) throw;
    }
  }
}

Task<bool> RecordingUploadsRepo::deleteRecordingArtifactsForCurrentUser(QString fileName) {
  const std::optional<QString> uid = currentUploadUid();
  // False means that nobody was signed in and nothing was deleted. True means that each path was
  // deleted or was not there to begin with.
  if (!uid) co_return false;
  co_await deleteRecordingArtifacts(std::move(fileName), *uid);
  co_return true;
}
