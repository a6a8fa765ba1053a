// Records the microphone as 16 kHz mono 16-bit PCM into a WAV file, chunk by chunk, and passes
// every accepted chunk on to the listeners of `pcmStream`. Each user creates its own recorder.
//
// created → started (file open) ⇄ paused → stopped (header patched, file closed) → disposed; a
// stopped recorder can start again with a new file. Chunks that arrive while paused or not
// started are dropped: neither written nor streamed. A chunk that cannot be written ends the
// capture's use: an error on `pcmStream`, and nothing more is written or streamed. The PCM stream has no buffer and lives until
// dispose. All calls come from the UI thread; the owner awaits `dispose` (or `stop`) before it
// destroys the recorder.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "platform/microphone_recorder.h"
#include "recording/pcm_recording_repo.h"

class PcmRecorder {
 public:
  static constexpr std::chrono::milliseconds kOpenGrace{5000};
  // The header follows the file every 3 s of audio (16 kHz mono PCM16), so that a recording cut
  // off by a crash or a kill is a valid WAV up to the last few seconds.
  static constexpr qint64 kHeaderPatchBytes = 3 * 32000;

  using MicrophoneFactory = std::function<std::unique_ptr<MicrophoneRecorder>()>;

  // `microphone` makes the platform's recorder on first use; by default the host's plugin.
  // `recordingRepo` opens the WAV files; by default on disk.
  explicit PcmRecorder(MicrophoneFactory microphone = {}, std::shared_ptr<PcmRecordingRepo> recordingRepo = {});
  ~PcmRecorder();
  PcmRecorder(const PcmRecorder&) = delete;
  PcmRecorder& operator=(const PcmRecorder&) = delete;

  // The settings of every recording: 16 kHz mono PCM16 from the default input, with automatic
  // gain, echo cancellation and noise suppression where the platform offers them.
  static RecordConfig recordConfig();

  Task<bool> hasPermission();
  // Fails with PreconditionError "Microphone permission denied" before any file is touched. Then
  // waits until the device is open (its first chunk, or kOpenGrace without an answer); a device
  // that refuses fails the start with its reason and no recording runs. Does nothing when already
  // started. An error of the device after the start reaches the listeners of `pcmStream`.
  Task<void> start(QString wavPath);
  Task<void> pause();
  Task<void> resume();
  // The path of the last start (none before the first); stops and patches only when started.
  Task<std::optional<QString>> stop();
  Task<void> dispose();

  Stream<QByteArray> pcmStream() const { return _pcmController.stream(); }

  bool isStarted() const { return _started; }
  bool isPaused() const { return _paused; }
  qint64 bytesWritten() const { return _bytesWritten; }
  int chunkCount() const { return _chunkCount; }

 private:
  MicrophoneRecorder& microphone();
  void _onChunk(const QByteArray& chunk);

  StreamController<QByteArray> _pcmController;
  MicrophoneFactory _microphoneFactory;
  std::unique_ptr<MicrophoneRecorder> _microphone;
  Subscription _chunkSubscription;
  std::shared_ptr<PcmRecordingRepo> _recordingRepo;
  std::unique_ptr<PcmWavFile> _wavFile;
  std::optional<QString> _wavPath;
  qint64 _bytesWritten = 0;
  int _chunkCount = 0;
  bool _started = false;
  bool _paused = false;
  bool _starting = false;
  bool _writeFailed = false;  // since then nothing is written or streamed
  qint64 _bytesInHeader = 0;  // the length the file's header gives
};
