// Scripted collaborators of the voice enrolment: a take recorder whose takes the test decides,
// and the voice-profile operations with counters, gates and scripted embeddings.
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "base/errors/app_exception.h"
#include "recording/precondition_error.h"
#include "recording/voice_enrollment_controller.h"

namespace enrollment_fakes {

// Holds the calls that await it until the test opens it.
class Gate {
 public:
  // The promise is started at once and left unfinished, which is what keeps a coroutine awaiting
  // its future suspended.
  Gate() { _promise->start(); }
  void open() {
    // Opening an already open gate does nothing. Calls that reach the gate later find the future
    // finished and go straight on.
    if (!_promise->future().isFinished()) _promise->finish();
  }
  QFuture<void> future() const { return _promise->future(); }

 private:
  // Shared, since QPromise can only be moved: copies of a gate stand for the same gate, and
  // opening one opens them all.
  std::shared_ptr<QPromise<void>> _promise = std::make_shared<QPromise<void>>();
};

// Samples of one take: `seconds` of speech, every sample `marker`.
inline EnrollmentTake take(double seconds, float marker = 0.1f) {
  EnrollmentTake t;
  // At 16000 samples a second, 1.5 s gives 24000 samples. The duration is then worked out from the
  // rounded count, so the two agree. The marker is what services() later uses to look up the
  // embedding.
  t.samples.assign(size_t(std::llround(seconds * 16000)), marker);
  t.speechSeconds = double(t.samples.size()) / 16000.0;
  return t;
}

// Shared between the test and the recorder, so the test can script and read it after handing the
// recorder over. The counters go up on entry, before a gate or a failure takes effect.
struct RecorderLog {
  int inits = 0, starts = 0, stops = 0, cancels = 0, disposes = 0;
  std::optional<QString> initFailure;
  std::optional<QString> startFailure;
  std::optional<Gate> stopGate;
  std::optional<Gate> startGate;
  // What the next stopTake gives (the front first); a take of 0 s when empty.
  std::vector<EnrollmentTake> nextTakes;
  bool running = false;
};

class ScriptedRecorder final : public EnrollmentTakeRecorder {
 public:
  explicit ScriptedRecorder(std::shared_ptr<RecorderLog> log) : _log(std::move(log)) {}
  Task<void> init() override {
    ++_log->inits;
    if (_log->initFailure) throw AppException(*_log->initFailure);
    co_return;
  }
  Task<void> startTake() override {
    ++_log->starts;
    // The gate comes before the failure check, so a test can hold the start, set startFailure and
    // then open the gate. Only a start that passes both sets running and resets the progress.
    if (_log->startGate) {
      QFuture<void> opened = _log->startGate->future();
      co_await opened;
    }
    if (_log->startFailure) throw PreconditionError(*_log->startFailure);
    _log->running = true;
    progress.set(EnrollmentTakeProgress{});
  }
  Task<EnrollmentTake> stopTake() override {
    ++_log->stops;
    // Cleared before the gate, so the recorder already counts as stopped while the take is still
    // being awaited.
    _log->running = false;
    if (_log->stopGate) {
      QFuture<void> opened = _log->stopGate->future();
      co_await opened;
    }
    EnrollmentTake t;
    // The queue is read after the gate, so takes may be added while the stop is held. Each stop
    // uses up one take; with none left the default take has no samples.
    if (!_log->nextTakes.empty()) {
      t = std::move(_log->nextTakes.front());
      _log->nextTakes.erase(_log->nextTakes.begin());
    }
    co_return t;
  }
  Task<void> cancelTake() override {
    ++_log->cancels;
    _log->running = false;
    // Cancelling resets the reported speech to zero and leaves nextTakes alone, so a queued take
    // goes to the next stop.
    progress.set(EnrollmentTakeProgress{});
    co_return;
  }
  void dispose() override {
    ++_log->disposes;
    _log->running = false;
  }
  // A report of `seconds` of net speech.
  void speak(double seconds) { progress.set(EnrollmentTakeProgress{.speechSeconds = seconds, .level = 0.3}); }

