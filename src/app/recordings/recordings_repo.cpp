// The repository's core, the detail texts and the summary regeneration. The library read is in
// recordings_repo_library.cpp, the audio in recordings_repo_audio.cpp.
#include "recordings/recordings_repo.h"

#include <QStringDecoder>

#include "base/errors/format_error.h"
#include "base/errors/repo_failure.h"
#include "base/text/recording_name.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/http/authed_http.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_miss_cache.h"
#include "cloud/storage/storage_paths.h"
#include "recordings/recordings_log.h"

namespace {

// The objects the detail reads a text from, in order: its own "<file name>.json", then every other
// name the library counts for the recording ("<base>.<audio extension>.json", "<base>.json"), so
// that the detail and the library's flags agree.
QStringList detailTextPathsOwnFirst(const QString& ownPath, const QStringList& candidatesOfBase) {
  QStringList paths{ownPath};
  for (const QString& path : candidatesOfBase) {
    // The candidates can include the own path; skipping it avoids asking for one object twice.
    if (!paths.contains(path)) paths.append(path);
  }
  return paths;
}

// A string is returned without JSON quotes; any other value becomes its JSON text, so the number
// 12 gives "12".
QString valueText(const nlohmann::ordered_json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

// The value must be a string, since get throws on another type; callers test is_string first.
QString qs(const nlohmann::ordered_json& stringValue) { return QString::fromStdString(stringValue.get<std::string>()); }

// The first text with a non-blank character, in key order and depth-first into nested objects.
std::optional<QString> firstReadableText(const nlohmann::ordered_json& object) {
  // {"a": " ", "b": {"c": "Hello"}, "d": "x"} gives "Hello": the blank "a" is passed over and "b"
  // is searched before "d". Arrays and numbers are skipped, and the text is returned untrimmed.
  for (const auto& [key, value] : object.items()) {
    if (value.is_string()) {
      const QString text = qs(value);
      if (!text.trimmed().isEmpty()) return text;
    } else if (value.is_object()) {
      if (auto nested = firstReadableText(value)) return nested;
    }
  }
  return std::nullopt;
}

}  // namespace

RecordingsRepo::RecordingsRepo() : RecordingsRepo(Options{}) {}

// Fills in the members that are later used without a check. `storage` stays null here and is
// resolved on each call of storage(). The pointers in the options are not owned and must outlive
// the repository.
RecordingsRepo::RecordingsRepo(Options options) : _options(std::move(options)) {
  if (!_options.http) _options.http = &AuthedHttp::instance();
  if (!_options.currentUid) {
    // Asks for the user on each call, so a sign-in or sign-out after construction is noticed.
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (_options.summarizeUrl.isEmpty())
    _options.summarizeUrl = CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("summarizetranscription"));
}

StorageClient& RecordingsRepo::storage() const { return _options.storage ? *_options.storage : StorageClient::instance(); }

// Lets the next read ask the cloud again for objects that were found missing less than 60 s ago.
void RecordingsRepo::clearStorageMissCache() { StorageMissCache::instance().clear(); }

// ---- Detail texts ----

QString RecordingsRepo::detailTranscriptJsonPath(const QString& fileName, const QString& uid) {
  return StoragePaths(uid).transcriptJson(fileName);
}

QString RecordingsRepo::detailSummaryJsonPath(const QString& fileName, const QString& uid) {
  return StoragePaths(uid).summaryJson(fileName);
}

// No value means that there is nothing to read under this path; other failures and unreadable
// content throw. downloadFirstJson depends on this difference to decide whether to try the next
// name.
Task<std::optional<nlohmann::ordered_json>> RecordingsRepo::downloadJson(QString path, qint64 maxBytes) {
  const StorageReference ref = storage().ref(path);
  // A remembered miss is answered without a request, which matters because one text may be looked
  // for under several names.
  if (StorageMissCacheRef::isKnownMissing(ref)) co_return std::nullopt;
  std::optional<QByteArray> bytes;
  try {
    bytes = co_await ref.getData(maxBytes);
  } catch (const StorageClientException& e) {
    // Only this code proves absence. Any other failure is passed on and not remembered, so a
    // passing network fault cannot hide an existing object for the next 60 s.
    if (e.code() != QLatin1String("object-not-found")) throw;
    StorageMissCacheRef::markMissing(ref, kMissLifetime);
    co_return std::nullopt;
  }
  if (!bytes) co_return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding happens on conversion to QString, so the error flag below is meaningful only
  // after this line. Being stateless, the decoder also reports a character cut off at the end as
  // an error.
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError()) throw FormatError(QStringLiteral("the stored object is not valid UTF-8"));
  // With the last argument false, the parser returns a discarded value instead of throwing, and
  // the check below turns that into a FormatError.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
  if (json.is_discarded()) throw FormatError(QStringLiteral("the stored object is not valid JSON"));
  co_return json;
}

