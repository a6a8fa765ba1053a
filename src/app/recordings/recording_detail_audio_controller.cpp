/*
 * Prepares a playable local copy of one recording, hands it to a player port and mirrors what the
 * player reports. `startPlayback` gets the path, keeps it for the next play and starts the port;
 * duration, position, state and completion come back over four subscriptions that update fields
 * and emit `changed`. Play, pause, stop and the end of a seek start detached tasks, so their
 * failures arrive later through `handlePlaybackError`. Those tasks can outlive the controller,
 * which is why they co-own the port and the `_alive` flag.
 */
#include "recordings/recording_detail_audio_controller.h"

#include "base/errors/repo_failure.h"
#include "recordings/recordings_log.h"

// ---- The platform port ----

PlatformRecordingDetailAudioPlayer::PlatformRecordingDetailAudioPlayer() : _player(std::make_shared<AudioPlayer>()) {}

// The local pointer lives in the coroutine frame and keeps the AudioPlayer alive through the wait,
// even if the port is destroyed meanwhile. The calls below do the same; none may read `_player`
// after its co_await.
Task<void> PlatformRecordingDetailAudioPlayer::play(QString localPath) {
  auto player = _player;
  co_await player->play(std::move(localPath));
}
Task<void> PlatformRecordingDetailAudioPlayer::pause() {
  auto player = _player;
  co_await player->pause();
}
Task<void> PlatformRecordingDetailAudioPlayer::resume() {
  auto player = _player;
  co_await player->resume();
}
Task<void> PlatformRecordingDetailAudioPlayer::seek(std::chrono::milliseconds position) {
  auto player = _player;
  co_await player->seek(position);
}
Task<void> PlatformRecordingDetailAudioPlayer::stop() {
  auto player = _player;
  co_await player->stop();
}
Task<void> PlatformRecordingDetailAudioPlayer::release() {
  auto player = _player;
  co_await player->release();
}
Task<void> PlatformRecordingDetailAudioPlayer::disposePlayer() {
  auto player = _player;
  co_await player->dispose();
}

// ---- The controller ----

RecordingDetailAudioController::Functions RecordingDetailAudioController::repoFunctions(
    std::shared_ptr<RecordingsRepo> repo, std::function<QString()> unavailableText, std::function<QString()> timedOutText,
    std::function<QString()> noOutputText) {
  Functions f;
  // The captured `repo` belongs to this function object, not to the coroutine frame, so nothing
  // after the wait may read it: the controller holding the function can be gone by then. Only the
  // local `copy` is used there.
  f.preparePlayback = [repo](std::optional<RecordingAudioSource> source, QString fileName,
                             std::optional<QString> cached, std::chrono::milliseconds timeout,
                             std::function<void(double)> onProgress) -> Task<QString> {
    const RecordingDetailPlaybackSource copy = co_await repo->prepareDetailAudioPlaybackForCurrentPlatform(
        std::move(source), std::move(fileName), std::move(cached), timeout, std::move(onProgress));
    co_return copy.localPath;
  };
  f.deleteLocalFile = [](QString path) { RecordingsRepo::deleteLocalFilePath(path); };
  f.unavailableText = std::move(unavailableText);
  f.playbackErrorText = [timedOutText = std::move(timedOutText),
                         noOutputText = std::move(noOutputText)](std::exception_ptr error) -> QString {
    // Rethrowing is the way to learn the type behind an exception_ptr; `error` must not be null.
    // Other types fall through the empty handler to their own text.
    try {
      std::rethrow_exception(error);
    } catch (const AudioDownloadTimeoutException&) {
      return timedOutText();
    } catch (const NoSoundOutputException&) {
      return noOutputText();
    } catch (...) {
    }
    return exceptionText(error);
  };
  return f;
}

