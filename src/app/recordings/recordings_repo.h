// What the cloud holds about the signed-in user's cloud-processed recordings: the library (audio
// objects, which have a transcript and a summary, the patient each is linked to), the transcript
// and summary texts of one recording, its audio for playback, and a new summary from the
// summarisation service "summarizetranscription" (its address a build setting).
//
// Operations named …Current… take the signed-in uid first and give none when nobody is signed
// in, without any cloud access. Objects found missing are remembered for 60 s in the process-wide
// miss cache. The audio's file name comes from the cloud: it is used as a local file name only
// when it is a plain name, and the playback copy lives in a folder of our own that only the user
// can read, so no name can write or delete a file elsewhere.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "recordings/recording_item.h"

#include "cloud/firestore/fs_database.h"

class AuthedHttp;
class StorageClient;
class StorageReference;
struct PatientKv;

struct RecordingDetailTexts {
  std::optional<QString> transcript;
  std::optional<QString> summary;
};

struct RegeneratedSummary {
  std::optional<QString> text;
};

struct RecordingAudioSource {
  QString storagePath;
  QString downloadUrl;
};

// The download of a playback copy did not end within its time-out.
class AudioDownloadTimeoutException : public AppException {
 public:
  using AppException::AppException;
};

struct RecordingDetailPlaybackSource {
  QString localPath;
};

// One page of a patient's cloud recordings: at most 5, the last job document examined as the
// cursor of the next page, and whether more may follow (exactly when the page is full).
struct PatientRecordingsPage {
  QList<PatientRecording> recordings;
  std::optional<FsDocumentSnapshot> cursor;
  bool hasMore = false;
};

class RecordingsRepo {
 public:
  // Construction seams; an empty member takes its default.
  struct Options {
    AuthedHttp* http = nullptr;                          // default: AuthedHttp::instance()
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user's id
    StorageClient* storage = nullptr;                    // default: StorageClient::instance()
    QUrl summarizeUrl;                                   // default: the "summarizetranscription" service
    // The folder of playback copies. Default: "cloud_audio" in the temporary folder, owner-only.
    std::function<Task<QString>()> playbackFolder;
    FsDatabase* db = nullptr;  // default: FsDatabase::instance()
  };

  static constexpr qint64 kDetailMaxBytes = 5'242'880;
  static constexpr qint64 kPatientLinkMaxBytes = 65'536;
  static constexpr std::chrono::seconds kMissLifetime{60};
  static constexpr qint64 kPatientPageJobs = 15;
  static constexpr qsizetype kPatientPageSize = 5;

  RecordingsRepo();
  explicit RecordingsRepo(Options options);

  std::optional<QString> currentUid() const { return _options.currentUid(); }
  bool hasCurrentCloudLibrary() const { return currentUid().has_value(); }

  // ---- Library ----
  Task<std::optional<RecordingLibraryCloudSnapshot>> fetchCurrentLibraryCloudSnapshot();
  // Listing failures are passed on; an unreadable patient link only loses that patient.
  Task<RecordingLibraryCloudSnapshot> fetchLibraryCloudSnapshot(QString uid);
  Task<std::optional<RecordingLibraryFlags>> fetchCurrentLibraryFlags();
  Task<RecordingLibraryFlags> fetchLibraryFlags(QString uid);
  static void clearStorageMissCache();
  // The patient shown for a link: first and last name joined and trimmed, the identity number.
  static RecordingLibraryPatientMeta patientMetaFromLink(const nlohmann::ordered_json& link);

