// Records the takes of a voice enrolment, one at a time. The microphone is captured by a
// PcmRecorder into a temporary take file ("<temp>/enroll_take_<ms>.wav"); the voice-activity
// detector keeps only the speech of the take, which is handed back in memory. The take file is
// biometric data: it is deleted when the take is collected or thrown away, and also when the
// recorder is disposed in the middle of a take.
//
// Four times a second (at most) `progress` reports the net speech so far and the input level,
// so that the enrolment can end a take once enough speech was captured and warn about clipping
// or a weak signal. Speech counts only once the detector hands over a finished segment, so the
// figure rises in whole segments.
//
// Everything runs on the UI thread; only the creation of the detector (it loads the model) runs
// on a worker. No line of the log holds audio.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "platform/speech/voice_activity_detector.h"
#include "recording/pcm_recorder.h"
#include "recording/vad_model_repo.h"
#include "recording/voice_profile_repo_local.h"

// The speech of one take: its segments joined in the order detected (16 kHz mono floats).
struct EnrollmentTake {
  std::vector<float> samples;
  double speechSeconds = 0;
};

// One progress report of the running take.
struct EnrollmentTakeProgress {
  static constexpr double kClippingLevel = 0.99;
  static constexpr double kQuietLevel = 0.08;
  static constexpr int kQuietReports = 8;

  double speechSeconds = 0;  // net speech so far
  double level = 0;          // highest absolute sample since the previous report, 0–1
  bool clipping = false;     // level ≥ 0.99
  bool tooQuiet = false;     // the last eight levels all below 0.08 (false before eight reports)

  bool operator==(const EnrollmentTakeProgress&) const = default;
};

// What the enrolment page needs of a take recorder; EnrollmentRecorder is the product's.
class EnrollmentTakeRecorder {
 public:
  virtual ~EnrollmentTakeRecorder() = default;

  // Creates the detector on the first call (later calls do nothing); fails when it cannot be made.
  virtual Task<void> init() = 0;
  // Starts a new take from the initial report. Fails (nothing is kept) when the capture cannot
  // start, e.g. "Microphone permission denied".
  virtual Task<void> startTake() = 0;
  // Ends the running take and gives its speech; an empty take when none runs.
  virtual Task<EnrollmentTake> stopTake() = 0;
  // Ends the running take and throws it away.
  virtual Task<void> cancelTake() = 0;
  // Releases the capture and the detector; returns at once.
  virtual void dispose() = 0;

  // Starts at (0, 0, false, false) and again at every take.
  ValueNotifier<EnrollmentTakeProgress> progress;
};

class EnrollmentRecorder final : public EnrollmentTakeRecorder {
 public:
  // Makes the detector; runs on a worker thread.
  using DetectorFactory =
      std::function<std::unique_ptr<VoiceActivityDetector>(const VadSettings& settings, const QString& modelPath)>;

  struct Services {
    PcmRecorder::MicrophoneFactory microphone;  // empty: the host's recorder plugin
    VadModelRepo vadModels;
    DetectorFactory detectors;
    VoiceProfileRepoLocal takeFiles;  // the path of each take file and its deletion
  };
  // The shipped Silero model in the speech library, the host's microphone, the temporary folder.
  static Services defaultServices();

  static constexpr int kReportIntervalMs = 250;

  explicit EnrollmentRecorder(Services services = defaultServices());
  ~EnrollmentRecorder() override;
  EnrollmentRecorder(const EnrollmentRecorder&) = delete;
  EnrollmentRecorder& operator=(const EnrollmentRecorder&) = delete;

  Task<void> init() override;
  Task<void> startTake() override;
  Task<EnrollmentTake> stopTake() override;
  Task<void> cancelTake() override;
  void dispose() override;

  bool isRecording() const { return bool(_recorder); }
  bool hasDetector() const { return bool(_detector); }
  // The file of the running take; none between takes.
  std::optional<QString> takeWavPath() const { return _takePath; }

 private:
  void _onChunk(const QByteArray& chunk);
  void _collectSegments();
  void _resetTakeState();
  // Detaches the running capture: the subscription ends and the recorder and its file path are
  // handed to the caller (none when no take runs).
  struct Capture {
    std::unique_ptr<PcmRecorder> recorder;
    std::optional<QString> path;
  };
  Capture _detachCapture();
  // Stops and releases a detached capture and deletes its file; never fails.
  static Task<void> _endCapture(Capture capture, VoiceProfileRepoLocal takeFiles);

  Services _services;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<VoiceActivityDetector> _detector;
  std::unique_ptr<PcmRecorder> _recorder;
  std::optional<QString> _takePath;
  Subscription _chunkSubscription;
  // Bumped by every start, stop, cancel and dispose: a start that finds it changed after a wait
  // was overtaken and gives its capture back.
  quint64 _takeGeneration = 0;

  std::vector<float> _pending;
  std::vector<std::vector<float>> _segments;
  qint64 _speechSamples = 0;
  double _peak = 0;
  QDateTime _lastReport = QDateTime::fromMSecsSinceEpoch(0);
  std::deque<double> _recentLevels;
};
