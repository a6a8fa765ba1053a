/*
 * Runs one recording at a time and reduces its samples to a peak and an RMS, from which the
 * verdict is read. startTake gathers recorder, folder, path and subscription in a local Capture
 * and moves it to _capture once recording runs. onChunk adds up the figures, stopTake stores them,
 * and the Capture goes to release; dispose goes the same way but stores no result. The controller
 * may be gone after a wait, so the coroutines keep a copy of the _alive pointer and look at it
 * before they touch a member again.
 */
#include "onboarding/mic_test_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "base/audio/pcm.h"
#include "base/errors/app_exception.h"
#include "base/files/app_dirs.h"
#include "base/time/app_clock.h"
#include "onboarding/onboarding_log.h"

// The order of the tests matters: a peak of 0.01 is also below kGoodFrom, so silence has to be
// asked for first. A peak of 0.05 gives tooQuiet, 0.5 good, and 0.99 already clipping.
MicTestVerdict MicTestPhaseResult::verdict() const {
  if (peak < kSignalFrom) return MicTestVerdict::noSignal;
  if (peak >= kClippingFrom) return MicTestVerdict::clipping;
  if (peak < kGoodFrom) return MicTestVerdict::tooQuiet;
  return MicTestVerdict::good;
}

MicTestController::Services MicTestController::defaultServices() {
  return Services{
      .recorders = [] { return std::make_unique<PcmRecorder>(); },
      .temporaryFolder = [] { return AppDirs::temporary(); },
      .timers = qtPeriodicTimers(),
  };
}

