// A voice-activity detector: it takes 16 kHz mono float samples in windows and cuts them into
// speech segments. `SherpaVoiceActivityDetector` is the speech library's Silero detector; tests
// put a recording double behind the same interface. A detector is not shared: one owner calls it
// from one thread at a time.
#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>
#include <span>
#include <vector>

#include "platform/speech/sherpa_onnx_library.h"

// The settings of the Silero detector, with the library's meaning: a window counts as speech when
// its speech probability is above `threshold`; a segment ends after `minSilenceSeconds` of
// silence, is dropped when shorter than `minSpeechSeconds` and is cut at `maxSpeechSeconds`.
struct VadSettings {
  float threshold = 0.5f;
  float minSilenceSeconds = 0.5f;
  float minSpeechSeconds = 0.25f;
  int windowSize = 512;
  float maxSpeechSeconds = 20.0f;
  int sampleRate = 16000;
  int numThreads = 1;
  QString provider = QStringLiteral("cpu");
  bool debug = false;  // the library prints its configuration to the standard error
  float bufferSeconds = 30.0f;
};

// One detected stretch of speech: the index of its first sample among all samples the detector
// received, and its samples.
struct VadSegment {
  qint64 start = 0;
  std::vector<float> samples;
};

class VoiceActivityDetector {
 public:
  virtual ~VoiceActivityDetector() = default;
  virtual void acceptWaveform(std::span<const float> samples) = 0;
  // Whether no completed segment is waiting.
  virtual bool isEmpty() const = 0;
  // The oldest completed segment; only when not empty.
  virtual VadSegment front() const = 0;
  // Removes the oldest completed segment; only when not empty.
  virtual void pop() = 0;
  // The audio has ended: a segment still open is completed.
  virtual void flush() = 0;
};

class SherpaVoiceActivityDetector final : public VoiceActivityDetector {
 public:
  // Checks the Silero model file (present, `modelBytes` long, an ONNX model) and creates the
  // detector. Throws `SpeechLibraryError` when the library cannot be loaded, the model file is
  // bad or the library refuses the configuration. Slow (it loads the model): keep it off the UI
  // thread.
  static std::unique_ptr<SherpaVoiceActivityDetector> create(SherpaOnnxLibrary& library, const VadSettings& settings,
                                                             const QString& modelPath, qint64 modelBytes);
  ~SherpaVoiceActivityDetector() override;

  void acceptWaveform(std::span<const float> samples) override;
  bool isEmpty() const override;
  VadSegment front() const override;
  void pop() override;
  void flush() override;

 private:
  SherpaVoiceActivityDetector(const SherpaOnnxApi& api, const sherpa_onnx_abi::SherpaOnnxVoiceActivityDetector* handle)
      : _api(api), _handle(handle) {}

  const SherpaOnnxApi& _api;
  const sherpa_onnx_abi::SherpaOnnxVoiceActivityDetector* _handle;
};
