/*
 * Fetches a recording's texts, looks up its audio and passes both to the owner as one result.
 * `refresh` waits for the texts and then the audio before it changes any shown state, then emits
 * `changed`, reports, and lets `updatePolling` decide from the new state whether the timer runs.
 * The timer calls `refresh` again, and `_refreshing` keeps two from overlapping. A running refresh
 * is not cancelled by disposal; it finds out after each wait.
 */
#include "recordings/recording_detail_files_controller.h"

#include "base/errors/repo_failure.h"
#include "recordings/recordings_log.h"

namespace {

// A text of spaces or line breaks counts as missing, so polling goes on for it.
bool notBlank(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }

}  // namespace

bool RecordingDetailFilesRefreshResult::hasTranscript() const { return notBlank(transcript); }
bool RecordingDetailFilesRefreshResult::hasSummary() const { return notBlank(summary); }

RecordingDetailFilesController::RecordingDetailFilesController(QString fileName, Functions functions,
                                                               PeriodicTimerFactory timers, QObject* parent)
    : QObject(parent), _fileName(std::move(fileName)), _functions(std::move(functions)), _timers(std::move(timers)) {
  if (!_timers) _timers = qtPeriodicTimers();
}

RecordingDetailFilesController::~RecordingDetailFilesController() {
  dispose();
  *_alive = false;
}

bool RecordingDetailFilesController::hasTranscript() const { return notBlank(_transcript); }
bool RecordingDetailFilesController::hasSummary() const { return notBlank(_summary); }

bool RecordingDetailFilesController::shouldPollForFiles() const {
  // An unset `cloudAvailable` means no polling. Otherwise a summary alone still polls, a
  // transcript with a blank summary polls, and only both texts together end it.
  if (!_functions.cloudAvailable || !_functions.cloudAvailable()) return false;
  if (hasTranscript()) return !hasSummary();
  return true;
}

Loadable<std::monostate> RecordingDetailFilesController::state() const {
  // Loading hides an error until the first refresh has an outcome. After that an unavailable
  // result also shows as LoadFailed, since it sets `_error` too.
  if (_loading) return LoadInProgress{};
  if (!_error) return Loaded<std::monostate>{};
  return LoadFailed{*_error};
}

void RecordingDetailFilesController::_notify() {
  if (!_disposed) Q_EMIT changed();
}

void RecordingDetailFilesController::report(const RecordingDetailFilesRefreshResult& result) {
  if (_functions.onResult) _functions.onResult(result);
}

Task<void> RecordingDetailFilesController::refresh() {
  if (_refreshing || _disposed) co_return;
  _refreshing = true;
  const std::shared_ptr<bool> alive = _alive;
  // Local copies: the functions must outlive a controller destroyed during the wait.
  const auto fetchTexts = _functions.fetchTexts;
  const auto resolveAudio = _functions.resolveAudio;
  const QString fileName = _fileName;
  // The shared flag is read first: `_disposed` is a member and may be read only while the
  // controller exists.
  const auto gone = [&] { return !*alive || _disposed; };

  std::exception_ptr failure;
  try {
    const std::optional<RecordingDetailTexts> texts = co_await fetchTexts(fileName, kMaxTextBytes);
    if (gone()) {
      // A controller that is disposed but not destroyed still gets its flag cleared; a destroyed
      // one must not be written to.
      if (*alive) _refreshing = false;
      co_return;
    }
    if (!texts) {
      _error = QString();
      _loading = false;
      _notify();
      report(RecordingDetailFilesRefreshResult::unavailableResult());
      _refreshing = false;
      if (!_disposed) updatePolling();
      co_return;
    }
    std::optional<RecordingAudioSource> source;
    std::exception_ptr resolveError;
    // A failed audio lookup has its own handler so that it does not cost the texts: the refresh
    // still counts as loaded and carries the error in `audioResolveError`.
    try {
      std::optional<RecordingAudioSource> resolved = co_await resolveAudio(fileName);
      source = std::move(resolved);
    } catch (...) {
      resolveError = std::current_exception();
      qCWarning(lcRecordings).noquote() << QStringLiteral("audio lookup of %1 failed: %2")
                                               .arg(fileName, exceptionText(resolveError));
    }
    if (gone()) {
      if (*alive) _refreshing = false;
      co_return;
    }
    _transcript = texts->transcript;
    _summary = texts->summary;
    _error.reset();
    _loading = false;
    _notify();
    RecordingDetailFilesRefreshResult result;
    result.status = RecordingDetailFilesRefreshStatus::loaded;
    result.transcript = _transcript;
    result.summary = _summary;
    result.audioSource = std::move(source);
    result.audioResolveError = resolveError;
    // Still inside the outer try, so an exception from the owner's `onResult` turns this refresh
    // into a failed one.
    report(result);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) {
    if (_disposed) {
      _refreshing = false;
      co_return;
    }
    qCWarning(lcRecordings).noquote() << QStringLiteral("refresh of %1 failed: %2").arg(fileName, exceptionText(failure));
    // The texts of the last good refresh stay; the state says the refresh failed.
    _error = _functions.failureText ? _functions.failureText() : exceptionText(failure);
    _loading = false;
    _notify();
    RecordingDetailFilesRefreshResult result;
    result.status = RecordingDetailFilesRefreshStatus::failed;
    result.error = failure;
    report(result);
  }
  _refreshing = false;
  // Runs after a failure too: while a text is missing the timer stays, and its next tick is the
  // retry. `_refreshing` is cleared first so that a new refresh is accepted.
  if (!_disposed) updatePolling();
}

void RecordingDetailFilesController::updatePolling() {
  if (!shouldPollForFiles()) {
    stopPolling();
    return;
  }
  // A running timer is kept, as replacing it after each refresh would restart the interval.
  if (_pollTimer || _disposed) return;
  _pollTimer = _timers(kPollInterval, [this] { detach(refresh(), "recordings.filesPoll"); });
}

void RecordingDetailFilesController::stopPolling() { _pollTimer.reset(); }

void RecordingDetailFilesController::replaceSummary(std::optional<QString> summary) {
  // Lasts until the next successful refresh, which overwrites it with the fetched summary. With a
  // transcript present, a non-blank summary stops the poll and an empty one starts it.
  _summary = std::move(summary);
  _notify();
  updatePolling();
}

void RecordingDetailFilesController::dispose() {
  if (_disposed) return;
  _disposed = true;
  stopPolling();
}