MicTestController::MicTestController(Services services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {}

MicTestController::~MicTestController() { dispose(); }

std::optional<MicTestPhaseResult> MicTestController::resultFor(MicTestPhase phase) const {
  for (const auto& [p, result] : _results)
    if (p == phase) return result;
  return std::nullopt;
}

bool MicTestController::allPhasesGood() const {
  return std::all_of(kMicTestPhases.begin(), kMicTestPhases.end(), [this](MicTestPhase phase) {
    const std::optional<MicTestPhaseResult> result = resultFor(phase);
    return result && result->verdict() == MicTestVerdict::good;
  });
}

void MicTestController::notify() {
  if (!_disposed) Q_EMIT changed();
}

Task<void> MicTestController::startTake(MicTestPhase phase) {
  if (_disposed || _active || _starting) co_return;
  _starting = true;
  _unavailable = false;
  notify();

  const std::shared_ptr<bool> alive = _alive;
  Capture capture;
  bool failed = false;
  try {
    capture.recorder = _services.recorders();
    Task<bool> asking = capture.recorder->hasPermission();
    const bool permitted = co_await std::move(asking);
    if (!*alive) {
      detach(release(std::move(capture)), "mic test: start overtaken by dispose");
      co_return;
    }
    if (!permitted) {
      _unavailable = true;
      _starting = false;
      notify();
      Task<void> releasing = release(std::move(capture));
      co_await std::move(releasing);
      co_return;
    }

    Task<QString> locating = _services.temporaryFolder();
    const QString temporary = co_await std::move(locating);
    if (!*alive) {
      detach(release(std::move(capture)), "mic test: start overtaken by dispose");
      co_return;
    }
    // A folder of our own (created for the user only), so that nobody else can see the take or
    // put a file in its place.
    auto folder = std::make_shared<QTemporaryDir>(QDir(temporary).filePath(QStringLiteral("mic-test-XXXXXX")));
    if (!folder->isValid()) throw AppException(QStringLiteral("No scratch folder: ") + folder->errorString());
    capture.folder = folder;
    capture.path = QDir(folder->path())
                       .filePath(QStringLiteral("mic-test-%1.wav").arg(AppClock::now().toMSecsSinceEpoch()));

    // Zeroed before the subscription below, which in turn comes before the start of the recorder:
    // chunks may arrive while start is still being awaited, and they count.
    _level = 0;
    _peak = 0;
    _sumSquares = 0;
    _counted = 0;
    capture.chunks = capture.recorder->pcmStream().listen(
        [this, alive](const QByteArray& chunk) {
          if (*alive) onChunk(chunk);
        },
        [](std::exception_ptr error) {
          qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [micTest] audio stream error: ") +
                                                   describeError(error);
        });
    Task<void> recording = capture.recorder->start(*capture.path);
    co_await std::move(recording);
    if (!*alive) {
      detach(release(std::move(capture)), "mic test: start overtaken by dispose");
      co_return;
    }
    // From here on stopTake and dispose find the capture in the member; before this point only the
    // local variable holds it, and the checks of `alive` above release it.
    _capture = std::move(capture);
    _active = phase;
    _timer = _services.timers(kTakeLength, [this] { detach(stopTake(), "mic test: end of take"); });
  } catch (...) {
    qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [micTest] start failed: ") +
                                             describeError(std::current_exception());
    failed = true;
  }
  // C++ allows no co_await inside a catch handler, so the handler only sets the flag and the
  // release is awaited here.
  if (failed) {
    if (!*alive) {
      detach(release(std::move(capture)), "mic test: failed start after dispose");
      co_return;
    }
    _unavailable = true;
    Task<void> releasing = release(std::move(capture));
    co_await std::move(releasing);
    if (!*alive) co_return;
  }
  _starting = false;
  notify();
}

void MicTestController::onChunk(const QByteArray& chunk) {
  double chunkPeak = 0;
  // Samples of 0.5, 0.01 and -0.3 give a chunk peak of 0.5; 0.01 is left out of the RMS, so
  // _sumSquares grows by 0.25 + 0.09 = 0.34 and _counted by 2, which alone would make an RMS of
  // about 0.41.
  for (const float sample : pcm::pcm16ToFloat32(chunk)) {
    const double magnitude = std::fabs(double(sample));
    chunkPeak = std::max(chunkPeak, magnitude);
    if (magnitude >= MicTestPhaseResult::kSignalFrom) {
      _sumSquares += magnitude * magnitude;
      ++_counted;
    }
  }
  _peak = std::max(_peak, chunkPeak);
  _level = chunkPeak;
  if (!_live.isClosed()) _live.add(chunk);
  notify();
}

Task<void> MicTestController::stopTake() {
  if (!_active || !_capture.recorder) co_return;
  const MicTestPhase phase = *_active;
  // Cleared before the wait below, so that a second call returns at the top and cannot store the
  // take again.
  _active.reset();
  _timer.reset();
  const MicTestPhaseResult result{_peak, _counted > 0 ? std::sqrt(_sumSquares / double(_counted)) : 0.0};
  auto stored = std::find_if(_results.begin(), _results.end(), [phase](const auto& entry) { return entry.first == phase; });
  // Replaced in place, since allPhasesDone compares the number of entries with the number of
  // phases and needs one entry per phase at most.
  if (stored != _results.end()) stored->second = result;
  else _results.emplace_back(phase, result);

  const std::shared_ptr<bool> alive = _alive;
  Task<void> releasing = release(detachCapture());
  co_await std::move(releasing);
  if (*alive) notify();
}

void MicTestController::resetPhase(MicTestPhase phase) {
  const auto removed = std::erase_if(_results, [phase](const auto& entry) { return entry.first == phase; });
  if (removed > 0) notify();
}

void MicTestController::dispose() {
  if (_disposed) return;
  _disposed = true;
  *_alive = false;
  _timer.reset();
  _active.reset();
  Capture capture = detachCapture();
  if (capture.recorder || capture.folder) detach(release(std::move(capture)), "mic test: dispose");
  _live.close();
}

MicTestController::Capture MicTestController::detachCapture() {
  Capture capture = std::move(_capture);
  // A moved-from std::optional still holds a value, so without this scratchPath would go on
  // returning a path after the take.
  _capture = Capture{};
  capture.chunks.cancel();
  _level = 0;
  return capture;
}

// Touches no member and owns the capture by value, so it can outlive the controller. Stopping and
// disposing have a try block each: when the first fails, the second is still attempted and the
// file is still removed.
Task<void> MicTestController::release(Capture capture) {
  capture.chunks.cancel();
  if (capture.recorder) {
    // A recorder that cannot stop or let go has nothing more to give; the file goes all the same.
    try {
      Task<std::optional<QString>> stopping = capture.recorder->stop();
      co_await std::move(stopping);
    } catch (...) {
      qCDebug(lcOnboarding).noquote() << QStringLiteral("[micTest] stop failed: ") +
                                             describeError(std::current_exception());
    }
    try {
      Task<void> disposing = capture.recorder->dispose();
      co_await std::move(disposing);
    } catch (...) {
      qCDebug(lcOnboarding).noquote() << QStringLiteral("[micTest] release failed: ") +
                                             describeError(std::current_exception());
    }
    capture.recorder.reset();
  }
  if (capture.path && QFileInfo::exists(*capture.path) && !QFile::remove(*capture.path))
    qCDebug(lcOnboarding) << "[micTest] scratch file not deleted";
  capture.folder.reset();  // removes the folder and whatever is left in it
}
