// The recordings' files, storage and links. For now the local files of a recording on this
// computer: where a new visit's audio goes and how a local file is deleted.
#pragma once

#include <QString>
#include <functional>

#include "base/async/task.h"

class RecordingUploadsRepo {
 public:
  struct Options {
    std::function<Task<QString>()> documents;  // default: AppDirs::documents
    std::function<QString()> newId;            // default: AppIds::uuidV4
  };

  RecordingUploadsRepo();
  explicit RecordingUploadsRepo(Options options);

  // "<documents folder>/anon_<UUID v4>.wav"; fails only when the documents folder cannot be had.
  Task<QString> newAnonymousLocalWavPath();
  // Deletes the file when it exists; a deletion that fails is passed on.
  Task<void> deleteLocalPath(QString path);

 private:
  Options _options;
};
