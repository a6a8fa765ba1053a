/*
 * Drives an enrolment as a chain of coroutines that move `_step` forward: onConsent leads to take,
 * startTake and finishTake repeat until kTakeCount takes are collected, _buildCentroid leads to
 * verify, and _runVerification ends in done or goes back to verify. Two guards span the waits.
 * `_alive` is shared with each waiting coroutine, so it can be read after the controller is gone,
 * and `_takeToken` tells a waiting start that its take was overtaken. A coroutine that resumes
 * must therefore check `alive` before it touches a member.
 */
#include "recording/voice_enrollment_controller.h"

#include <QLoggingCategory>
#include <QTimer>

#include "base/async/stream.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/speaker_math.h"
#include "recording/voice_profile_service.h"

namespace {
Q_LOGGING_CATEGORY(lcVoiceEnrollment, "app.recording")

// Gives back a worker reference taken for a page that is gone; never fails.
Task<void> giveBack(std::function<Task<void>()> release) {
  // The call itself stands inside the try as well, so a release that throws before it returns a
  // task is logged like one that fails while awaited. The function is taken by value and so lives
  // in the coroutine's own frame, independent of the controller.
  try {
    Task<void> releasing = release();
    co_await std::move(releasing);
  } catch (...) {
    qCWarning(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment: releasing the embedder failed: ") +
                                                  describeError(std::current_exception());
  }
}
}  // namespace

// The switch has no default, so the compiler can warn when a new step is not handled here. The
// empty text is reached only by a value outside the enum.
QString enrollmentStepText(EnrollmentStep step) {
  switch (step) {
    case EnrollmentStep::consent: return QStringLiteral("_Step.consent");
    case EnrollmentStep::preparing: return QStringLiteral("_Step.preparing");
    case EnrollmentStep::take: return QStringLiteral("_Step.take");
    case EnrollmentStep::building: return QStringLiteral("_Step.building");
    case EnrollmentStep::verify: return QStringLiteral("_Step.verify");
    case EnrollmentStep::done: return QStringLiteral("_Step.done");
  }
  return {};
}

VoiceEnrollmentController::Services VoiceEnrollmentController::servicesOf(VoiceProfileService& service) {
  // The callables hold a bare pointer, so the service must outlive the controller and any
  // coroutine still waiting on one of them.
  VoiceProfileService* s = &service;
  return Services{
      .isModelDownloaded = [s] { return s->isModelDownloaded(); },
      .downloadModel = [s](ModelDownloadProgress onProgress) { return s->downloadModel(std::move(onProgress)); },
      .acquireEmbedder = [s] { return s->acquireEmbedder(); },
      .releaseEmbedder = [s] { return s->releaseEmbedder(); },
      .computeEmbedding = [s](std::vector<float> samples) { return s->computeEmbedding(std::move(samples)); },
      .activeModel = [s] { return s->activeModel(); },
      .embeddingDim = [s] { return s->embeddingDim(); },
      .buildProfile =
          [s](bool cloudBackup, qint64 dim, std::vector<float> centroid, QString modelId,
              std::vector<std::vector<float>> takeEmbeddings, double threshold, double score) {
            return s->buildProfile(cloudBackup, dim, std::move(centroid), std::move(modelId), std::move(takeEmbeddings),
                                   threshold, score);
          },
      .save = [s](VoiceProfile profile, QByteArray wav) { return s->save(std::move(profile), std::move(wav)); },
  };
}

VoiceEnrollmentController::Services VoiceEnrollmentController::defaultServices() {
  return servicesOf(VoiceProfileService::instance());
}

VoiceEnrollmentController::VoiceEnrollmentController(std::unique_ptr<EnrollmentTakeRecorder> recorder,
                                                     Services services, QObject* parent)
    : QObject(parent),
      _recorder(recorder ? std::move(recorder) : std::make_unique<EnrollmentRecorder>()),
      _services(std::move(services)) {}

// Calling dispose here is harmless after an earlier explicit call, because the cleared `_alive`
// flag makes the second one return at once.
VoiceEnrollmentController::~VoiceEnrollmentController() { dispose(); }

qint64 VoiceEnrollmentController::modelDownloadBytes() const {
  // Gives 0 when the services came without an activeModel callable.
  return _services.activeModel ? _services.activeModel().sizeBytes : 0;
}

double VoiceEnrollmentController::targetSeconds() const {
  return _step == EnrollmentStep::verify ? kVerifyTargetSeconds : kTakeTargetSeconds;
}

void VoiceEnrollmentController::setCloudBackup(bool on) {
  // An unchanged value emits no signal. The choice is read only when the profile is built, after
  // the verification embedding, so a change made up to then still counts.
  if (_cloudBackup == on) return;
  _cloudBackup = on;
  _notify();
}

void VoiceEnrollmentController::_setError(std::optional<EnrollmentError> error) { _error = std::move(error); }

EnrollmentError VoiceEnrollmentController::_errorOf(std::exception_ptr failure) {
  try {
    // The pointer must not be null; the callers pass only an exception they have caught. The
    // specific kinds are caught before AppException, because EnrollmentEmbeddingError derives from
    // it and would otherwise be shown as a plain message.
    std::rethrow_exception(failure);
  } catch (const EnrollmentEmbeddingError&) {
    return EnrollmentError{.kind = EnrollmentError::Kind::embeddingFailed};
  } catch (const DamagedModelError&) {
    return EnrollmentError{.kind = EnrollmentError::Kind::modelDamaged};
  } catch (const AppException& e) {
    return EnrollmentError{.kind = EnrollmentError::Kind::message, .message = e.message()};
  } catch (...) {
    return EnrollmentError{.kind = EnrollmentError::Kind::message, .message = describeError(std::current_exception())};
  }
}

// ---- preparation ----

Task<void> VoiceEnrollmentController::onConsent() {
  // Only the consent step can start a preparation, so a second press during the download does
  // nothing. After a failure the step is consent again and the same button retries.
  if (_step != EnrollmentStep::consent || _preparing) co_return;
  _preparing = true;
  const std::shared_ptr<bool> alive = _alive;
  // A local copy of the callables, since the controller may be destroyed during a wait and the
  // worker reference must still be given back then.
  const Services services = _services;
  _step = EnrollmentStep::preparing;
  _setError(std::nullopt);
  _notify();

  std::exception_ptr failure;
  bool downloadFailed = false;
  try {
    Task<bool> checking = services.isModelDownloaded();
    const bool present = co_await std::move(checking);
    if (!present) {
      // Captures `alive` next to `this`, because a download can still report after the page went;
      // the flag is checked before any member is touched.
      ModelDownloadProgress onProgress = [this, alive](double fraction) {
        if (!*alive) return;
        _downloadProgress = fraction;
        _notify();
      };
      // Set before the call and cleared after the wait, so an exception from either counts as a
      // failed download. One from the model check or from the worker start leaves it false and
      // goes through _errorOf.
      downloadFailed = true;  // until it completes
      Task<void> downloading = services.downloadModel(std::move(onProgress));
      co_await std::move(downloading);
      downloadFailed = false;
    }
    // A retry after a failed recorder init already holds the reference and must not take a second
    // one, as dispose gives back just one.
    if (*alive && !_embedderHeld) {
      Task<void> acquiring = services.acquireEmbedder();
      co_await std::move(acquiring);
      if (!*alive) {
        // The page went while the worker started: its reference goes back at once.
        qCInfo(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment closed during preparation");
        Task<void> releasing = giveBack(services.releaseEmbedder);
        co_await std::move(releasing);
        co_return;
      }
      // Set only once the reference has arrived. While the acquire is pending, dispose sees false
      // and releases nothing, which leaves the release to the branch above.
      _embedderHeld = true;
    }
    if (*alive) {
      Task<void> initialising = _recorder->init();
      co_await std::move(initialising);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  _preparing = false;
  if (failure) {
    qCWarning(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment preparation failed: ") +
                                                  describeError(failure);
    // A failed download is told by its kind, in the user's language; its words stay in the log.
    _setError(downloadFailed ? EnrollmentError{.kind = EnrollmentError::Kind::modelDownload,
                                               .download = modelDownloadFailureOf(failure)}
                             : _errorOf(failure));
    // Back to consent, with the worker reference kept if it was already taken.
    _step = EnrollmentStep::consent;
  } else {
    _step = EnrollmentStep::take;
    _takeIndex = 0;
  }
  _notify();
}

// ---- takes ----

Task<void> VoiceEnrollmentController::startTake() {
  // Takes are recorded only in the take and verify steps, so none can start while embeddings are
  // computed in building.
  if (_recording || (_step != EnrollmentStep::take && _step != EnrollmentStep::verify)) co_return;
  const std::shared_ptr<bool> alive = _alive;
  // Remembers which take this start belongs to. finishTake and redoTake raise the counter, so a
  // start still waiting sees a different number and leaves the state to them.
  const quint64 token = ++_takeToken;
  _recording = true;
  _setError(std::nullopt);
  _notify();

  std::exception_ptr failure;
  try {
    Task<void> starting = _recorder->startTake();
    co_await std::move(starting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive || token != _takeToken || !_recording) co_return;  // gone, redone or finished meanwhile
  if (failure) {
    qCWarning(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment take did not start: ") +
                                                  describeError(failure);
    _recording = false;
    _setError(_errorOf(failure));
    _notify();
    co_return;
  }
  // Listens only after the recorder has started, so a take that failed to start never has a
  // watcher.
  _watcher = _recorder->progress.listen([this](const EnrollmentTakeProgress& report) { _takeWatcher(report); });
}

void VoiceEnrollmentController::_takeWatcher(const EnrollmentTakeProgress& report) {
  // The target is looked up per report and follows the step: with 11.9 s of speech a normal take
  // goes on, with 12 s it ends, and a verification take ends from 5 s.
  if (report.speechSeconds < targetSeconds()) return;
  // Cancelled at once, so that later reports do not queue a second finish.
  _watcher.cancel();
  // Reports arrive inside the capture's chunk delivery: the take is collected on a later turn, so
  // the capture is never stopped and released from within its own callback.
  QTimer::singleShot(0, this, [this] { detach(finishTake(), "voice enrollment: take reached its target"); });
}

Task<void> VoiceEnrollmentController::finishTake() {
  if (!_recording) co_return;
  const std::shared_ptr<bool> alive = _alive;
  _watcher.cancel();
  // Cleared before the wait, so a second request during stopTake returns at the first line.
  // Raising the token also overtakes a startTake that has not resumed yet.
  _recording = false;
  ++_takeToken;
  _notify();

  Task<EnrollmentTake> stopping = _recorder->stopTake();
  EnrollmentTake take = co_await std::move(stopping);
  if (!*alive) co_return;

  const bool verifying = _step == EnrollmentStep::verify;
  const double minimum = verifying ? kVerifyMinimumSeconds : kTakeMinimumSeconds;
  // The minimum is lower than the target because Done may end a take early: 7 s passes for a
  // normal take, 5.9 s is refused. A refused take is not stored and the step and index stay, so
  // the same prompt can be recorded again.
  if (take.speechSeconds < minimum) {
    _setError(EnrollmentError{.kind = EnrollmentError::Kind::tooLittleSpeech});
    _notify();
    co_return;
  }
  if (verifying) {
    Task<void> verification = _runVerification(std::move(take));
    co_await std::move(verification);
    co_return;
  }
  if (_step != EnrollmentStep::take) co_return;
  _takes.push_back(std::move(take));
  // The index counts from 0 and equals the number of takes kept: after the third take it is 3, the
  // fourth prompt. The fourth take fills the set and starts the build instead.
  if (int(_takes.size()) < kTakeCount) {
    _takeIndex = int(_takes.size());
    _notify();
    co_return;
  }
  Task<void> building = _buildCentroid();
  co_await std::move(building);
}

Task<void> VoiceEnrollmentController::_buildCentroid() {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  _step = EnrollmentStep::building;
  _notify();

  std::exception_ptr failure;
  std::vector<std::vector<float>> embeddings;
  std::optional<std::vector<float>> centroid;
  try {
    for (const EnrollmentTake& take : _takes) {
      // The samples are copied, not moved, since _runVerification later joins them into the WAV
      // audio.
      Task<std::optional<std::vector<float>>> computing = services.computeEmbedding(take.samples);
      const std::optional<std::vector<float>> embedding = co_await std::move(computing);
      // Must come before the loop advances, because `_takes` belongs to a controller that may no
      // longer exist.
      if (!*alive) co_return;
      if (!embedding || embedding->empty()) throw EnrollmentEmbeddingError();
      // Scaled to unit length, so that a take weighs in the centroid by its direction and not by
      // the size of its vector.
      embeddings.push_back(SpeakerMath::l2Normalize(*embedding));
    }
    centroid = SpeakerMath::meanNormalized(embeddings);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) {
    qCWarning(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment embeddings failed: ") +
                                                  describeError(failure);
    _setError(_errorOf(failure));
    _step = EnrollmentStep::take;
    // Only the last take is dropped: three remain and the index is 3, so the fourth prompt is
    // shown again. The next accepted take makes the set full and all the embeddings are computed
    // anew.
    if (!_takes.empty()) _takes.pop_back();
    _takeIndex = kTakeCount - 1;
    _notify();
    co_return;
  }
  // The results are built in locals and stored only when every take succeeded, so the verify step
  // always finds a complete centroid.
  _takeEmbeddings = std::move(embeddings);
  _centroid = std::move(centroid);
  _step = EnrollmentStep::verify;
  _notify();
}

Task<void> VoiceEnrollmentController::_runVerification(EnrollmentTake take) {
  const std::shared_ptr<bool> alive = _alive;
  const Services services = _services;
  // Leaves verify during the wait, which makes startTake refuse a new take until the result is
  // known.
  _step = EnrollmentStep::building;
  _notify();

  std::exception_ptr failure;
  try {
    Task<std::optional<std::vector<float>>> computing = services.computeEmbedding(std::move(take.samples));
    const std::optional<std::vector<float>> embedding = co_await std::move(computing);
    if (!*alive) co_return;
    if (!embedding || embedding->empty()) throw EnrollmentEmbeddingError();
    const double score = SpeakerMath::cosine(SpeakerMath::l2Normalize(*embedding), *_centroid);
    // A score of 0.39 is refused and 0.40 passes. After a refusal the takes and the centroid stay,
    // and only the verification is repeated.
    if (score < kWeakMatchBelow) {
      qCInfo(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment verification too weak: ") +
                                                 QString::number(score, 'f', 2);
      _setError(EnrollmentError{.kind = EnrollmentError::Kind::weakMatch, .score = score});
      _step = EnrollmentStep::verify;
      _notify();
      co_return;
    }
    // The threshold is derived from how the takes score among themselves together with the
    // verification score just reached.
    std::vector<double> scores = SpeakerMath::pairwiseScores(_takeEmbeddings);
    scores.push_back(score);
    const double threshold = SpeakerMath::suggestedThreshold(scores);
    // The centroid and take embeddings are passed as copies. If the save fails, the members are
    // still whole and another verification take can try again.
    VoiceProfile profile = services.buildProfile(_cloudBackup, services.embeddingDim(), *_centroid,
                                                 services.activeModel().id, _takeEmbeddings, threshold, score);
    // The enrolment audio is the speech of the four takes; the verification take is not part of it.
    std::vector<float> joined;
    for (const EnrollmentTake& t : _takes) joined.insert(joined.end(), t.samples.begin(), t.samples.end());
    QByteArray wav = PcmAudioFormatRepo::float32ToPcm16Wav(joined);
    Task<void> saving = services.save(std::move(profile), std::move(wav));
    co_await std::move(saving);
    if (!*alive) co_return;
    // Score, threshold and the done step are set only after the save returned, so done means the
    // profile was stored.
    _verifyScore = score;
    _suggestedThreshold = threshold;
    _step = EnrollmentStep::done;
    qCInfo(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment saved: match ") +
                                               QString::number(score, 'f', 2) + QStringLiteral(", threshold ") +
                                               QString::number(threshold, 'f', 2);
    _notify();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !*alive) co_return;
  qCWarning(lcVoiceEnrollment).noquote() << QStringLiteral("🗣️  Enrollment verification failed: ") +
                                                describeError(failure);
  _setError(_errorOf(failure));
  _step = EnrollmentStep::verify;
  _notify();
}

Task<void> VoiceEnrollmentController::redoTake() {
  _watcher.cancel();
  // With no take running, this only clears the error; takes already collected stay.
  if (!_recording) {
    _setError(std::nullopt);
    _notify();
    co_return;
  }
  const std::shared_ptr<bool> alive = _alive;
  ++_takeToken;
  Task<void> cancelling = _recorder->cancelTake();
  co_await std::move(cancelling);
  if (!*alive) co_return;
  // Cleared only after the cancel has finished. Until then startTake refuses, so no new recording
  // begins while the old one is being thrown away.
  _recording = false;
  _notify();
}

void VoiceEnrollmentController::dispose() {
  if (!*_alive) return;
  *_alive = false;
  _watcher.cancel();
  _recorder->dispose();
  // The exchange clears the flag as it reads it, so the reference is given back once. giveBack
  // owns a copy of the callable and may finish after the controller is gone.
  if (std::exchange(_embedderHeld, false) && _services.releaseEmbedder)
    detach(giveBack(_services.releaseEmbedder), "voice enrollment: release the embedder");
}
