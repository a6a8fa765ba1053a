/*
 * Turns microphone chunks into the speech of one take: samples are cut into windows for the
 * detector, its finished segments are gathered, and stopping joins them. Several methods are
 * coroutines on one thread and may interleave, so after a wait they check the alive flag, and a
 * start also checks that its generation is still the latest. A capture is detached from the
 * members before it is ended. Chunks count only once init has made the detector.
 */
#include "recording/enrollment_recorder.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <span>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/time/app_clock.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "recording/vad_runtime_repo.h"

namespace {
Q_LOGGING_CATEGORY(lcEnrollmentRecorder, "app.recording")

double seconds(qint64 samples) { return double(samples) / VadRuntimeRepo::kSampleRate; }
}  // namespace

EnrollmentRecorder::Services EnrollmentRecorder::defaultServices() {
  return Services{
      .microphone = {},
      .vadModels = VadModelRepo(),
      .detectors = [](const VadSettings& settings, const QString& modelPath) -> std::unique_ptr<VoiceActivityDetector> {
        return SherpaVoiceActivityDetector::create(SherpaOnnxLibrary::instance(), settings, modelPath,
                                                   VadModelRepo::kModelBytes);
      },
      .takeFiles = VoiceProfileRepoLocal(),
  };
}

EnrollmentRecorder::EnrollmentRecorder(Services services) : _services(std::move(services)) {}

EnrollmentRecorder::~EnrollmentRecorder() { dispose(); }

Task<void> EnrollmentRecorder::init() {
  // Overlapping calls can both pass this test, since _detector is set only after the waits; each
  // then loads a model and the first to finish keeps its own.
  if (_detector) co_return;
  const std::shared_ptr<bool> alive = _alive;
  Task<QString> lookup = _services.vadModels.ensureLocalModelPath();
  const QString modelPath = co_await std::move(lookup);
  if (!*alive) co_return;
  // The worker gets copies, as the recorder may be gone before the model is loaded.
  const DetectorFactory factory = _services.detectors;
  const VadSettings settings = VadRuntimeRepo::enrolmentRecorderSettings();
  Task<std::unique_ptr<VoiceActivityDetector>> creating = onWorker([factory, settings, modelPath] {
    return factory(settings, modelPath);
  });
  std::unique_ptr<VoiceActivityDetector> made = co_await std::move(creating);
  if (!*alive || _detector) co_return;  // gone, or another init won
  _detector = std::move(made);
}

