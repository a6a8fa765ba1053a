/*
 * Reaches the process-queue objects in cloud storage and writes a run's report and result. The
 * calls for the current user resolve the user id once, return an empty list or none when there is
 * no id, and hand the id to a variant that takes it as an argument. Listing yields items whose
 * full path downloadToTempFile later uses, and the temporary copy it returns is to be given back
 * to deleteLocalFile. Storage, folder, clock and user lookups go through the options, which the
 * constructor fills with defaults.
 */
#include "jobs/process_queue_repo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/errors/argument_error.h"
#include "base/files/app_dirs.h"
#include "base/files/owner_only_file.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_paths.h"
#include "jobs/jobs_log.h"
#include "recording/local_time_text.h"

namespace {

// None becomes JSON null, while an empty string stays "", so a reader can tell a missing text from
// an empty one.
nlohmann::ordered_json jsonTextOrNull(const std::optional<QString>& text) {
  return text ? nlohmann::ordered_json(text->toStdString()) : nlohmann::ordered_json(nullptr);
}

}  // namespace

ProcessQueueRepo::ProcessQueueRepo() : ProcessQueueRepo(Options{}) {}

ProcessQueueRepo::ProcessQueueRepo(Options options) : _options(std::move(options)) {
  // An empty std::function tests false, so just the members the caller left unset are replaced;
  // the methods below call them without testing again.
  if (!_options.currentUid) {
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (!_options.cloudAvailable) _options.cloudAvailable = [] { return true; };
  if (!_options.temporary) _options.temporary = [] { return AppDirs::temporary(); };
  if (!_options.documents) _options.documents = [] { return AppDirs::documents(); };
  if (!_options.now) _options.now = [] { return AppClock::nowPrecise(); };
}

// The default client is looked up on each call, so StorageClient::instance() is not touched during
// construction. A client given in the options is borrowed and must outlive this object.
StorageClient& ProcessQueueRepo::storage() const {
  return _options.storage ? *_options.storage : StorageClient::instance();
}

std::optional<QString> ProcessQueueRepo::currentQueueUid() const {
  // Availability is asked first, so currentUid is not called while the cloud is unavailable.
  if (!_options.cloudAvailable()) return std::nullopt;
  return _options.currentUid();
}

std::optional<QString> ProcessQueueRepo::currentQueuePath() const {
  const std::optional<QString> uid = currentQueueUid();
  return uid ? std::optional<QString>(queuePath(*uid)) : std::nullopt;
}

QString ProcessQueueRepo::queuePath(const QString& uid) { return StoragePaths(uid).processQueueDir(); }

QString ProcessQueueRepo::resultBaseName(const QString& fileName) {
  // Matches a dot and at least one further character that is neither a dot nor a slash, at the
  // very end. "visit." therefore keeps its dot, and ".wav" becomes an empty base.
  static const QRegularExpression lastExtension(QStringLiteral("\\.[^./]+\\z"));
  QString base = fileName;
  base.remove(lastExtension);
  return base;
}

QString ProcessQueueRepo::timestampText(const PreciseDateTime& time) { return local_time_text::format(time); }

QString ProcessQueueRepo::resultPath(const QString& fileName, const PreciseDateTime& time, const QString& uid) {
  QString stamp = timestampText(time);
  // Both replacements change stamp in place: a time part "14:07:09.250" becomes "14-07-09-250".
  // The payload keeps the form with colons.
  stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
  return StoragePaths(uid).processQueueResultsDir() + QLatin1Char('/') + resultBaseName(fileName) +
         QLatin1Char('_') + stamp + QStringLiteral(".json");
}

// Dots within a longer name are fine: "..wav" passes, while ".." and "a/b.wav" do not.
bool ProcessQueueRepo::isPlainFileName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0)) return false;
  }
  return true;
}

Task<QList<ProcessQueueItem>> ProcessQueueRepo::listCurrentQueueItems() {
  const std::optional<QString> uid = currentQueueUid();
  if (!uid) co_return QList<ProcessQueueItem>{};
  Task<QList<ProcessQueueItem>> listing = listQueueItems(*uid);
  QList<ProcessQueueItem> items = co_await std::move(listing);
  co_return items;
}

// The id is taken by value because a coroutine's parameters must outlive its suspensions; a
// reference could dangle after the first co_await.
Task<QList<ProcessQueueItem>> ProcessQueueRepo::listQueueItems(QString uid) {
  const StorageReference folder = storage().ref(queuePath(uid));
  Task<ListResult> listing = folder.listAll();
  const ListResult result = co_await std::move(listing);
  QList<ProcessQueueItem> items;
  for (const StorageReference& ref : result.items) {
    const QString path = ref.fullPath();
    // The text after the last slash is the file name: "u1/process-queue/a.wav" gives "a.wav". The
    // full path stays beside it for the download.
    items.append(ProcessQueueItem{path.split(QLatin1Char('/')).last(), path});
  }
  co_return items;
}

