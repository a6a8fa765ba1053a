// A recording's audio player that never reports anything and does nothing: for views whose audio
// strip is not under test.
#pragma once

#include "recordings/recording_detail_audio_controller.h"

struct SilentAudioPlayerPort : RecordingDetailAudioPlayerPort {
  Stream<std::chrono::milliseconds> onDurationChanged() override { return {}; }
  Stream<std::chrono::milliseconds> onPositionChanged() override { return {}; }
  Stream<AudioPlayerState> onPlayerStateChanged() override { return {}; }
  Stream<AudioPlayerCompletion> onPlayerComplete() override { return {}; }
  Task<void> play(QString) override { co_return; }
  Task<void> pause() override { co_return; }
  Task<void> resume() override { co_return; }
  Task<void> seek(std::chrono::milliseconds) override { co_return; }
  Task<void> stop() override { co_return; }
  Task<void> release() override { co_return; }
  Task<void> disposePlayer() override { co_return; }
};
