/*
 * Records the microphone into a WAV file and passes the same chunks on to a PCM stream. `start`
 * asks for permission, opens the file under a header of length zero, then listens and waits for
 * the device's first answer. From then on the listener feeds `_onChunk`, which writes a chunk
 * before forwarding it, until `stop` detaches the listener and closes the file with its final
 * length. `_starting`, `_started` and `_paused` decide which chunks count, and they matter at
 * every co_await, because chunks and other calls can come in while a step is suspended.
 */
#include "recording/pcm_recorder.h"

#include <QCoroFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QTimer>

#include "base/errors/app_exception.h"

#include "recording/pcm_audio_format_repo.h"
#include "recording/precondition_error.h"

Q_LOGGING_CATEGORY(lcPcmRecorder, "app.recording")

namespace {
// The first answer of the microphone's stream: open (a chunk, or the grace passed) or refused.
struct OpenWait {
  QPromise<void> done;
  bool settled = false;
  std::exception_ptr error;

  // Whether this answer is the first.
  bool settle(std::exception_ptr failure) {
    // Later answers get false, which tells the listeners to treat them as ordinary events of a
    // running stream.
    if (settled) return false;
    settled = true;
    // Stored before `done.finish()`, because `start` reads it as soon as the future is finished.
    error = failure;
    done.finish();
    return true;
  }
};

QString errorText(std::exception_ptr error) { return describeError(error); }

QString currentErrorText() { return describeError(std::current_exception()); }
}  // namespace

PcmRecorder::PcmRecorder(MicrophoneFactory microphone, std::shared_ptr<PcmRecordingRepo> recordingRepo)
    : _microphoneFactory(std::move(microphone)), _recordingRepo(std::move(recordingRepo)) {
  // The recorder always has a repository and a factory; the factory itself is not called until
  // `microphone()` is first needed.
  if (!_recordingRepo) _recordingRepo = std::make_shared<PcmRecordingRepo>();
  if (!_microphoneFactory) _microphoneFactory = [] { return std::make_unique<ChannelMicrophoneRecorder>(); };
}

