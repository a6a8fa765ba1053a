// The recorder of the cloud processing mode: it wraps the platform's waveform file recorder, whose
// file is uploaded for processing after a stop. The desktop never runs a cloud-mode recording,
// but the Home tab's pause, resume and stop call this whenever the mode is not the on-device one.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "base/async/task.h"
#include "platform/waveform_recorder.h"

class RecordingManager {
 public:
  static RecordingManager& instance();

  explicit RecordingManager(std::unique_ptr<WaveformRecorder> recorder);

  // Failures of the recorder pass to the caller unchanged.
  Task<void> pause();
  Task<void> resume();
  // The recorded file's path (the remembered one when the recorder gives none). The recording
  // flag is cleared also when the recorder's stop fails; the failure then passes to the caller.
  Task<std::optional<QString>> stopRecording();

 private:
  std::unique_ptr<WaveformRecorder> _controller;
  std::optional<QString> _path;  // the file being recorded: none on the desktop
};
