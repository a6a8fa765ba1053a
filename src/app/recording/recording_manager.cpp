/*
 * Forwards pause, resume and stop to the waveform recorder it owns, resuming through the
 * recorder's `record`, and clears the process-wide recording flag on stop, whether the recorder's
 * stop returns or throws.
 */
#include "recording/recording_manager.h"

#include <QLoggingCategory>

#include "recording/recording_state.h"

Q_LOGGING_CATEGORY(lcRecordingManager, "app.recording")

RecordingManager& RecordingManager::instance() {
  static auto* manager = new RecordingManager(std::make_unique<ChannelWaveformRecorder>());
  return *manager;
}

RecordingManager::RecordingManager(std::unique_ptr<WaveformRecorder> recorder) : _controller(std::move(recorder)) {}

Task<void> RecordingManager::pause() { co_await _controller->pause(); }

Task<void> RecordingManager::resume() { co_await _controller->record(); }

Task<std::optional<QString>> RecordingManager::stopRecording() {
  std::optional<QString> path;
  try {
    path = co_await _controller->stop();
  } catch (...) {
    RecordingState::setRecording(false);
    throw;
  }
  // Logged before the fallback below, so "null" here means that the recorder itself gave no path.
  qCInfo(lcRecordingManager).noquote()
      << QStringLiteral("RecordingManager: controller stopped (path=%1)").arg(path.value_or(QStringLiteral("null")));
  RecordingState::setRecording(false);
  if (!path) path = _path;
  co_return path;
}
