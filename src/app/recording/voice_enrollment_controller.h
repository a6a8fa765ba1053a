// The logic of the voice enrolment page: consent, the speaker model on the device, four takes
// (three read-aloud sentences and one of free speech), their embeddings and centroid, one
// verification take, and the save of the new profile with the takes' speech as WAV audio.
//
// Nothing of the profile is stored before the verification passed: a page closed earlier, or a
// failure at any step, leaves any existing profile as it was. The takes live in memory only; the
// recorder deletes each take file as soon as the take ends (also when the page goes).
//
// The page holds at most one reference on the shared speaker-embedding worker and gives it back
// exactly once: at `dispose`, or, when a preparation finishes after the page went, as soon as
// that reference arrives.
//
// Everything runs on the UI thread; every change after a wait is made only while the controller
// has not been disposed. The views render `changed()`.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/async/subscription.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "recording/enrollment_recorder.h"
#include "recording/model_download_failure.h"
#include "recording/model_download_repo.h"
#include "recording/speaker_models.h"
#include "recording/voice_profile.h"

class VoiceProfileService;

enum class EnrollmentStep { consent, preparing, take, building, verify, done };

// "_Step." followed by the step's name ("_Step.consent", …).
QString enrollmentStepText(EnrollmentStep step);

// What the error box shows. The fixed texts are chosen by the view in its language; a failure
// brings its own message.
struct EnrollmentError {
  enum class Kind { message, tooLittleSpeech, embeddingFailed, weakMatch, modelDamaged, modelDownload };
  Kind kind = Kind::message;
  QString message;   // kind message
  double score = 0;  // kind weakMatch
  ModelDownloadFailure download = ModelDownloadFailure::other;  // kind modelDownload

  bool operator==(const EnrollmentError&) const = default;
};

// The embedding of a take could not be made.
class EnrollmentEmbeddingError : public AppException {
 public:
  EnrollmentEmbeddingError() : AppException(QStringLiteral("Could not create the voice profile — please try again.")) {}
};

class VoiceEnrollmentController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTakeCount = 4;
  static constexpr double kTakeTargetSeconds = 12;
  static constexpr double kVerifyTargetSeconds = 5;
  static constexpr double kTakeMinimumSeconds = 6;
  static constexpr double kVerifyMinimumSeconds = 2;
  static constexpr double kWeakMatchBelow = 0.4;
  static constexpr double kVerifiedFrom = 0.55;

  // What the flow uses of the voice-profile service.
  struct Services {
    std::function<Task<bool>()> isModelDownloaded;
    std::function<Task<void>(ModelDownloadProgress)> downloadModel;
    std::function<Task<void>()> acquireEmbedder;
    std::function<Task<void>()> releaseEmbedder;
    std::function<Task<std::optional<std::vector<float>>>(std::vector<float>)> computeEmbedding;
    std::function<SpeakerEmbeddingModel()> activeModel;
    std::function<qint64()> embeddingDim;
    std::function<VoiceProfile(bool cloudBackup, qint64 dim, std::vector<float> centroid, QString modelId,
                               std::vector<std::vector<float>> takeEmbeddings, double suggestedThreshold,
                               double verifyScore)>
        buildProfile;
    std::function<Task<void>(VoiceProfile, QByteArray)> save;
  };
  // The operations of `service` (by default the process-wide one).
  static Services servicesOf(VoiceProfileService& service);
  static Services defaultServices();

  explicit VoiceEnrollmentController(std::unique_ptr<EnrollmentTakeRecorder> recorder = {},
                                     Services services = defaultServices(), QObject* parent = nullptr);
  ~VoiceEnrollmentController() override;

  // ---- state ----
  EnrollmentStep step() const { return _step; }
  bool cloudBackup() const { return _cloudBackup; }
  double downloadProgress() const { return _downloadProgress; }
  int takeIndex() const { return _takeIndex; }
  bool isRecording() const { return _recording; }
  const std::optional<EnrollmentError>& error() const { return _error; }
  const std::vector<EnrollmentTake>& takes() const { return _takes; }
  const std::vector<std::vector<float>>& takeEmbeddings() const { return _takeEmbeddings; }
  const std::optional<std::vector<float>>& centroid() const { return _centroid; }
  std::optional<double> verifyScore() const { return _verifyScore; }
  std::optional<double> suggestedThreshold() const { return _suggestedThreshold; }
  bool holdsEmbedder() const { return _embedderHeld; }
  // The download size of the active speaker model.
  qint64 modelDownloadBytes() const;
  // Net speech that ends the current take by itself: 5 s when verifying, else 12 s.
  double targetSeconds() const;
  EnrollmentTakeRecorder& recorder() { return *_recorder; }
  bool isDisposed() const { return !*_alive; }

  // ---- actions ----
  void setCloudBackup(bool on);
  // The consent button: the model, the worker reference and the detector, then the first take.
  Task<void> onConsent();
  // Record.
  Task<void> startTake();
  // Done, or the watcher once the target is reached. Only the first request of a take counts.
  Task<void> finishTake();
  // Redo: throws the running take away; the prompt stays.
  Task<void> redoTake();

  // The page goes: the running take is abandoned (its file deleted), the microphone and detector
  // released and the worker reference given back. Later results of waits change nothing.
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  Task<void> _runVerification(EnrollmentTake take);
  Task<void> _buildCentroid();
  void _takeWatcher(const EnrollmentTakeProgress& report);
  void _setError(std::optional<EnrollmentError> error);
  static EnrollmentError _errorOf(std::exception_ptr failure);
  void _notify() { Q_EMIT changed(); }

  std::unique_ptr<EnrollmentTakeRecorder> _recorder;
  Services _services;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  EnrollmentStep _step = EnrollmentStep::consent;
  bool _cloudBackup = false;
  double _downloadProgress = 0;
  int _takeIndex = 0;
  bool _recording = false;
  std::optional<EnrollmentError> _error;
  std::vector<EnrollmentTake> _takes;
  std::vector<std::vector<float>> _takeEmbeddings;
  std::optional<std::vector<float>> _centroid;
  std::optional<double> _verifyScore;
  std::optional<double> _suggestedThreshold;
  bool _embedderHeld = false;
  bool _preparing = false;
  // Bumped by every Record and Redo: a start that finds it changed was overtaken.
  quint64 _takeToken = 0;
  Subscription _watcher;
};
