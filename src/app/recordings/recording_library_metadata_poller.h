// Polls the transcript and summary flags of the Recordings tab's items every 30 s while some item
// still lacks one. A poll never overlaps another of the same poller; while the page is offline the
// timer keeps running and its ticks fetch nothing. A poll that found no flags (nobody signed in)
// or left nothing outstanding stops the timer; a failed poll goes to the error action and the next
// tick tries again. After `dispose` nothing starts any more and a running poll changes nothing.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "recordings/recording_item.h"

class RecordingLibraryListController;

class RecordingLibraryMetadataPoller {
 public:
  static constexpr std::chrono::seconds kInterval{30};

  struct Options {
    RecordingLibraryListController* list = nullptr;
    // The signed-in user's flags; none when nobody is signed in.
    std::function<Task<std::optional<RecordingLibraryFlags>>()> fetchFlags;
    std::function<bool()> isOnline;
    std::function<bool()> isShown;
    std::function<void()> onChanged;                     // a flag was raised: the page rebuilds
    std::function<void(std::exception_ptr)> onError;     // default: logged
    PeriodicTimerFactory timers;                         // default: the event loop's timers
  };

  explicit RecordingLibraryMetadataPoller(Options options);
  ~RecordingLibraryMetadataPoller();
  RecordingLibraryMetadataPoller(const RecordingLibraryMetadataPoller&) = delete;
  RecordingLibraryMetadataPoller& operator=(const RecordingLibraryMetadataPoller&) = delete;

  // Stops the timer; when some item lacks metadata, starts it again and polls once more on a
  // later turn of the event loop.
  void restart();
  // One poll (see above); completes when it is over.
  Task<void> pollOnce();
  void dispose();

  bool isRunning() const { return _timer != nullptr; }
  bool isBusy() const { return _state->busy; }
  bool isDisposed() const { return _state->disposed; }

 private:
  struct State {
    bool busy = false;
    bool disposed = false;
  };
  static Task<void> poll(RecordingLibraryMetadataPoller* self, std::shared_ptr<State> state);
  void stop() { _timer.reset(); }

  Options _options;
  std::shared_ptr<State> _state = std::make_shared<State>();
  std::unique_ptr<PeriodicTimer> _timer;
};
