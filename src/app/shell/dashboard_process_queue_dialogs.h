// The views of the developer process-queue tool: its notices, the sheet that lists the queued
// files, and the dialog with a run's transcript and summary. The texts are fixed developer texts.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "base/async/task.h"
#include "jobs/process_queue.h"

namespace process_queue_views {

inline constexpr const char* kSheetName = "processQueueSheet";

// A snack bar of the nearest messenger of `context`; `durationMs` 0 takes the default time.
void notice(QWidget* context, const QString& text, int durationMs = 0);

// A modal sheet with one row per item; the tapped item, or none when it was closed otherwise.
Task<std::optional<ProcessQueueItem>> chooseItem(QWidget* context, QList<ProcessQueueItem> items);

// The result dialog, titled with the file name; it stays until "Close" (or Escape).
void showResult(QWidget* context, const QString& fileName, const ProcessQueueResult& result);

}  // namespace process_queue_views