 private:
  std::shared_ptr<RecorderLog> _log;
};

// The voice-profile operations the page uses, scripted.
struct ProfileLog {
  // Set by a successful download, so a test that starts with false sees the model as present
  // afterwards.
  bool modelPresent = true;
  int downloads = 0, acquires = 0, releases = 0, embeddings = 0;
  std::optional<QString> downloadFailure;
  std::optional<Gate> acquireGate;
  std::optional<QString> saveFailure;
  std::optional<Gate> saveGate;
  // Embedding by the first sample of the request; none when the marker is missing.
  std::map<float, std::vector<float>> embeddingsByMarker;
  // Holds only saves that went through; one that fails or is still held at saveGate leaves no
  // entry.
  std::vector<std::pair<VoiceProfile, QByteArray>> saved;
  std::vector<double> progressReports;

  // A unit vector whose cosine with (1, 0) is `score`.
  static std::vector<float> scoring(double score) {
    // A score of 0.6 gives (0.6, 0.8), whose length is 1. The lower bound of 0 keeps the square
    // root defined when a score lies slightly above 1.
    return {float(score), float(std::sqrt(std::max(0.0, 1.0 - score * score)))};
  }
};

// Each operation that needs the log holds a share of it. The coroutine lambdas reach it through
// their lambda object, so the returned services must outlive every task started from them.
inline VoiceEnrollmentController::Services services(std::shared_ptr<ProfileLog> log) {
  return VoiceEnrollmentController::Services{
      .isModelDownloaded = [log]() -> Task<bool> { co_return log->modelPresent; },
      .downloadModel = [log](ModelDownloadProgress onProgress) -> Task<void> {
        ++log->downloads;
        onProgress(0.25);
        // The failure comes after the first report, so a failed download has shown 25 % and leaves
        // modelPresent as it was.
        if (log->downloadFailure) throw AppException(*log->downloadFailure);
        onProgress(1.0);
        log->modelPresent = true;
        co_return;
      },
      .acquireEmbedder = [log]() -> Task<void> {
        ++log->acquires;
        if (log->acquireGate) {
          QFuture<void> opened = log->acquireGate->future();
          co_await opened;
        }
      },
      .releaseEmbedder = [log]() -> Task<void> {
        ++log->releases;
        co_return;
      },
      .computeEmbedding = [log](std::vector<float> samples) -> Task<std::optional<std::vector<float>>> {
        ++log->embeddings;
        // An empty request has no first sample to look up. It is counted all the same, as is one
        // with an unknown marker.
        if (samples.empty()) co_return std::nullopt;
        // The key is compared as an exact float, so a test must register the very value it gave to
        // take().
        const auto it = log->embeddingsByMarker.find(samples.front());
        if (it == log->embeddingsByMarker.end()) co_return std::nullopt;
        std::vector<float> found = it->second;  // a copy: co_return would move out of the map
        co_return found;
      },
      .activeModel = [] {
        SpeakerEmbeddingModel m;
        m.id = QStringLiteral("titanet_small");
        // This comes to 42243040 bytes, about 40.3 MiB and so not a whole number of them.
        m.sizeBytes = 40 * 1048576 + 300000;
        // Two dimensions match embeddingDim below and the vectors made by scoring().
        m.dim = 2;
        return m;
      },
      .embeddingDim = [] { return qint64(2); },
      .buildProfile = [](bool cloudBackup, qint64 dim, std::vector<float> centroid, QString modelId,
                         std::vector<std::vector<float>> takeEmbeddings, double threshold, double score) {
        // The arguments are copied into the profile unchanged, so a saved profile shows what the
        // controller computed.
        VoiceProfile p;
        p.profileId = QStringLiteral("profile-1");
        p.modelId = modelId;
        p.dim = dim;
        p.embedding = std::move(centroid);
        p.takeEmbeddings = std::move(takeEmbeddings);
        p.suggestedThreshold = threshold;
        p.verifyScore = score;
        p.consent.cloudBackup = cloudBackup;
        return p;
      },
      .save = [log](VoiceProfile profile, QByteArray wav) -> Task<void> {
        // As with the start of a take, the failure is looked at after the gate, so it can still be
        // set while the save is held.
        if (log->saveGate) {
          QFuture<void> opened = log->saveGate->future();
          co_await opened;
        }
        if (log->saveFailure) throw AppException(*log->saveFailure);
        log->saved.emplace_back(std::move(profile), std::move(wav));
      },
  };
}

}  // namespace enrollment_fakes
