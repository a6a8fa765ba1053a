// The host's audio player for local files, reached over its channels: play, pause, resume, seek,
// stop, release and dispose, with the duration, position, state and completion as streams.
//
// Channel protocol (the audio-player plugin answers it):
//   method channel "plugins/audio_player", every argument a map with "playerId":
//     "play" {"path"}: loads the local file and plays it from the start; "play" and "resume"
//     answer the error "no-output" (and play nothing) when the computer has no sound output
//     "pause", "resume", "stop" (back to the start, the file stays loaded), "release" (unloads
//     the file), "dispose" (frees the player) → null
//     "seek" {"position": milliseconds} → null
//   event channel "plugins/audio_player/events", listen argument {"playerId"}: every event is a
//     map {"event": "duration" | "position" | "state" | "complete", "value": …}; duration and
//     position in milliseconds, state one of "stopped", "playing", "paused", "completed"; a
//     failure of the media is an error event and the stream goes on.
#pragma once

#include <QString>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"

enum class AudioPlayerState { stopped, playing, paused, completed, disposed };

// A completion of the source (no content of its own).
struct AudioPlayerCompletion {
  bool operator==(const AudioPlayerCompletion&) const = default;
};

// The computer has no sound output: nothing was played.
class NoSoundOutputException : public AppException {
 public:
  using AppException::AppException;
};

class AudioPlayer {
 public:
  AudioPlayer();
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  Stream<std::chrono::milliseconds> onDurationChanged() const;
  Stream<std::chrono::milliseconds> onPositionChanged() const;
  Stream<AudioPlayerState> onPlayerStateChanged() const;
  Stream<AudioPlayerCompletion> onPlayerComplete() const;

  // Both fail with NoSoundOutputException when the computer has no sound output.
  Task<void> play(QString localPath);
  Task<void> pause();
  Task<void> resume();
  Task<void> seek(std::chrono::milliseconds position);
  Task<void> stop();
  Task<void> release();
  // Frees the player on the host; the streams end.
  Task<void> dispose();

  const QString& playerId() const { return _playerId; }

  static std::optional<AudioPlayerState> stateFromName(const QString& name);

 private:
  struct Shared;
  Task<void> call(QString method, QVariantMap extra = {});
  void ensureListening();

  QString _playerId;
  std::shared_ptr<Shared> _shared;
};