// Tries the paths one after another, so their order is their priority; an exception ends the
// search without trying the rest. The list is taken by value because the fetch methods below
// return this task while their own `paths` is destroyed.
Task<std::optional<nlohmann::ordered_json>> RecordingsRepo::downloadFirstJson(QStringList paths, qint64 maxBytes) {
  for (const QString& path : paths) {
    std::optional<nlohmann::ordered_json> json = co_await downloadJson(path, maxBytes);
    if (json) co_return json;
  }
  co_return std::nullopt;
}

Task<std::optional<nlohmann::ordered_json>> RecordingsRepo::fetchDetailTranscriptJson(QString uid, QString fileName,
                                                                                       qint64 maxBytes) {
  const QStringList paths = detailTextPathsOwnFirst(detailTranscriptJsonPath(fileName, uid),
                                                    StoragePaths(uid).transcriptCandidates(RecordingName::parse(fileName)));
  return downloadFirstJson(paths, maxBytes);
}

Task<std::optional<nlohmann::ordered_json>> RecordingsRepo::fetchDetailSummaryJson(QString uid, QString fileName,
                                                                                    qint64 maxBytes) {
  const QStringList paths = detailTextPathsOwnFirst(detailSummaryJsonPath(fileName, uid),
                                                    StoragePaths(uid).summaryCandidates(RecordingName::parse(fileName)));
  return downloadFirstJson(paths, maxBytes);
}

// The uid is read once and used for both texts, so they belong to the same user even if the
// sign-in changes during the download.
Task<std::optional<RecordingDetailTexts>> RecordingsRepo::fetchCurrentDetailTexts(QString fileName, qint64 maxBytes) {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  RecordingDetailTexts texts = co_await fetchDetailTexts(std::move(fileName), maxBytes, *uid);
  co_return texts;
}

Task<RecordingDetailTexts> RecordingsRepo::fetchDetailTexts(QString fileName, qint64 maxBytes, QString uid) {
  // Both downloads run at once; each is awaited to its end before a failure is passed on.
  Task<std::optional<nlohmann::ordered_json>> transcriptTask = fetchDetailTranscriptJson(uid, fileName, maxBytes);
  Task<std::optional<nlohmann::ordered_json>> summaryTask = fetchDetailSummaryJson(uid, fileName, maxBytes);
  std::optional<nlohmann::ordered_json> transcript;
  std::exception_ptr transcriptError;
  try {
    transcript = co_await std::move(transcriptTask);
  } catch (...) {
    // Kept for later because a coroutine cannot co_await inside a catch block, and the summary
    // task still has to be awaited.
    transcriptError = std::current_exception();
  }
  // If this throws, its exception leaves the method at once, so when both downloads fail the
  // caller sees the summary's error.
  const std::optional<nlohmann::ordered_json> summary = co_await std::move(summaryTask);
  if (transcriptError) std::rethrow_exception(transcriptError);
  co_return RecordingDetailTexts{extractTranscriptTextFromJson(transcript), extractReadableTextFromJson(summary)};
}

// Prefers the corrected text and falls back to the joined segments. Each level's type is checked
// before it is read, so JSON of an unexpected shape gives no text instead of an exception.
std::optional<QString> RecordingsRepo::extractTranscriptTextFromJson(const std::optional<nlohmann::ordered_json>& json) {
  if (!json || !json->is_object()) return std::nullopt;
  const auto transcript = json->find("transcript");
  if (transcript == json->end() || !transcript->is_object()) return std::nullopt;
  const auto correction = transcript->find("_openai_correction");
  if (correction != transcript->end() && correction->is_object()) {
    const auto corrected = correction->find("corrected_text");
    if (corrected != correction->end() && corrected->is_string()) {
      const QString text = qs(*corrected).trimmed();
      // A blank correction does not count as a transcript; the segments are tried next.
      if (!text.isEmpty()) return text;
    }
  }
  const auto segments = transcript->find("segments");
  if (segments != transcript->end() && segments->is_array()) {
    QStringList parts;
    for (const nlohmann::ordered_json& segment : *segments) {
      if (!segment.is_object()) continue;
      const auto text = segment.find("text");
      // Segments with the texts " Good ", null and "day" give "Good day": each part is trimmed,
      // and missing, null or blank ones are dropped so that they leave no double blanks.
      const QString part = text == segment.end() || text->is_null() ? QString() : valueText(*text).trimmed();
      if (!part.isEmpty()) parts << part;
    }
    const QString joined = parts.join(QLatin1Char(' ')).trimmed();
    if (!joined.isEmpty()) return joined;
  }
  return std::nullopt;
}

