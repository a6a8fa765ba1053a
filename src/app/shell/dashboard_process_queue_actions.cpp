/*
 * Binds the queue tool's functions into a value object and runs its flows as coroutines: list the
 * queue, take the first file or let the user choose one, transcribe it, show the result. Both the
 * automatic and the manual flow go through _listOrNotify and end in _processAndShow. The widget
 * may be destroyed during any wait, so it is held in a QPointer and tested again after each one
 * before it is used.
 */
#include "shell/dashboard_process_queue_actions.h"

#include "base/async/stream.h"
#include "jobs/process_queue_service.h"
#include "shell/dashboard_process_queue_dialogs.h"
#include "shell/shell_log.h"

DashboardProcessQueueActions DashboardProcessQueueActions::service() { return service(ProcessQueueService::instance()); }

// The lambdas and notifier pointers refer to the service itself, not to a copy, so it must outlive
// the returned object and each copy of it. The two support flags are read once here and do not
// follow later changes.
DashboardProcessQueueActions DashboardProcessQueueActions::service(ProcessQueueService& service) {
  DashboardProcessQueueActions actions;
  ProcessQueueService* tool = &service;
  actions.supportsCloudQueue = tool->supportsCloudQueue();
  actions.supportsCloudQueueForCurrentPlatform = tool->repo().supportsCloudQueueForCurrentPlatform();
  actions.progressLabel = &tool->progressLabel;
  actions.progressValue = &tool->progressValue;
  actions.list = [tool] { return tool->list(); };
  actions.transcribeFull = [tool](ProcessQueueItem item) { return tool->transcribeFull(std::move(item)); };
  return actions;
}

// Hands out a reference to one flag shared by the whole process, so a caller both tests and sets
// it through the same call.
bool& DashboardProcessQueueActions::autoRunScheduled() {
  static bool scheduled = false;
  return scheduled;
}

// The work is in a static coroutine that takes the actions by value: its frame then owns the copy,
// and the run can continue after this object is gone.
Task<void> DashboardProcessQueueActions::autoProcessFirst(QPointer<QWidget> context, bool isRecording) const {
  return _autoProcessFirst(*this, std::move(context), isRecording);
}

Task<void> DashboardProcessQueueActions::processAndShow(QPointer<QWidget> context, ProcessQueueItem item) const {
  return _processAndShow(*this, std::move(context), std::move(item));
}

Task<void> DashboardProcessQueueActions::handleProcessQueue(QPointer<QWidget> context) const {
  return _handleProcessQueue(*this, std::move(context));
}

Task<std::optional<QList<ProcessQueueItem>>> DashboardProcessQueueActions::_listOrNotify(
    DashboardProcessQueueActions self, QPointer<QWidget> context) {
  QString failure;
  std::optional<QList<ProcessQueueItem>> items;
  // A coroutine cannot await inside a catch block, and the error text must outlive it, so only the
  // text is taken there and the reporting follows below.
  try {
    Task<QList<ProcessQueueItem>> listing = self.list();
    QList<ProcessQueueItem> found = co_await std::move(listing);
    items = std::move(found);
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  // An empty queue is still a value and passes through; only a failed listing gives none. The log
  // entry is written even when the widget is gone.
  if (!items) {
    qCWarning(lcShell).noquote() << QStringLiteral("process queue: listing failed: ") + failure;
    if (context) process_queue_views::notice(context, QStringLiteral("Queue list failed: ") + failure);
  }
  co_return items;
}

Task<void> DashboardProcessQueueActions::_autoProcessFirst(DashboardProcessQueueActions self,
                                                           QPointer<QWidget> context, bool isRecording) {
  // Recording is tested only here, before the listing; the flag is a copy, so a recording begun
  // later does not stop this run.
  if (isRecording) co_return;
  Task<std::optional<QList<ProcessQueueItem>>> listing = _listOrNotify(self, context);
  const std::optional<QList<ProcessQueueItem>> items = co_await std::move(listing);
  // An empty queue ends the automatic run silently, whereas the manual run says so.
  if (!items || !context || items->isEmpty()) co_return;
  Task<void> running = _processAndShow(self, context, items->first());
  co_await std::move(running);
}

Task<void> DashboardProcessQueueActions::_processAndShow(DashboardProcessQueueActions self, QPointer<QWidget> context,
                                                         ProcessQueueItem item) {
  process_queue_views::notice(context,
                              QStringLiteral("Phase 2: transcribing ") + item.fileName +
                                  QStringLiteral("… (full-length, takes a while)"));
  Task<std::optional<ProcessQueueResult>> running = self.transcribeFull(item);
  const std::optional<ProcessQueueResult> result = co_await std::move(running);
  // The transcription has already finished by now; a missing widget only skips the views.
  if (!context) co_return;
  if (!result) {
    process_queue_views::notice(context, QStringLiteral("Processing failed (see console)"), kNoticeMs);
    co_return;
  }
  process_queue_views::showResult(context, item.fileName, *result);
}

Task<void> DashboardProcessQueueActions::_handleProcessQueue(DashboardProcessQueueActions self,
                                                             QPointer<QWidget> context) {
  Task<std::optional<QList<ProcessQueueItem>>> listing = _listOrNotify(self, context);
  const std::optional<QList<ProcessQueueItem>> items = co_await std::move(listing);
  if (!items || !context) co_return;
  if (items->isEmpty()) {
    process_queue_views::notice(context, QStringLiteral("process-queue is empty"), kNoticeMs);
    co_return;
  }
  Task<std::optional<ProcessQueueItem>> choosing = process_queue_views::chooseItem(context, *items);
  const std::optional<ProcessQueueItem> chosen = co_await std::move(choosing);
  // The sheet can stay open for any length of time, so the widget is tested again along with the
  // choice.
  if (!chosen || !context) co_return;
  Task<void> running = _processAndShow(self, context, *chosen);
  co_await std::move(running);
}
