// A scripted recognizer and extractor behind the speech library's interfaces, for the tests of the
// background workers (no Whisper or speaker-model weights can be had here). What they answer
// depends on the first sample of a request:
//   kFail    the call throws "scripted failure"
//   kSilence the recognizer finds only white space, the extractor nothing
//   kHold    the call waits until the test opens the gate
//   other    the recognizer answers " heard <count> " (white space round it), the extractor
//            {first sample, count, 1}
// They run on the worker's thread; everything they share with the test is guarded.
#pragma once

#include <QMutex>
#include <QString>
#include <QMutexLocker>
#include <QWaitCondition>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "base/async/task.h"
#include "platform/speech/offline_recognizer.h"
#include "platform/speech/speaker_embedding_extractor.h"
#include "platform/speech/speech_library_error.h"

namespace scripted_speech {

inline constexpr float kFail = -1.0f;
inline constexpr float kSilence = 0.0f;
inline constexpr float kHold = 0.5f;

// What the scripted natives did, and the gate that holds `kHold` calls.
class Script {
 public:
  // Settings of every recognizer or model path of every extractor created (one per worker).
  std::vector<WhisperRecognizerSettings> recognizers() const {
    QMutexLocker lock(&_mutex);
    return _recognizers;
  }
  std::vector<QString> extractors() const {
    QMutexLocker lock(&_mutex);
    return _extractors;
  }
  int freed() const {
    QMutexLocker lock(&_mutex);
    return _freed;
  }
  int holding() const {
    QMutexLocker lock(&_mutex);
    return _holding;
  }
  // The next creations fail with this message (none: they succeed).
  void failCreation(std::optional<QString> message) {
    QMutexLocker lock(&_mutex);
    _creationFailure = std::move(message);
  }
  // Creations wait until the gate opens.
  void holdCreation(bool hold) {
    QMutexLocker lock(&_mutex);
    _holdCreation = hold;
  }
  void open() {
    QMutexLocker lock(&_mutex);
    _open = true;
    _opened.wakeAll();
  }

  // ---- called on the worker's thread ----
  void created(const WhisperRecognizerSettings& settings) {
    createdCommon();
    QMutexLocker lock(&_mutex);
    _recognizers.push_back(settings);
  }
  void created(const QString& modelPath) {
    createdCommon();
    QMutexLocker lock(&_mutex);
    _extractors.push_back(modelPath);
  }
  void destroyed() {
    QMutexLocker lock(&_mutex);
    ++_freed;
  }
  // Throws or holds as the first sample says.
  void act(std::span<const float> samples) {
    const float first = samples.empty() ? 0.0f : samples.front();
    if (first == kFail) throw SpeechLibraryError(QStringLiteral("scripted failure"));
    if (first == kHold) hold();
  }

 private:
  void createdCommon() {
    std::optional<QString> failure;
    bool holdIt = false;
    {
      QMutexLocker lock(&_mutex);
      failure = _creationFailure;
      holdIt = _holdCreation;
    }
    if (holdIt) hold();
    if (failure) throw SpeechLibraryError(*failure);
  }
  void hold() {
    QMutexLocker lock(&_mutex);
    ++_holding;
    while (!_open) _opened.wait(&_mutex);
    --_holding;
  }

  mutable QMutex _mutex;
  QWaitCondition _opened;
  bool _open = false;
  int _holding = 0;
  int _freed = 0;
  bool _holdCreation = false;
  std::optional<QString> _creationFailure;
  std::vector<WhisperRecognizerSettings> _recognizers;
  std::vector<QString> _extractors;
};

class Recognizer final : public OfflineRecognizer {
 public:
  explicit Recognizer(std::shared_ptr<Script> script) : _script(std::move(script)) {}
  ~Recognizer() override { _script->destroyed(); }
  QString decode(std::span<const float> samples, int) override {
    _script->act(samples);
    if (!samples.empty() && samples.front() == kSilence) return QStringLiteral("  \n ");
    return QStringLiteral(" heard %1 ").arg(samples.size());
  }

 private:
  std::shared_ptr<Script> _script;
};

class Extractor final : public SpeakerEmbeddingExtractor {
 public:
  explicit Extractor(std::shared_ptr<Script> script) : _script(std::move(script)) {}
  ~Extractor() override { _script->destroyed(); }
  int dim() const override { return 3; }
  std::vector<float> compute(std::span<const float> samples, int) override {
    _script->act(samples);
    if (!samples.empty() && samples.front() == kSilence) return {};
    return {samples.front(), float(samples.size()), 1.0f};
  }

 private:
  std::shared_ptr<Script> _script;
};

inline auto recognizers(std::shared_ptr<Script> script) {
  return [script](const WhisperRecognizerSettings& settings) -> std::unique_ptr<OfflineRecognizer> {
    script->created(settings);
    return std::make_unique<Recognizer>(script);
  };
}

inline auto extractors(std::shared_ptr<Script> script) {
  return [script](const QString& modelPath) -> std::unique_ptr<SpeakerEmbeddingExtractor> {
    script->created(modelPath);
    return std::make_unique<Extractor>(script);
  };
}

// Samples whose first value is `first`, `count` long.
inline std::vector<float> samples(float first, size_t count) {
  std::vector<float> out(count, 0.25f);
  if (count > 0) out.front() = first;
  return out;
}

// A task started without awaiting it; `done` once it has finished, with its value.
template <typename T>
struct Launched {
  bool done = false;
  T value{};
};

template <typename T>
std::shared_ptr<Launched<T>> launch(Task<T> task) {
  auto out = std::make_shared<Launched<T>>();
  auto runner = [](Task<T> t, std::shared_ptr<Launched<T>> o) -> Task<void> {
    o->value = co_await std::move(t);
    o->done = true;
  };
  runner(std::move(task), out);
  return out;
}

}  // namespace scripted_speech