// An object gives its first readable text, or none if it has no such text. Other values come back
// as JSON text, so the array [1,2] gives "[1,2]".
std::optional<QString> RecordingsRepo::extractReadableTextFromJson(const std::optional<nlohmann::ordered_json>& json) {
  if (!json || json->is_null()) return std::nullopt;
  if (json->is_object()) return firstReadableText(*json);
  return QString::fromStdString(json->dump());
}

// ---- Regeneration ----

nlohmann::ordered_json RecordingsRepo::regenerateSummaryPayload(const QString& fileName,
                                                                const std::optional<QString>& promptText,
                                                                const std::optional<QString>& targetLanguage,
                                                                const QString& uid) {
  // "visit.m4a" becomes "visit.m4a.json", while a name that already ends in ".json" is kept. The
  // comparison is case-sensitive.
  const QString transcriptName =
      fileName.endsWith(QLatin1String(".json")) ? fileName : fileName + QStringLiteral(".json");
  // An absent option is sent as null, so its key is still in the body; an empty string stays an
  // empty string.
  auto textOrNull = [](const std::optional<QString>& v) {
    return v ? nlohmann::ordered_json(v->toStdString()) : nlohmann::ordered_json(nullptr);
  };
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["userId"] = uid.toStdString();
  body["fileName"] = transcriptName.toStdString();
  body["prePrompt"] = textOrNull(promptText);
  body["targetLanguage"] = textOrNull(targetLanguage);
  return body;
}

Task<nlohmann::ordered_json> RecordingsRepo::regenerateSummary(QString fileName, std::optional<QString> promptText,
                                                              std::optional<QString> targetLanguage, QString uid) {
  const QString operation = QStringLiteral("recordings.regenerateSummary");
  // Covers building the request, sending it and parsing the answer, so that callers have a single
  // exception type to handle.
  try {
    const QString body = QString::fromStdString(regenerateSummaryPayload(fileName, promptText, targetLanguage, uid).dump());
    const HttpResponse response = co_await _options.http->post(_options.summarizeUrl, body);
    // Other success codes, such as 204, count as failures too.
    if (response.statusCode != 200) {
      const QString cause = QStringLiteral("HTTP %1: %2").arg(response.statusCode).arg(response.body());
      throw RepoFailure(operation, std::make_exception_ptr(AppException(cause)));
    }
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(response.bodyBytes.toStdString(), nullptr, false);
    if (json.is_discarded()) throw FormatError(QStringLiteral("the summarisation service's answer is not valid JSON"));
    co_return json;
  } catch (const RepoFailure&) {
    // This failure already has its operation and cause; without this handler the one below would
    // log it and wrap it a second time.
    throw;
  } catch (...) {
    qCWarning(lcRecordings) << "summary regeneration failed:" << exceptionText(std::current_exception());
    // Keeps the original exception as the cause.
    throw RepoFailure(operation, std::current_exception());
  }
}

// Writes to the path that fetchDetailSummaryJson tries first, ahead of the other candidate names.
// Storage failures are passed on as they are, not as RepoFailure.
Task<void> RecordingsRepo::saveDetailSummaryJson(QString fileName, nlohmann::ordered_json json, QString uid) {
  const StorageReference ref = storage().ref(detailSummaryJsonPath(fileName, uid));
  SettableMetadata metadata;
  metadata.contentType = QStringLiteral("application/json");
  co_await ref.putString(QString::fromStdString(json.dump()), std::move(metadata));
}

// Generates first and stores only a valid answer, so a failed request leaves the stored summary
// untouched. If storing fails, the exception replaces the result and the new text is not returned.
Task<RegeneratedSummary> RecordingsRepo::regenerateAndSaveSummary(QString fileName, std::optional<QString> promptText,
                                                                  std::optional<QString> targetLanguage, QString uid) {
  // The arguments are copied, not moved, because the file name and uid are needed again for
  // saving.
  const nlohmann::ordered_json json = co_await regenerateSummary(fileName, promptText, targetLanguage, uid);
  co_await saveDetailSummaryJson(fileName, json, uid);
  co_return RegeneratedSummary{extractReadableTextFromJson(json)};
}

// No value means that nobody is signed in; a RegeneratedSummary without text means that the new
// summary was saved but held nothing readable. The uid is read once, so the request and the saved
// object belong to the same user.
Task<std::optional<RegeneratedSummary>> RecordingsRepo::regenerateAndSaveSummaryForCurrentUser(
    QString fileName, std::optional<QString> promptText, std::optional<QString> targetLanguage) {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return std::nullopt;
  RegeneratedSummary summary =
      co_await regenerateAndSaveSummary(std::move(fileName), std::move(promptText), std::move(targetLanguage), *uid);
  co_return summary;
}
