// The Home tab's hold on the developer process-queue tool: the automatic run of the first queued
// file after the first frame of the first Home tab of a process, the manual run from the panel's
// button (a sheet lists every queued file), and the notices and result dialog of a run. The notices,
// the sheet and the dialog are shown only while the Home tab (`context`) is still there; a run
// whose tab went away still finishes and writes its outputs.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "jobs/process_queue.h"

class ProcessQueueService;

class DashboardProcessQueueActions {
 public:
  static constexpr int kNoticeMs = 4000;

  // From the process-wide tool, or from `service`.
  static DashboardProcessQueueActions service();
  static DashboardProcessQueueActions service(ProcessQueueService& service);

  // Set once the automatic run has been scheduled in this process; never cleared in the product.
  static bool& autoRunScheduled();

  bool supportsCloudQueue = true;
  bool supportsCloudQueueForCurrentPlatform = true;
  ValueNotifier<QString>* progressLabel = nullptr;
  ValueNotifier<std::optional<double>>* progressValue = nullptr;
  std::function<Task<QList<ProcessQueueItem>>()> list;
  std::function<Task<std::optional<ProcessQueueResult>>(ProcessQueueItem item)> transcribeFull;

  // Nothing while a visit is recorded; otherwise runs the first queued file.
  Task<void> autoProcessFirst(QPointer<QWidget> context, bool isRecording) const;
  Task<void> processAndShow(QPointer<QWidget> context, ProcessQueueItem item) const;
  // Lists the queue and lets the user pick a file from a sheet.
  Task<void> handleProcessQueue(QPointer<QWidget> context) const;

 private:
  static Task<void> _autoProcessFirst(DashboardProcessQueueActions self, QPointer<QWidget> context, bool isRecording);
  static Task<void> _processAndShow(DashboardProcessQueueActions self, QPointer<QWidget> context,
                                    ProcessQueueItem item);
  static Task<void> _handleProcessQueue(DashboardProcessQueueActions self, QPointer<QWidget> context);
  // The queue, or none after a failed listing (shown as a notice while the tab is there).
  static Task<std::optional<QList<ProcessQueueItem>>> _listOrNotify(DashboardProcessQueueActions self,
                                                                    QPointer<QWidget> context);
};