Task<void> EnrollmentRecorder::startTake() {
  const std::shared_ptr<bool> alive = _alive;
  // Taken before the first wait: of two quick starts on a new recorder the first gets 1 and the
  // second 2, so the first gives up when it resumes.
  const quint64 generation = ++_takeGeneration;
  co_await init();
  if (!*alive || generation != _takeGeneration) co_return;
  if (_recorder) {
    // A take still runs (a second Record): it is thrown away first.
    Task<void> ending = _endCapture(_detachCapture(), _services.takeFiles);
    co_await std::move(ending);
    if (!*alive || generation != _takeGeneration) co_return;
  }
  _resetTakeState();

  Task<QString> naming = _services.takeFiles.enrollmentTakeWavPath();
  const QString path = co_await std::move(naming);
  if (!*alive || generation != _takeGeneration) co_return;

  // Held locally until the start has succeeded, so a stop in the meantime finds nothing to detach
  // and only raises the generation.
  Capture capture{std::make_unique<PcmRecorder>(_services.microphone), path};
  // A coroutine cannot wait inside a catch handler, so the error is kept and thrown again after
  // the clean-up.
  std::exception_ptr failure;
  try {
    co_await capture.recorder->start(path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || !*alive || generation != _takeGeneration) {
    // Failed, or overtaken by a stop, cancel or dispose while starting: nothing of it is kept.
    Task<void> ending = _endCapture(std::move(capture), _services.takeFiles);
    co_await std::move(ending);
    if (failure) std::rethrow_exception(failure);
    co_return;
  }
  _recorder = std::move(capture.recorder);
  _takePath = path;
  _chunkSubscription = _recorder->pcmStream().listen(
      [this](const QByteArray& chunk) { _onChunk(chunk); },
      [](std::exception_ptr error) {
        qCWarning(lcEnrollmentRecorder).noquote() << QStringLiteral("Enrollment take: PCM stream error: ") +
                                                         describeError(error);
      });
}

Task<EnrollmentTake> EnrollmentRecorder::stopTake() {
  // Raised even when no take runs yet, so that a start still in one of its waits gives up.
  ++_takeGeneration;
  const std::shared_ptr<bool> alive = _alive;
  Capture capture = _detachCapture();
  if (capture.recorder) {
    Task<void> ending = _endCapture(std::move(capture), _services.takeFiles);
    co_await std::move(ending);
    if (!*alive) co_return EnrollmentTake{};
  }

  if (_detector) {
    // _onChunk leaves less than one window behind; this rest must go in before the flush, or the
    // end of the take would be missing.
    if (!_pending.empty()) {
      const std::vector<float> window = VadRuntimeRepo::paddedWindow(_pending);
      _detector->acceptWaveform(window);
    }
    _detector->flush();
    _collectSegments();
  }

  EnrollmentTake take;
  take.samples.reserve(size_t(_speechSamples));
  for (const std::vector<float>& segment : _segments) take.samples.insert(take.samples.end(), segment.begin(), segment.end());
  // At 16 kHz, 40000 samples give 2.5 s.
  take.speechSeconds = seconds(qint64(take.samples.size()));
  _segments.clear();
  _pending.clear();
  qCDebug(lcEnrollmentRecorder).noquote() << QStringLiteral("🗣️  Enrollment take: ") +
                                                 QString::number(take.speechSeconds, 'f', 1) +
                                                 QStringLiteral(" s net speech");
  co_return take;
}

Task<void> EnrollmentRecorder::cancelTake() {
  ++_takeGeneration;
  const std::shared_ptr<bool> alive = _alive;
  Capture capture = _detachCapture();
  if (capture.recorder) {
    Task<void> ending = _endCapture(std::move(capture), _services.takeFiles);
    co_await std::move(ending);
    if (!*alive) co_return;
  }
  _resetTakeState();
}

void EnrollmentRecorder::dispose() {
  ++_takeGeneration;
  *_alive = false;
  // Waiting coroutines hold the old flag and see false; the fresh one lets the recorder be used
  // again after dispose.
  _alive = std::make_shared<bool>(true);
  Capture capture = _detachCapture();
  // The detached task owns the capture and a copy of takeFiles, so it can finish after the
  // recorder is destroyed.
  if (capture.recorder) detach(_endCapture(std::move(capture), _services.takeFiles), "enrollment recorder: dispose");
  _detector.reset();
  _pending.clear();
  _segments.clear();
}

// ---- capture ----

EnrollmentRecorder::Capture EnrollmentRecorder::_detachCapture() {
  // Cancelled first, so that no later chunk reaches _onChunk for a take that is ending.
  _chunkSubscription.cancel();
  // A moved-from optional would still hold a value; the exchange makes takeWavPath give none.
  Capture capture{std::move(_recorder), std::exchange(_takePath, std::nullopt)};
  _recorder.reset();
  return capture;
}

Task<void> EnrollmentRecorder::_endCapture(Capture capture, VoiceProfileRepoLocal takeFiles) {
  std::optional<QString> path = capture.path;
  if (capture.recorder) {
    try {
      const std::optional<QString> stopped = co_await capture.recorder->stop();
      if (stopped) path = stopped;
      co_await capture.recorder->dispose();
    } catch (...) {
      // A failure is only logged, so that the deletion of the file below still runs.
      qCWarning(lcEnrollmentRecorder).noquote() << QStringLiteral("Enrollment take: releasing the capture failed: ") +
                                                       describeError(std::current_exception());
    }
    capture.recorder.reset();
  }
  Task<void> deleting = takeFiles.deleteEnrollmentTakeWavPath(path);
  co_await std::move(deleting);
}

// ---- chunks ----

void EnrollmentRecorder::_onChunk(const QByteArray& chunk) {
  if (!_detector) return;
  for (const float sample : VadRuntimeRepo::floatSamplesFromPcm16(chunk)) {
    _pending.push_back(sample);
    _peak = std::max(_peak, double(std::fabs(sample)));
  }
  constexpr size_t window = VadRuntimeRepo::kWindowSamples;
  size_t offset = 0;
  // Only full windows are handed over: with 2w + 5 samples pending for a window of w, two go in
  // and 5 wait for the next chunk.
  while (_pending.size() - offset >= window) {
    _detector->acceptWaveform(std::span<const float>(_pending.data() + offset, window));
    offset += window;
  }
  _pending.erase(_pending.begin(), _pending.begin() + qsizetype(offset));
  _collectSegments();

  const QDateTime now = AppClock::now();
  // The peak keeps growing until a report is due: with chunks at 0, 100, 200 and 300 ms, a report
  // at 0 is followed by one at 300 whose level covers the last three.
  if (_lastReport.msecsTo(now) < kReportIntervalMs) return;
  _recentLevels.push_back(_peak);
  while (_recentLevels.size() > size_t(EnrollmentTakeProgress::kQuietReports)) _recentLevels.pop_front();
  EnrollmentTakeProgress report;
  report.speechSeconds = seconds(_speechSamples);
  report.level = _peak;
  report.clipping = _peak >= EnrollmentTakeProgress::kClippingLevel;
  // Eight reports at least 250 ms apart take 1.75 s or more; one level of 0.08 or above holds the
  // warning back for eight reports.
  report.tooQuiet = _recentLevels.size() == size_t(EnrollmentTakeProgress::kQuietReports) &&
                    std::all_of(_recentLevels.begin(), _recentLevels.end(),
                                [](double level) { return level < EnrollmentTakeProgress::kQuietLevel; });
  _peak = 0;
  _lastReport = now;
  progress.set(report);
}

void EnrollmentRecorder::_collectSegments() {
  while (!_detector->isEmpty()) {
    VadSegment segment = _detector->front();
    // Counted before the move below empties the samples.
    _speechSamples += qint64(segment.samples.size());
    _segments.push_back(std::move(segment.samples));
    _detector->pop();
  }
}

void EnrollmentRecorder::_resetTakeState() {
  _pending.clear();
  _segments.clear();
  _recentLevels.clear();
  _speechSamples = 0;
  _peak = 0;
  // Set outside the 250 ms spacing, so listeners see the zeros at once.
  progress.set(EnrollmentTakeProgress{});
}
