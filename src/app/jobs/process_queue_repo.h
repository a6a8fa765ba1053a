// The cloud side of the developer process-queue tool: listing the signed-in user's queue folder
// "<uid>/process-queue" (only the objects directly in it), downloading one file into a temporary
// folder of the tool's own, and writing a run's outputs: the local report "phase2_result.txt" in
// the documents folder (written whole, readable by the user only) and the result object
// "<uid>/process-queue-results/<base>_<stamp>.json". Queued files are never moved or deleted.
//
// A queue object's name becomes a local file name only when it is a plain name: a name holding a
// path separator, "." or ".." is refused, so no download lands outside its temporary folder.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/async/task.h"
#include "base/time/precise_date_time.h"
#include "jobs/process_queue.h"

class StorageClient;

class ProcessQueueRepo {
 public:
  static constexpr const char* kResultFileName = "phase2_result.txt";

  // Construction seams; an empty member takes its default.
  struct Options {
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user's id
    std::function<bool()> cloudAvailable;                // default: always true
    StorageClient* storage = nullptr;                    // default: StorageClient::instance()
    std::function<Task<QString>()> temporary;            // default: AppDirs::temporary
    std::function<Task<QString>()> documents;            // default: AppDirs::documents
    std::function<PreciseDateTime()> now;                // default: AppClock::nowPrecise
  };

  ProcessQueueRepo();
  explicit ProcessQueueRepo(Options options);

  // The signed-in user's id while cloud storage is available, else none.
  std::optional<QString> currentQueueUid() const;
  std::optional<QString> currentQueuePath() const;
  bool supportsCloudQueueForCurrentPlatform() const { return _options.cloudAvailable(); }

  static QString queuePath(const QString& uid);
  // The file name without its last extension ("visit.2024.wav" → "visit.2024"; "visit" stays).
  static QString resultBaseName(const QString& fileName);
  // Local time in ISO 8601 without zone: milliseconds, and microseconds only when not zero.
  static QString timestampText(const PreciseDateTime& time);
  // "<uid>/process-queue-results/<base>_<stamp>.json", the stamp being the timestamp text with
  // every ":" and "." as "-".
  static QString resultPath(const QString& fileName, const PreciseDateTime& time, const QString& uid);
  // Whether a queue object's name can be a file name in the temporary folder.
  static bool isPlainFileName(const QString& name);

  // Empty when nobody is signed in; failures of the listing pass on.
  Task<QList<ProcessQueueItem>> listCurrentQueueItems();
  Task<QList<ProcessQueueItem>> listQueueItems(QString uid);

  // Downloads the item into a new temporary folder; fails (ArgumentError) for a name that is not a
  // plain file name, and with the storage failure otherwise.
  Task<ProcessQueueLocalFile> downloadToTempFile(ProcessQueueItem item);
  // Deletes the copy and its folder; nothing given or any failure is ignored.
  static void deleteLocalFile(const std::optional<ProcessQueueLocalFile>& file);

  static QString phase2ResultText(const std::optional<QString>& corrected, const QString& raw,
                                  const std::optional<QString>& summary);
  // Overwrites "phase2_result.txt" in the documents folder; failures pass on.
  Task<void> writePhase2ResultText(std::optional<QString> corrected, QString raw, std::optional<QString> summary);
  static nlohmann::ordered_json phase2ResultPayload(const QString& fileName, const QString& timestamp,
                                                    const QString& modelId, const QString& raw,
                                                    const std::optional<QString>& corrected,
                                                    const std::optional<QString>& summary);

  // The result path, or none without a current queue user; upload failures pass on.
  Task<std::optional<QString>> uploadCurrentUserPhase2ResultJson(QString fileName, std::optional<QString> corrected,
                                                                 QString modelId, QString raw,
                                                                 std::optional<QString> summary);
  Task<QString> uploadPhase2ResultJson(QString fileName, std::optional<QString> corrected, QString modelId, QString raw,
                                       std::optional<QString> summary, PreciseDateTime time, QString uid);

 private:
  StorageClient& storage() const;

  Options _options;
};