RecordingDetailAudioController::RecordingDetailAudioController(QString fileName, Functions functions,
                                                               PlayerFactory makePlayer, QObject* parent)
    : QObject(parent), _fileName(std::move(fileName)), _functions(std::move(functions)) {
  if (makePlayer) {
    _player = makePlayer();
  } else {
    _player = std::make_unique<PlatformRecordingDetailAudioPlayer>();
  }
  _subscriptions.push_back(_player->onDurationChanged().listen([this](const std::chrono::milliseconds& d) {
    _duration = d;
    _notify();
  }));
  _subscriptions.push_back(_player->onPositionChanged().listen([this](const std::chrono::milliseconds& p) {
    // During a drag the slider owns the position; the player's reports would pull it back.
    if (_seeking) return;
    _position = p;
    _notify();
  }));
  _subscriptions.push_back(_player->onPlayerStateChanged().listen([this](const AudioPlayerState& state) {
    _playerState = state;
    // The first report of any state but `disposed` ends the starting phase, whether or not it says
    // playing.
    if (state != AudioPlayerState::disposed) _starting = false;
    _notify();
  }));
  _subscriptions.push_back(_player->onPlayerComplete().listen([this](const AudioPlayerCompletion&) {
    _playerState = AudioPlayerState::completed;
    // The last position report may fall short of the end, so the slider is moved there. The
    // `completed` state makes the next `playOrResume` start over, as only `paused` resumes.
    _position = _duration;
    _notify();
  }));
}

RecordingDetailAudioController::~RecordingDetailAudioController() {
  dispose();
  *_alive = false;
}

void RecordingDetailAudioController::_notify() {
  if (!_disposed) Q_EMIT changed();
}

void RecordingDetailAudioController::finishLoading() {
  _loading = false;
  _notify();
}

void RecordingDetailAudioController::setSource(std::optional<RecordingAudioSource> source) {
  _source = std::move(source);
  _downloadUrl = _source ? std::optional<QString>(_source->downloadUrl) : std::nullopt;
  if (!_source) {
    // The copy is forgotten, not deleted: a later source of the same recording downloads anew.
    _cachedLocalPath.reset();
    _downloadProgress.reset();
  }
  _loading = false;
  _notify();
}

void RecordingDetailAudioController::setResolveError(std::exception_ptr error) {
  _error = exceptionText(error);
  _loading = false;
  _notify();
}

void RecordingDetailAudioController::playOrResume() {
  // Paused at 4200 ms resumes there; paused at 0 ms takes the full path below. As `stop` sets the
  // position to 0, a play after it starts over even while the last reported state is still
  // `paused`.
  if (_playerState == AudioPlayerState::paused && _position > std::chrono::milliseconds(0)) {
    detach(runOnPort([](RecordingDetailAudioPlayerPort& p) { return p.resume(); }, true), "recordings.audioResume");
    return;
  }
  detach(startPlayback(), "recordings.audioPlay");
}

