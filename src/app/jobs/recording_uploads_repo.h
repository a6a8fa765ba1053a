// Everything a cloud-processed recording leaves outside the on-device job store: audio files that
// wait in the documents folder for upload, their audio objects in storage with the metadata that
// tells the backend how to summarise them, the patient link that ties a recording to a patient,
// the backend's summaries, and the deletion of all objects of one recording. It also hands out
// the path of a new on-device recording file.
//
// Only the recorder's own files are ever pending: a regular file directly in the documents folder
// named "recording_" + 8 digits + "_" + 6 digits + ".aac". Anything else there (a voice memo, music,
// a folder or a link) is never uploaded or deleted.
//
// Objects lie under the user's id (StoragePaths). Operations named …ForCurrentUser… take the
// signed-in uid first and, signed out, give false or none without touching a file or an object.
// The repository keeps no state; every user of it builds its own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "schedule/patient.h"
#include "schedule/patient_picker_records.h"

class StorageClient;

// Custom metadata of an audio object, in the order it is sent.
using AudioUploadMetadata = QList<QPair<QString, QString>>;

// One audio file waiting in the documents folder for upload.
struct PendingLocalAudioRecording {
  QString fileName;  // also its object name in storage
  QString path;
  QString contentType;
  bool operator==(const PendingLocalAudioRecording&) const = default;
};

struct RecordedAudioUploadPlan {
  QString fileName;
};

// A recording's patient link as the journal pass needs it.
struct PendingJournalPatientLink {
  nlohmann::ordered_json patientId;  // the link's "id" as stored; null when absent
  QString journalUserId;             // "tolbek_user_id" as text, else the signed-in uid
  QString journalSentState;          // "journalSent" as text; "" when absent or null
  nlohmann::ordered_json linkObject;  // the whole decoded link

  bool isJournalUploaded() const { return journalSentState == QLatin1String("Uploaded"); }
};

class RecordingUploadsRepo {
 public:
  // Construction seams; an empty member takes its default.
  struct Options {
    std::function<Task<QString>()> documents;            // default: AppDirs::documents
    std::function<QString()> newId;                      // default: AppIds::uuidV4
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user's id
    // The signed-in uid, the current state first, then every change. Default: the sign-in facade.
    std::function<Stream<std::optional<QString>>()> uidChanges;
    StorageClient* storage = nullptr;  // default: StorageClient::instance()
  };

  // How long a patient link found missing is not asked for again.
  static constexpr std::chrono::seconds kPatientLinkMissLifetime{300};

  RecordingUploadsRepo();
  explicit RecordingUploadsRepo(Options options);

  std::optional<QString> currentUploadUid() const;
  Stream<std::optional<QString>> currentUploadUidChanges() const;

  // ---- Local files ----
  // Whether a file name is one of the recorder's pending audio files.
  static bool isPendingAudioFileName(const QString& fileName);
  // The pending files of the folder (their paths), in listing order. A folder that cannot be
  // listed fails; there is no partial list.
  static Task<QStringList> listPendingLocalAudioFilesInDirectory(QString folder);
  static Task<QStringList> listPendingLocalAudioFileNamesInDirectory(QString folder);
  Task<QStringList> listPendingLocalAudioFileNames();
  Task<QStringList> listPendingLocalAudioFileNamesForCurrentPlatform() { return listPendingLocalAudioFileNames(); }
  static Task<QList<PendingLocalAudioRecording>> listPendingLocalAudioRecordingsInDirectory(QString folder);
  Task<QList<PendingLocalAudioRecording>> listPendingLocalAudioRecordingsForCurrentPlatform();
  static PendingLocalAudioRecording pendingLocalAudioRecordingFromFile(const QString& path);
  // Deletes, one by one, the pending files of the folder whose names are in the set and that
  // still exist.
  Task<void> deletePendingLocalAudioFilesNamed(QSet<QString> names);
  static Task<void> deleteLocalAudioFilesInDirectoryNamed(QString folder, QSet<QString> names);
  static Task<void> deletePendingLocalAudioRecording(PendingLocalAudioRecording recording);
  // Deletes the file when it exists; a deletion that fails is passed on.
  static Task<void> deleteLocalPath(QString path);
  static QString localFileName(const QString& path);
  static QString localPathInDirectory(const QString& folder, const QString& name);
  static QString anonymousLocalWavFileName(const QString& id) { return QStringLiteral("anon_") + id + QStringLiteral(".wav"); }
  static QString anonymousLocalWavPathInDirectory(const QString& folder, const QString& id);
  // "<documents folder>/anon_<UUID v4>.wav"; fails only when the documents folder cannot be had.
  Task<QString> newAnonymousLocalWavPath();

