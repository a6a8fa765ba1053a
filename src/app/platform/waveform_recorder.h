// The platform's waveform file recorder of the cloud processing mode, reached over the method
// channel "plugins/waveform_recorder" ("pause", "record", "stop" → the recorded file's path or
// null). The desktop host registers no such plugin, so every call fails as a channel that nobody
// answers; the callers handle that as their failure.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"

class WaveformRecorder {
 public:
  virtual ~WaveformRecorder() = default;
  virtual Task<void> pause() = 0;
  // Records; resumes a paused recording.
  virtual Task<void> record() = 0;
  virtual Task<std::optional<QString>> stop() = 0;
};

class ChannelWaveformRecorder : public WaveformRecorder {
 public:
  static constexpr const char* kChannel = "plugins/waveform_recorder";
  Task<void> pause() override;
  Task<void> record() override;
  Task<std::optional<QString>> stop() override;
};