Task<ProcessQueueLocalFile> ProcessQueueRepo::downloadToTempFile(ProcessQueueItem item) {
  // Checked before the folder is created, so a refused name leaves nothing on disk.
  if (!isPlainFileName(item.fileName)) {
    throw ArgumentError(QStringLiteral("fileName"), QStringLiteral("not a plain file name"), item.fileName);
  }
  Task<QString> temporary = _options.temporary();
  const QString base = co_await std::move(temporary);
  // QTemporaryDir replaces the X's with characters that make the folder unique, so two downloads
  // of the same name do not collide.
  auto folder = std::make_shared<QTemporaryDir>(QDir(base).filePath(QStringLiteral("process-queue-XXXXXX")));
  if (!folder->isValid()) {
    throw AppException(QStringLiteral("cannot create a temporary folder in ") + base + QStringLiteral(": ") +
                       folder->errorString());
  }
  // The result shares ownership of the folder, which QTemporaryDir removes with its last owner.
  // The file is thus usable while some copy of the result lives, and a failed download takes its
  // folder away as the exception unwinds.
  ProcessQueueLocalFile local{folder->filePath(item.fileName), folder};
  const StorageReference object = storage().ref(item.fullPath);
  Task<void> download = object.writeToFile(local.path);
  co_await std::move(download);
  co_return local;
}

void ProcessQueueRepo::deleteLocalFile(const std::optional<ProcessQueueLocalFile>& file) {
  if (!file) return;
  // A copy that is already gone is no failure. The log line leaves out the name and path.
  if (!file->path.isEmpty() && QFile::exists(file->path) && !QFile::remove(file->path)) {
    qCDebug(lcJobs).noquote() << QStringLiteral("[process-queue] could not delete the downloaded copy");
  }
  if (file->folder) file->folder->remove();
}

QString ProcessQueueRepo::phase2ResultText(const std::optional<QString>& corrected, const QString& raw,
                                           const std::optional<QString>& summary) {
  // Stands in for a missing text only; a text that is present but empty leaves its section empty.
  const QString none = QStringLiteral("(none)");
  return QStringLiteral("===== RAW TRANSCRIPT =====\n") + raw + QStringLiteral("\n\n===== CORRECTED TRANSCRIPT =====\n") +
         corrected.value_or(none) + QStringLiteral("\n\n===== SUMMARY =====\n") + summary.value_or(none) +
         QLatin1Char('\n');
}

Task<void> ProcessQueueRepo::writePhase2ResultText(std::optional<QString> corrected, QString raw,
                                                   std::optional<QString> summary) {
  Task<QString> documents = _options.documents();
  const QString folder = co_await std::move(documents);
  // Each call replaces the whole report, so a run can write the raw transcript first and the full
  // report later.
  owner_only_file::write(QDir(folder).filePath(QString::fromLatin1(kResultFileName)),
                         phase2ResultText(corrected, raw, summary).toUtf8());
}

nlohmann::ordered_json ProcessQueueRepo::phase2ResultPayload(const QString& fileName, const QString& timestamp,
                                                             const QString& modelId, const QString& raw,
                                                             const std::optional<QString>& corrected,
                                                             const std::optional<QString>& summary) {
  // ordered_json keeps the keys in the order they are added here, where plain json would sort
  // them.
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["audioFile"] = fileName.toStdString();
  payload["timestamp"] = timestamp.toStdString();
  payload["model"] = modelId.toStdString();
  payload["rawTranscript"] = raw.toStdString();
  payload["correctedTranscript"] = jsonTextOrNull(corrected);
  payload["summary"] = jsonTextOrNull(summary);
  return payload;
}

Task<std::optional<QString>> ProcessQueueRepo::uploadCurrentUserPhase2ResultJson(QString fileName,
                                                                                 std::optional<QString> corrected,
                                                                                 QString modelId, QString raw,
                                                                                 std::optional<QString> summary) {
  const std::optional<QString> uid = currentQueueUid();
  if (!uid) co_return std::nullopt;
  // The clock is read once, and the same moment serves both the object's name and its payload.
  Task<QString> upload = uploadPhase2ResultJson(fileName, corrected, modelId, raw, summary, _options.now(), *uid);
  const QString path = co_await std::move(upload);
  co_return std::optional<QString>(path);
}

Task<QString> ProcessQueueRepo::uploadPhase2ResultJson(QString fileName, std::optional<QString> corrected,
                                                       QString modelId, QString raw, std::optional<QString> summary,
                                                       PreciseDateTime time, QString uid) {
  const QString path = resultPath(fileName, time, uid);
  const nlohmann::ordered_json payload = phase2ResultPayload(fileName, timestampText(time), modelId, raw, corrected, summary);
  SettableMetadata metadata;
  metadata.contentType = QStringLiteral("application/json");
  const StorageReference object = storage().ref(path);
  Task<FullMetadata> upload = object.putString(QString::fromStdString(payload.dump()), metadata);
  // The path is returned after the upload has completed; a failure leaves through this await
  // instead.
  co_await std::move(upload);
  co_return path;
}