  // ---- Audio objects ----
  static QString audioPath(const QString& fileName, const QString& uid);
  // "video/mp4" for ".mp4", else "audio/aac".
  static QString localAudioContentTypeFromPath(const QString& path);
  static RecordedAudioUploadPlan recordedAudioUploadPlan(const QString& localPath);
  // "targetLanguage", then "prePrompt" (trimmed) only when the trimmed prompt is not empty.
  static AudioUploadMetadata audioUploadMetadata(const std::optional<QString>& promptText,
                                                 const QString& targetLanguage);
  Task<void> uploadAudioFile(QString contentType, AudioUploadMetadata metadata, QString localPath, QString fileName,
                             QString uid);
  // Uploads, then deletes the local file; a failed upload keeps it.
  Task<void> uploadAudioPathAndDelete(AudioUploadMetadata metadata, QString fileName, QString localPath, QString uid);
  // Gives the object's file name.
  Task<QString> uploadRecordedAudio(AudioUploadMetadata metadata, QString localPath, QString uid);
  Task<std::optional<QString>> uploadRecordedAudioForCurrentUser(AudioUploadMetadata metadata, QString localPath);
  // A missing object is false; every other storage error is passed on.
  Task<bool> audioExists(QString fileName, QString uid);
  Task<std::optional<bool>> audioExistsForCurrentUser(QString fileName);
  Task<void> uploadPendingLocalAudioRecordingAndDelete(AudioUploadMetadata metadata,
                                                       PendingLocalAudioRecording recording, QString uid);
  Task<bool> uploadPendingLocalAudioRecordingAndDeleteForCurrentUser(AudioUploadMetadata metadata,
                                                                     PendingLocalAudioRecording recording);

  // ---- Patient links ----
  // <uid>/patients/<base of the file name>.json
  static QString patientLinkPath(const QString& fileName, const QString& uid);
  static QString patientLinkPathForBase(const QString& base, const QString& uid);
  Task<void> savePatientLinkJson(QString fileName, nlohmann::ordered_json object, QString uid);
  Task<void> savePatientLinkJsonForBase(nlohmann::ordered_json object, QString base, QString uid);
  Task<void> savePatientLink(QString fileName, Patient patient, QString uid);
  Task<bool> savePatientLinkForCurrentUser(QString fileName, Patient patient);
  // The record's source object with "journalSent" "Pending" (replacing any value).
  Task<void> savePendingJournalPatientLink(QString fileName, PatientSelectionRecord record, QString uid);
  Task<bool> savePendingJournalPatientLinkForCurrentUser(QString fileName, PatientSelectionRecord record);
  // Strict UTF-8, then JSON; FormatError "JSON root is not an object" for any other value.
  static nlohmann::ordered_json _decodeRecordingUploadJsonObject(const QByteArray& bytes);
  // None when missing (remembered as missing for `missLifetime`); other errors are passed on.
  Task<std::optional<nlohmann::ordered_json>> fetchPatientLinkJsonForBase(std::chrono::seconds missLifetime,
                                                                          QString base, QString uid);
  Task<std::optional<PendingJournalPatientLink>> fetchPendingJournalPatientLinkForBase(
      std::chrono::seconds missLifetime, QString base, QString uid);
  Task<std::optional<PendingJournalPatientLink>> fetchPendingJournalPatientLinkForCurrentUserBase(QString base);
  static PendingJournalPatientLink pendingJournalPatientLinkFromJson(const nlohmann::ordered_json& object,
                                                                     const QString& uid);
  // The link with "journalSent" "Uploaded": an existing key keeps its place, else it comes last.
  static nlohmann::ordered_json pendingJournalPatientLinkUploadedPayload(const PendingJournalPatientLink& link);
  Task<void> markPatientLinkJournalUploaded(PendingJournalPatientLink link, QString base, QString uid);
  Task<bool> markPatientLinkJournalUploadedForCurrentUser(PendingJournalPatientLink link, QString base);

  // ---- Summaries and deletion ----
  static QString summariesDirPath(const QString& uid);
  // The names of the objects directly under <uid>/summaries, in listing order.
  Task<QStringList> listSummaryFileNames(QString uid);
  Task<std::optional<QStringList>> listSummaryFileNamesForCurrentUser();
  Task<std::optional<nlohmann::ordered_json>> fetchSummaryJson(QString fileName, QString uid);
  Task<QString> fetchSummaryText(QString fileName, QString uid);
  Task<std::optional<QString>> fetchSummaryTextForCurrentUser(QString fileName);
  // "summary" when present and not null, else "text", as text; "" otherwise.
  static QString summaryTextFromJson(const std::optional<nlohmann::ordered_json>& value);
  // The 18 objects one recording may have, in deletion order.
  static QStringList recordingArtifactPaths(const QString& fileName, const QString& uid);
  // One after the other; a missing object is skipped, any other failure stops there.
  Task<void> deleteRecordingArtifacts(QString fileName, QString uid);
  Task<bool> deleteRecordingArtifactsForCurrentUser(QString fileName);

 private:
  StorageClient& storage() const;

  Options _options;
};