Task<void> RecordingDetailAudioController::startPlayback() {
  if (_disposed) co_return;
  // Without a source the player is not touched. `unavailableText` and `preparePlayback` are called
  // unchecked, so the owner must set both; `deleteLocalFile` and `playbackErrorText` may be left
  // empty.
  if (!_source) {
    _error = _functions.unavailableText();
    _starting = false;
    _notify();
    Q_EMIT playbackFailed(*_error);
    co_return;
  }
  const std::shared_ptr<bool> alive = _alive;
  _error.reset();
  // A successful `play` does not clear this flag itself: a state report from the player does, or a
  // failure, `pause` or `stop`.
  _starting = true;
  _notify();
  std::exception_ptr failure;
  std::optional<QString> path;
  try {
    std::function<void(double)> onProgress = [this, alive](double fraction) {
      if (!*alive || _disposed) return;
      _downloadProgress = fraction;
      _notify();
    };
    QString prepared = co_await _functions.preparePlayback(_source, _fileName, _cachedLocalPath, kDownloadTimeout,
                                                           std::move(onProgress));
    path = std::move(prepared);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive || _disposed) {
    // The view closed while the copy was made: nobody else will delete it.
    if (path && path != _cachedLocalPath && _functions.deleteLocalFile) _functions.deleteLocalFile(*path);
    co_return;
  }
  _downloadProgress.reset();
  _notify();
  if (failure) {
    handlePlaybackError(failure);
    co_return;
  }
  // Stored before playing, so a play that fails keeps the copy and the next attempt passes it to
  // `preparePlayback` as the cached path.
  _cachedLocalPath = path;
  const std::shared_ptr<RecordingDetailAudioPlayerPort> player = _player;
  try {
    co_await player->play(*path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && *alive && !_disposed) handlePlaybackError(failure);
}

Task<void> RecordingDetailAudioController::runOnPort(std::function<Task<void>(RecordingDetailAudioPlayerPort&)> action,
                                                     bool handleErrors) {
  // Both copies must be taken before the wait. `player` keeps the reference given to `action`
  // valid, and `alive` can still be read once the controller is destroyed.
  const std::shared_ptr<bool> alive = _alive;
  const std::shared_ptr<RecordingDetailAudioPlayerPort> player = _player;
  std::exception_ptr failure;
  try {
    co_await action(*player);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // `*alive` has to be tested before `_disposed`, which is a member and gone with the controller.
  // A failure that can no longer be shown, or that the caller did not want shown, is only logged.
  if (handleErrors && *alive && !_disposed) {
    handlePlaybackError(failure);
  } else {
    qCWarning(lcRecordings).noquote() << QStringLiteral("audio player call failed: ") + exceptionText(failure);
  }
}

void RecordingDetailAudioController::handlePlaybackError(std::exception_ptr error) {
  _error = _functions.playbackErrorText ? _functions.playbackErrorText(error) : exceptionText(error);
  _starting = false;
  _downloadProgress.reset();
  _notify();
  // Tested again because a listener of `changed` may have disposed the controller just above.
  // `_error` is already set when either signal goes out.
  if (!_disposed) Q_EMIT playbackFailed(*_error);
}

void RecordingDetailAudioController::pause() {
  detach(runOnPort([](RecordingDetailAudioPlayerPort& p) { return p.pause(); }, true), "recordings.audioPause");
  _starting = false;
  _notify();
}

void RecordingDetailAudioController::stop() {
  // One task keeps the order: release runs only after stop has finished, and is skipped when stop
  // fails. The position below returns to 0 without waiting for either.
  detach(runOnPort(
             [](RecordingDetailAudioPlayerPort& p) -> Task<void> {
               co_await p.stop();
               co_await p.release();
             },
             true),
         "recordings.audioStop");
  _position = std::chrono::milliseconds(0);
  _starting = false;
  _notify();
}

void RecordingDetailAudioController::beginSeek(double) {
  _seeking = true;
  _notify();
}

void RecordingDetailAudioController::updateSeek(double value) {
  // Only the shown position moves during the drag; the player is not asked to seek until
  // `endSeek`. The cast drops the fraction: 1999.7 becomes 1999 ms.
  _position = std::chrono::milliseconds(qint64(value));
  _notify();
}

void RecordingDetailAudioController::endSeek(double value) {
  // Position reports count again from here, before the player has carried out the seek.
  _seeking = false;
  _notify();
  const std::chrono::milliseconds target{qint64(value)};
  detach(runOnPort([target](RecordingDetailAudioPlayerPort& p) { return p.seek(target); }, true),
         "recordings.audioSeek");
}

void RecordingDetailAudioController::dispose() {
  if (_disposed) return;
  // Set first, so that nothing below can emit `changed`, and so that the destructor's call does
  // nothing after an explicit one.
  _disposed = true;
  for (Subscription& s : _subscriptions) s.cancel();
  _subscriptions.clear();
  if (_cachedLocalPath && _functions.deleteLocalFile) _functions.deleteLocalFile(*_cachedLocalPath);
  // Errors are not handled here since nobody is left to see them; a failure goes to the log. The
  // task holds the port itself, so it can finish after the controller is destroyed.
  detach(runOnPort([](RecordingDetailAudioPlayerPort& p) { return p.disposePlayer(); }, false),
         "recordings.audioDispose");
}
