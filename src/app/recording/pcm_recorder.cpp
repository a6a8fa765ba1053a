#include "recording/pcm_recorder.h"

#include <QLoggingCategory>

#include "recording/pcm_audio_format_repo.h"
#include "recording/precondition_error.h"

Q_LOGGING_CATEGORY(lcPcmRecorder, "app.recording")

namespace {
QString errorText(std::exception_ptr error) { return describeError(error); }

QString currentErrorText() { return describeError(std::current_exception()); }
}  // namespace

PcmRecorder::PcmRecorder(MicrophoneFactory microphone, std::shared_ptr<PcmRecordingRepo> recordingRepo)
    : _microphoneFactory(std::move(microphone)), _recordingRepo(std::move(recordingRepo)) {
  if (!_recordingRepo) _recordingRepo = std::make_shared<PcmRecordingRepo>();
  if (!_microphoneFactory) _microphoneFactory = [] { return std::make_unique<ChannelMicrophoneRecorder>(); };
}

PcmRecorder::~PcmRecorder() {
  // No chunk may reach a recorder that is gone; an open file is closed as it stands.
  _chunkSubscription.cancel();
  if (_wavFile) {
    try {
      _wavFile->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(_bytesWritten));
    } catch (...) {
      qCWarning(lcPcmRecorder).noquote() << QStringLiteral("Patch WAV header failed: ") + currentErrorText();
    }
  }
  _pcmController.close();
}

RecordConfig PcmRecorder::recordConfig() {
  RecordConfig config;
  config.encoder = QStringLiteral("pcm16bits");
  config.sampleRate = PcmAudioFormatRepo::kSampleRate;
  config.numChannels = PcmAudioFormatRepo::kChannels;
  config.bitRate = 128000;
  config.autoGain = true;
  config.echoCancel = true;
  config.noiseSuppress = true;
  config.pauseOnInterruption = true;
  return config;
}

MicrophoneRecorder& PcmRecorder::microphone() {
  if (!_microphone) _microphone = _microphoneFactory();
  return *_microphone;
}

Task<bool> PcmRecorder::hasPermission() {
  const bool allowed = co_await microphone().hasPermission();
  co_return allowed;
}

Task<void> PcmRecorder::start(QString wavPath) {
  if (_started || _starting) co_return;
  _starting = true;
  bool allowed = false;
  try {
    allowed = co_await hasPermission();
  } catch (...) {
    qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder permission check failed: ") +
                                              currentErrorText();
  }
  if (!allowed) {
    _starting = false;
    throw PreconditionError(QStringLiteral("Microphone permission denied"));
  }
  _wavPath = wavPath;
  _bytesWritten = 0;
  _chunkCount = 0;
  try {
    QByteArray header = PcmAudioFormatRepo::wavHeader(0);
    _wavFile = co_await _recordingRepo->openWavFile(header, wavPath);
  } catch (...) {
    _starting = false;
    throw;
  }

  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder(desktop): starting (16000 Hz mono PCM16)");
  _chunkSubscription = microphone().startStream(recordConfig()).listen(
      [this](const QByteArray& chunk) { _onChunk(chunk); },
      [](std::exception_ptr error) {
        qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder(desktop) mic error: ") + errorText(error);
      },
      [this] {
        qCInfo(lcPcmRecorder).noquote()
            << QStringLiteral("🎤 PcmRecorder(desktop) stream done (chunks=%1)").arg(_chunkCount);
      });
  _starting = false;
  _started = true;
  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder: started");
}

void PcmRecorder::_onChunk(const QByteArray& chunk) {
  if (!_started || _paused) return;
  ++_chunkCount;
  if (_chunkCount <= 3 || _chunkCount % 50 == 0)
    qCDebug(lcPcmRecorder).noquote()
        << QStringLiteral("🎤 PcmRecorder chunk #%1: %2 bytes").arg(_chunkCount).arg(chunk.size());
  try {
    if (!_wavFile) throw PreconditionError(QStringLiteral("PCM WAV file is already closed: ") + _wavPath.value_or(QString()));
    _wavFile->writeChunkSync(chunk);
    _bytesWritten += chunk.size();
  } catch (...) {
    qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder write failed: ") + currentErrorText();
  }
  if (!_pcmController.isClosed()) _pcmController.add(chunk);
}

Task<void> PcmRecorder::pause() {
  if (!_started || _paused) co_return;
  try {
    co_await microphone().pause();
  } catch (...) {
    qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder(desktop) native pause failed: ") +
                                              currentErrorText();
  }
  _paused = true;
  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder: paused");
}

Task<void> PcmRecorder::resume() {
  if (!_started || !_paused) co_return;
  try {
    co_await microphone().resume();
  } catch (...) {
    qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder(desktop) native resume failed: ") +
                                              currentErrorText();
  }
  _paused = false;
  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder: resumed");
}

Task<std::optional<QString>> PcmRecorder::stop() {
  if (_started) {
    _started = false;
    if (_paused) {
      _paused = false;
      try {
        co_await microphone().resume();
      } catch (...) {
        // Stopping anyway: a recorder that cannot resume can still be stopped.
        qCDebug(lcPcmRecorder).noquote() << QStringLiteral("resume before stop failed: ") + currentErrorText();
      }
    }
    try {
      co_await microphone().stop();
    } catch (...) {
      qCWarning(lcPcmRecorder).noquote() << QStringLiteral("record stop error: ") + currentErrorText();
    }
    _chunkSubscription.cancel();
    std::unique_ptr<PcmWavFile> file = std::move(_wavFile);
    if (file) {
      try {
        file->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(_bytesWritten));
      } catch (...) {
        qCWarning(lcPcmRecorder).noquote() << QStringLiteral("Patch WAV header failed: ") + currentErrorText();
      }
    }
  }
  const std::optional<QString> path = _wavPath;
  co_return path;
}

Task<void> PcmRecorder::dispose() {
  if (_started) co_await stop();
  if (_microphone) {
    std::unique_ptr<MicrophoneRecorder> microphone = std::move(_microphone);
    try {
      co_await microphone->dispose();
    } catch (...) {
      qCDebug(lcPcmRecorder).noquote() << QStringLiteral("releasing the microphone failed: ") + currentErrorText();
    }
  }
  if (!_pcmController.isClosed()) _pcmController.close();
}
