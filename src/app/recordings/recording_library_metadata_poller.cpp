/*
 * Drives the polling: restart arms the timer and queues an early poll, and both end in the static
 * coroutine that fetches flags, hands them to the list and stops the timer when nothing is left.
 * The busy and disposed marks live in a shared State, which a suspended poll keeps alive after the
 * poller itself has been destroyed.
 */
#include "recordings/recording_library_metadata_poller.h"

#include "base/async/later.h"
#include "base/async/stream.h"
#include "recordings/recording_library_list_controller.h"
#include "recordings/recordings_log.h"

RecordingLibraryMetadataPoller::RecordingLibraryMetadataPoller(Options options) : _options(std::move(options)) {
  if (!_options.timers) _options.timers = qtPeriodicTimers();
  if (!_options.isOnline) _options.isOnline = [] { return true; };
  if (!_options.isShown) _options.isShown = [] { return true; };
  if (!_options.onError) {
    _options.onError = [](std::exception_ptr error) {
      qCWarning(lcRecordings).noquote() << QStringLiteral("Metadata polling error: ") + describeError(error) +
                                               QStringLiteral("\n(no stack trace)");
    };
  }
}

RecordingLibraryMetadataPoller::~RecordingLibraryMetadataPoller() { dispose(); }

void RecordingLibraryMetadataPoller::restart() {
  stop();
  if (_state->disposed || !_options.list || !_options.list->hasOutstandingMetadata()) return;
  _timer = _options.timers(kInterval, [this] { detach(pollOnce(), "recordings: metadata poll"); });
  std::weak_ptr<State> weak = _state;
  runLater([this, weak] {
    // The weak pointer is checked before `this` is used, because the poller may be destroyed
    // before this turn comes.
    const auto state = weak.lock();
    if (state && !state->disposed) detach(pollOnce(), "recordings: metadata poll");
  });
}

Task<void> RecordingLibraryMetadataPoller::pollOnce() { return poll(this, _state); }

// Static, with its own reference to the state: after the await, `self` may be used only once
// `disposed` has been found false.
Task<void> RecordingLibraryMetadataPoller::poll(RecordingLibraryMetadataPoller* self, std::shared_ptr<State> state) {
  if (state->disposed || state->busy || !self->_options.isShown()) co_return;
  if (!self->_options.isOnline()) co_return;  // the timer keeps running
  if (!self->_options.list->hasOutstandingMetadata()) {
    self->stop();
    co_return;
  }
  state->busy = true;
  std::optional<RecordingLibraryFlags> flags;
  std::exception_ptr failure;
  try {
    Task<std::optional<RecordingLibraryFlags>> fetching = self->_options.fetchFlags();
    flags = co_await std::move(fetching);
  } catch (...) {
    failure = std::current_exception();
  }
  // Cleared after success and failure alike; a mark left set would make every later poll return at
  // once.
  state->busy = false;
  if (state->disposed) co_return;  // the poller may be gone: touch nothing of it
  if (failure) {
    self->_options.onError(failure);
    co_return;
  }
  // The tab may have been hidden during the fetch; the flags are then dropped and the timer runs
  // on.
  if (!self->_options.isShown()) co_return;
  if (!flags) {
    self->stop();
    co_return;
  }
  const bool changed = self->_options.list->applyMetadataFlags(*flags);
  if (changed && self->_options.onChanged) self->_options.onChanged();
  if (!self->_options.list->hasOutstandingMetadata()) self->stop();
}

void RecordingLibraryMetadataPoller::dispose() {
  _state->disposed = true;
  stop();
}
