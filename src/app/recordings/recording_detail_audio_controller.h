// The audio of a cloud recording's detail view: on the first play the audio is downloaded to a
// local copy (once per controller; later plays reuse it) and played through an audio player port.
// The owner binds the plain functions to its repository and its texts; the controller notifies
// its listeners through `changed` only until it is disposed, and a result that arrives after
// disposal changes nothing.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "platform/audio_player.h"
#include "recordings/recordings_repo.h"

// The audio player the controller drives.
class RecordingDetailAudioPlayerPort {
 public:
  virtual ~RecordingDetailAudioPlayerPort() = default;
  virtual Stream<std::chrono::milliseconds> onDurationChanged() = 0;
  virtual Stream<std::chrono::milliseconds> onPositionChanged() = 0;
  virtual Stream<AudioPlayerState> onPlayerStateChanged() = 0;
  virtual Stream<AudioPlayerCompletion> onPlayerComplete() = 0;
  // Plays a local file from its start (media-player mode).
  virtual Task<void> play(QString localPath) = 0;
  virtual Task<void> pause() = 0;
  virtual Task<void> resume() = 0;
  virtual Task<void> seek(std::chrono::milliseconds position) = 0;
  virtual Task<void> stop() = 0;
  virtual Task<void> release() = 0;
  virtual Task<void> disposePlayer() = 0;
};

// The port over the host's audio player.
class PlatformRecordingDetailAudioPlayer : public RecordingDetailAudioPlayerPort {
 public:
  PlatformRecordingDetailAudioPlayer();
  Stream<std::chrono::milliseconds> onDurationChanged() override { return _player->onDurationChanged(); }
  Stream<std::chrono::milliseconds> onPositionChanged() override { return _player->onPositionChanged(); }
  Stream<AudioPlayerState> onPlayerStateChanged() override { return _player->onPlayerStateChanged(); }
  Stream<AudioPlayerCompletion> onPlayerComplete() override { return _player->onPlayerComplete(); }
  Task<void> play(QString localPath) override;
  Task<void> pause() override;
  Task<void> resume() override;
  Task<void> seek(std::chrono::milliseconds position) override;
  Task<void> stop() override;
  Task<void> release() override;
  Task<void> disposePlayer() override;

 private:
  // Shared with calls still running when the port goes.
  std::shared_ptr<AudioPlayer> _player;
};

class RecordingDetailAudioController : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kDownloadTimeout{300};

  struct Functions {
    // (source, file name, cached local path, time-out, progress) → the path of a playable copy.
    std::function<Task<QString>(std::optional<RecordingAudioSource>, QString, std::optional<QString>,
                                std::chrono::milliseconds, std::function<void(double)>)>
        preparePlayback;
    std::function<void(QString)> deleteLocalFile;  // never fails
    std::function<QString()> unavailableText;
    std::function<QString(std::exception_ptr)> playbackErrorText;
  };
  using PlayerFactory = std::function<std::unique_ptr<RecordingDetailAudioPlayerPort>()>;

  // The functions over a recordings repository; a download that timed out is shown with
  // `timedOutText`, a play on a computer without a sound output with `noOutputText`, any other
  // failure with its own text.
  static Functions repoFunctions(std::shared_ptr<RecordingsRepo> repo, std::function<QString()> unavailableText,
                                 std::function<QString()> timedOutText, std::function<QString()> noOutputText);

  RecordingDetailAudioController(QString fileName, Functions functions, PlayerFactory makePlayer = {},
                                 QObject* parent = nullptr);
  ~RecordingDetailAudioController() override;

  const QString& fileName() const { return _fileName; }
  const std::optional<QString>& error() const { return _error; }
  bool loading() const { return _loading; }
  bool starting() const { return _starting; }
  const std::optional<RecordingAudioSource>& source() const { return _source; }
  const std::optional<QString>& downloadUrl() const { return _downloadUrl; }
  const std::optional<QString>& cachedLocalPath() const { return _cachedLocalPath; }
  const std::optional<double>& downloadProgress() const { return _downloadProgress; }
  std::chrono::milliseconds duration() const { return _duration; }
  std::chrono::milliseconds position() const { return _position; }
  AudioPlayerState playerState() const { return _playerState; }
  bool seeking() const { return _seeking; }
  bool disposed() const { return _disposed; }

  void finishLoading();
  void setSource(std::optional<RecordingAudioSource> source);
  void setResolveError(std::exception_ptr error);

  // Resumes when paused past the start, else plays the local copy from the start (downloading
  // it first when there is none).
  void playOrResume();
  void pause();
  // Back to the start; the local copy stays for later plays.
  void stop();
  // Slider values in milliseconds, cut to whole milliseconds.
  void beginSeek(double value);
  void updateSeek(double value);
  void endSeek(double value);

  // Stops notifying, ends the player's subscriptions, deletes the local copy and frees the player.
  void dispose();

 Q_SIGNALS:
  void changed();
  // A play, resume, pause, seek or stop the user asked for failed: `text` says why (the error
  // shown from now on). Not after disposal.
  void playbackFailed(const QString& text);

 private:
  void _notify();
  Task<void> startPlayback();
  Task<void> runOnPort(std::function<Task<void>(RecordingDetailAudioPlayerPort&)> action, bool handleErrors);
  void handlePlaybackError(std::exception_ptr error);

  QString _fileName;
  Functions _functions;
  std::shared_ptr<RecordingDetailAudioPlayerPort> _player;
  std::vector<Subscription> _subscriptions;
  // Tells the coroutines still running whether the controller is gone.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  std::optional<QString> _downloadUrl;
  std::optional<QString> _error;
  bool _loading = true;
  bool _starting = false;
  std::optional<RecordingAudioSource> _source;
  std::optional<QString> _cachedLocalPath;
  std::optional<double> _downloadProgress;
  std::chrono::milliseconds _duration{0};
  std::chrono::milliseconds _position{0};
  AudioPlayerState _playerState = AudioPlayerState::stopped;
  bool _seeking = false;
  bool _disposed = false;
};