  // ---- Detail texts and regeneration ----
  Task<std::optional<RecordingDetailTexts>> fetchCurrentDetailTexts(QString fileName, qint64 maxBytes = kDetailMaxBytes);
  Task<RecordingDetailTexts> fetchDetailTexts(QString fileName, qint64 maxBytes, QString uid);
  Task<std::optional<nlohmann::ordered_json>> fetchDetailTranscriptJson(QString uid, QString fileName, qint64 maxBytes);
  Task<std::optional<nlohmann::ordered_json>> fetchDetailSummaryJson(QString uid, QString fileName, qint64 maxBytes);
  static QString detailTranscriptJsonPath(const QString& fileName, const QString& uid);
  static QString detailSummaryJsonPath(const QString& fileName, const QString& uid);
  static std::optional<QString> extractTranscriptTextFromJson(const std::optional<nlohmann::ordered_json>& json);
  static std::optional<QString> extractReadableTextFromJson(const std::optional<nlohmann::ordered_json>& json);
  Task<std::optional<RegeneratedSummary>> regenerateAndSaveSummaryForCurrentUser(
      QString fileName, std::optional<QString> promptText, std::optional<QString> targetLanguage);
  Task<RegeneratedSummary> regenerateAndSaveSummary(QString fileName, std::optional<QString> promptText,
                                                    std::optional<QString> targetLanguage, QString uid);
  // Any failure is RepoFailure "recordings.regenerateSummary"; a status other than 200 has the
  // cause "HTTP <status>: <body>".
  Task<nlohmann::ordered_json> regenerateSummary(QString fileName, std::optional<QString> promptText,
                                                 std::optional<QString> targetLanguage, QString uid);
  // "userId", "fileName" (the transcript object's name), "prePrompt", "targetLanguage".
  static nlohmann::ordered_json regenerateSummaryPayload(const QString& fileName,
                                                         const std::optional<QString>& promptText,
                                                         const std::optional<QString>& targetLanguage,
                                                         const QString& uid);
  Task<void> saveDetailSummaryJson(QString fileName, nlohmann::ordered_json json, QString uid);

  // ---- Audio ----
  // The name with ".aac" in place of its last extension, then the name itself (when different),
  // under <uid>/audio/.
  static QStringList detailAudioCandidatePaths(const QString& fileName, const QString& uid);
  Task<std::optional<RecordingAudioSource>> resolveCurrentDetailAudioSource(QString fileName);
  Task<std::optional<RecordingAudioSource>> resolveDetailAudioSource(QString uid, QString fileName);
  // A local copy to play from: the cached copy when it exists, else a download into the playback
  // folder. Progress goes from 0.0 to 1.0; `timeout` ends the wait with a failure.
  Task<RecordingDetailPlaybackSource> prepareDetailAudioPlaybackForCurrentPlatform(
      std::optional<RecordingAudioSource> source, QString fileName, std::optional<QString> cachedLocalPath,
      std::optional<std::chrono::milliseconds> timeout, std::function<void(double)> onProgress);
  // Whether a name from the cloud may be used as a local file name: not empty, "." or "..", and
  // without "/" or "\".
  static bool isSafeLocalFileName(const QString& fileName);
  static bool localFileExists(const QString& path);
  // Never fails.
  static void deleteLocalFilePath(const QString& path);

  // ---- Patient page ----
  // The patient's recordings among the signed-in user's newest backend jobs (15 a call), after
  // `cursor` when it is a job document of that query. A job field of the wrong type fails the call.
  Task<PatientRecordingsPage> loadForPatientPage(std::optional<FsDocumentSnapshot> cursor, const PatientKv& patient);
  // Whether `document` may continue the patient page's query of `uid`: a job of that user with
  // its creation time.
  static bool isPatientPageCursor(const FsDocumentSnapshot& document, const QString& uid);

 private:
  StorageClient& storage() const;
  Task<std::optional<nlohmann::ordered_json>> downloadJson(QString path, qint64 maxBytes);
  // The first of `paths` that exists, or none.
  Task<std::optional<nlohmann::ordered_json>> downloadFirstJson(QStringList paths, qint64 maxBytes);
  Task<std::optional<std::pair<QString, RecordingLibraryPatientMeta>>> fetchPatientMeta(StorageReference ref);
  Task<PatientRecordingsPage> loadPatientPage(std::optional<FsDocumentSnapshot> cursor, QString personalId);
  Task<std::optional<PatientRecording>> patientRecordingOfJob(FsDocumentSnapshot job, QString uid, QString personalId,
                                                              QSet<QString>* taken);
  Task<bool> objectExists(QString path);

  Options _options;
};
