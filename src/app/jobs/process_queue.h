// The records of the developer process-queue tool: a file of the signed-in user's cloud queue
// folder, its downloaded copy, and what a run of one file gives back.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class QTemporaryDir;

// One object directly in "<uid>/process-queue".
struct ProcessQueueItem {
  QString fileName;  // the last segment of the storage path
  QString fullPath;  // "<uid>/process-queue/<file name>"

  friend bool operator==(const ProcessQueueItem&, const ProcessQueueItem&) = default;
};

// The downloaded copy of an item: the item's file name inside a temporary folder of the tool's own,
// which goes with the copy.
struct ProcessQueueLocalFile {
  QString path;
  std::shared_ptr<QTemporaryDir> folder;
};

// A finished run: the corrected transcript (the raw one when the correction gave nothing) and the
// summary, none when the summary gave nothing.
struct ProcessQueueResult {
  std::optional<QString> summary;
  QString transcript;
};