PcmRecorder::~PcmRecorder() {
  // No chunk may reach a recorder that is gone; an open file is closed as it stands.
  _chunkSubscription.cancel();
  if (_wavFile) {
    // An exception leaving a destructor would end the program, so a failed patch is only logged.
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
  // Made on first use, and made anew if it is needed after `dispose` has moved the old one out.
  if (!_microphone) _microphone = _microphoneFactory();
  return *_microphone;
}

Task<bool> PcmRecorder::hasPermission() {
  const bool allowed = co_await microphone().hasPermission();
  co_return allowed;
}

Task<void> PcmRecorder::start(QString wavPath) {
  if (_started || _starting) co_return;
  // Set before the first co_await, so a second `start` that comes in while permission is being
  // asked returns at once. Every failing exit below must clear it, or no later start could run.
  _starting = true;
  bool allowed = false;
  try {
    // A check that throws leaves `allowed` false and so ends as a denied permission.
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
  _writeFailed = false;
  _bytesInHeader = 0;
  try {
    // The length is not known yet; `_onChunk` raises it from time to time and `stop` sets the
    // final one.
    QByteArray header = PcmAudioFormatRepo::wavHeader(0);
    _wavFile = co_await _recordingRepo->openWavFile(header, wavPath);
  } catch (...) {
    _starting = false;
    throw;
  }

  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder(desktop): starting (16000 Hz mono PCM16)");
  // The host answers a listen with a first (possibly empty) chunk once the device is open, or with
  // an error and the end of the stream when it refused it. Until one of them comes the recording
  // has not started: a device that never opens must fail the start, not leave an empty visit.
  auto opening = std::make_shared<OpenWait>();
  // Shared with the listeners, which outlive this wait. The future is taken before listening, so
  // an answer that comes during `listen` itself is not lost.
  opening->done.start();
  const QFuture<void> opened = opening->done.future();
  _chunkSubscription = microphone().startStream(recordConfig()).listen(
      [this, opening](const QByteArray& chunk) {
        // Even an empty chunk proves the device open; `_onChunk` then drops it.
        opening->settle(nullptr);
        _onChunk(chunk);
      },
      [this, opening](std::exception_ptr error) {
        // A refusal is thrown by `start` alone; an error after the opening goes to the PCM stream
        // instead.
        if (opening->settle(error)) return;
        qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder(desktop) mic error: ") + errorText(error);
        _pcmController.addError(error);
      },
      [this, opening] {
        // Counts only when the stream ends without a chunk or an error before it; after an error
        // this answer is the second and is ignored.
        if (opening->settle(std::make_exception_ptr(AppException(QStringLiteral("the input device did not open")))))
          return;
        qCInfo(lcPcmRecorder).noquote()
            << QStringLiteral("🎤 PcmRecorder(desktop) stream done (chunks=%1)").arg(_chunkCount);
      });
  QTimer grace;
  grace.setSingleShot(true);
  // Silence for the whole grace counts as open, so a device that neither delivers nor refuses does
  // not hold up `start` forever.
  QObject::connect(&grace, &QTimer::timeout, [opening] { opening->settle(nullptr); });
  grace.start(kOpenGrace);
  co_await opened;
  grace.stop();
  if (opening->error) {
    // The listener goes first so that no chunk reaches the file while it is closed. The file is
    // moved out, which leaves the destructor nothing to patch a second time.
    _chunkSubscription.cancel();
    std::unique_ptr<PcmWavFile> file = std::move(_wavFile);
    if (file) {
      try {
        file->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(_bytesWritten));
      } catch (...) {
        qCWarning(lcPcmRecorder).noquote() << QStringLiteral("Patch WAV header failed: ") + currentErrorText();
      }
    }
    _starting = false;
    const QString reason = errorText(opening->error);
    qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder(desktop) microphone refused: ") + reason;
    throw AppException(QStringLiteral("The microphone did not open: ") + reason);
  }
  // There is no co_await between the two flags, so `_onChunk` never sees both unset and drops no
  // chunk here.
  _starting = false;
  _started = true;
  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder: started");
}

void PcmRecorder::_onChunk(const QByteArray& chunk) {
  // Chunks of a start still waiting for the device count: they are the visit's first words.
  if ((!_started && !_starting) || _paused || chunk.isEmpty()) return;
  ++_chunkCount;
  if (_chunkCount <= 3 || _chunkCount % 50 == 0)
    qCDebug(lcPcmRecorder).noquote()
        << QStringLiteral("🎤 PcmRecorder chunk #%1: %2 bytes").arg(_chunkCount).arg(chunk.size());
  // After a failed write, chunks are still counted for the log but neither written nor forwarded.
  if (_writeFailed) return;
  try {
    if (!_wavFile) throw PreconditionError(QStringLiteral("PCM WAV file is already closed: ") + _wavPath.value_or(QString()));
    _wavFile->writeChunkSync(chunk);
    _bytesWritten += chunk.size();
    // If the program dies, the header still covers the audio up to the last patch. Without a patch
    // it would say zero bytes until `stop`.
    if (_bytesWritten - _bytesInHeader >= kHeaderPatchBytes) {
      _wavFile->patchHeaderSync(PcmAudioFormatRepo::wavHeader(_bytesWritten));
      _bytesInHeader = _bytesWritten;
    }
  } catch (...) {
    // A file that cannot be written leaves a gap in the visit: the recording ends here (the owner
    // hears it on the PCM stream) rather than going on in silence.
    _writeFailed = true;
    const QString reason = currentErrorText();
    qCWarning(lcPcmRecorder).noquote() << QStringLiteral("PcmRecorder write failed: ") + reason;
    if (!_pcmController.isClosed())
      _pcmController.addError(std::make_exception_ptr(AppException(QStringLiteral("The recording could not be written: ") + reason)));
    return;
  }
  // Reached only after a successful write, so listeners get no audio that the file lacks.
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
  // Set even when the device's own pause failed: `_onChunk` then drops whatever it still delivers.
  // Chunks that arrive during the co_await above are still recorded.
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
  // Cleared only after the device has answered, so chunks during the wait are dropped; cleared
  // after a failure too, or the recording would stay paused.
  _paused = false;
  qCInfo(lcPcmRecorder).noquote() << QStringLiteral("🎤 PcmRecorder: resumed");
}

Task<std::optional<QString>> PcmRecorder::stop() {
  if (_started) {
    // Cleared before the first co_await: a second `stop` meanwhile skips this block, and
    // `_onChunk` takes no more chunks, so `_bytesWritten` is final.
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
        // Ten seconds of sound give a data length of 320000. A failure is only logged, so the
        // caller still gets the path.
        file->patchHeaderAndCloseSync(PcmAudioFormatRepo::wavHeader(_bytesWritten));
      } catch (...) {
        qCWarning(lcPcmRecorder).noquote() << QStringLiteral("Patch WAV header failed: ") + currentErrorText();
      }
    }
  }
  // Also returned when nothing is running: the path of the last start that got permission, or none
  // if there was none.
  const std::optional<QString> path = _wavPath;
  co_return path;
}

Task<void> PcmRecorder::dispose() {
  // Must come before the microphone is moved out, since `stop` goes through `microphone()`, which
  // would otherwise create a new one.
  if (_started) co_await stop();
  if (_microphone) {
    // Moved out before the co_await, so a second `dispose` meanwhile finds nothing to release
    // again.
    std::unique_ptr<MicrophoneRecorder> microphone = std::move(_microphone);
    try {
      co_await microphone->dispose();
    } catch (...) {
      qCDebug(lcPcmRecorder).noquote() << QStringLiteral("releasing the microphone failed: ") + currentErrorText();
    }
  }
  // Closed last, so the stream stays open for its listeners until the microphone is released.
  if (!_pcmController.isClosed()) _pcmController.close();
}
