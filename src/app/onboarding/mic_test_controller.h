// The microphone test of the setup guide: three short takes, close to the microphone, at working
// distance and across the room, each rated from its loudest sample.
//
// A take records for 4 s (or until `stopTake`) into a scratch WAV file inside a folder of its own in
// the temporary folder, readable by the user only; the file and its folder are deleted when the
// take ends, fails to start, or the controller is disposed in the middle of it. While a take runs,
// `level` follows the peak of the latest chunk and `liveChunks` passes the raw PCM on to the
// waveform.
//
// Everything runs on the UI thread. Only one take can be starting or running at a time; the timer
// and an early stop both end a take through `stopTake`, and the second of them does nothing.
// Nothing changes after `dispose`, also when a start was still under way.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "base/async/task.h"
#include "recording/pcm_recorder.h"

class QTemporaryDir;

// The distances of the takes, in the order they are shown.
enum class MicTestPhase { close, normal, far };
inline constexpr std::array<MicTestPhase, 3> kMicTestPhases{MicTestPhase::close, MicTestPhase::normal,
                                                            MicTestPhase::far};

enum class MicTestVerdict { good, tooQuiet, clipping, noSignal };

// The result of one take.
struct MicTestPhaseResult {
  static constexpr double kSignalFrom = 0.02;    // samples below it are silence
  static constexpr double kGoodFrom = 0.08;      // a quieter peak is too quiet
  static constexpr double kClippingFrom = 0.99;  // a peak from here on clips

  double peak = 0;  // the largest absolute sample of the take, 0–1
  double rms = 0;   // over the samples of at least kSignalFrom; 0 when there were none

  // From the peak alone.
  MicTestVerdict verdict() const;
  bool operator==(const MicTestPhaseResult&) const = default;
};

class MicTestController : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kTakeLength{4000};

  struct Services {
    std::function<std::unique_ptr<PcmRecorder>()> recorders;  // a new recorder for every take
    std::function<Task<QString>()> temporaryFolder;
    PeriodicTimerFactory timers;
  };
  // The host's microphone, AppDirs::temporary and the event loop's timers.
  static Services defaultServices();

  explicit MicTestController(Services services = defaultServices(), QObject* parent = nullptr);
  ~MicTestController() override;

  // Starts a take for `phase`; does nothing while a take is starting or running.
  Task<void> startTake(MicTestPhase phase);
  // Ends the running take and stores its result; does nothing when no take runs.
  Task<void> stopTake();
  // Forgets the phase's result.
  void resetPhase(MicTestPhase phase);
  // Ends a running take (its recorder is stopped and its file deleted in the background), closes
  // `liveChunks` and stops notifying.
  void dispose();

  std::optional<MicTestPhaseResult> resultFor(MicTestPhase phase) const;
  // In the order they were stored.
  const std::vector<std::pair<MicTestPhase, MicTestPhaseResult>>& results() const { return _results; }
  bool allPhasesDone() const { return _results.size() == kMicTestPhases.size(); }
  // Every phase has a result rated good.
  bool allPhasesGood() const;

  std::optional<MicTestPhase> activePhase() const { return _active; }
  bool isStarting() const { return _starting; }
  bool microphoneUnavailable() const { return _unavailable; }
  // The peak of the latest chunk while a take runs; 0 otherwise.
  double level() const { return _level; }
  // The scratch file of the running take.
  std::optional<QString> scratchPath() const { return _capture.path; }
  Stream<QByteArray> liveChunks() const { return _live.stream(); }

 Q_SIGNALS:
  void changed();

 private:
  // What one take holds; handed over whole to be released.
  struct Capture {
    std::unique_ptr<PcmRecorder> recorder;
    Subscription chunks;
    std::shared_ptr<QTemporaryDir> folder;
    std::optional<QString> path;
  };
  void onChunk(const QByteArray& chunk);
  void notify();
  Capture detachCapture();
  // Stops and releases the recorder, then deletes the scratch file and its folder; never fails.
  static Task<void> release(Capture capture);

  Services _services;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::vector<std::pair<MicTestPhase, MicTestPhaseResult>> _results;
  std::optional<MicTestPhase> _active;
  bool _starting = false;
  bool _unavailable = false;
  bool _disposed = false;
  double _level = 0;
  double _peak = 0;
  double _sumSquares = 0;
  qint64 _counted = 0;
  Capture _capture;
  std::unique_ptr<PeriodicTimer> _timer;
  StreamController<QByteArray> _live;
};
