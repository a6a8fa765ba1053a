// A Whisper recognizer of the speech library: it turns one stretch of 16 kHz mono float samples
// into text. `SherpaOfflineRecognizer` is the library's offline recognizer; tests put a scripted
// recognizer behind the same interface. A recognizer is not shared: its owner calls it from one
// thread at a time, and creating one loads the whole model, so both belong on a worker thread.
#pragma once

#include <QString>
#include <memory>
#include <span>

#include "platform/speech/sherpa_onnx_library.h"

// What a Whisper recognizer is made from. The language is a Whisper language code ("sv", "en")
// or empty for automatic detection.
struct WhisperRecognizerSettings {
  QString encoderPath;
  QString decoderPath;
  QString tokensPath;
  QString language;
  QString provider = QStringLiteral("cpu");
  int numThreads = 2;
  bool debug = false;  // the library prints its configuration to the standard error

  bool operator==(const WhisperRecognizerSettings&) const = default;
};

class OfflineRecognizer {
 public:
  virtual ~OfflineRecognizer() = default;
  // The text of the samples as the library gives it (not trimmed; empty when nothing was
  // recognised). Throws on a failure of the library.
  virtual QString decode(std::span<const float> samples, int sampleRate) = 0;
};

class SherpaOfflineRecognizer final : public OfflineRecognizer {
 public:
  // Loads the library and creates the recognizer. An encoder or decoder that is there but is no
  // ONNX model is refused before the library sees it (the library would end the process on it);
  // missing files are refused by the library, and the error then names them. Throws
  // `SpeechLibraryError`. Slow: keep it off the UI thread.
  static std::unique_ptr<SherpaOfflineRecognizer> create(SherpaOnnxLibrary& library,
                                                         const WhisperRecognizerSettings& settings);
  ~SherpaOfflineRecognizer() override;

  QString decode(std::span<const float> samples, int sampleRate) override;

 private:
  SherpaOfflineRecognizer(const SherpaOnnxApi& api, const sherpa_onnx_abi::SherpaOnnxOfflineRecognizer* handle)
      : _api(api), _handle(handle) {}

  const SherpaOnnxApi& _api;
  const sherpa_onnx_abi::SherpaOnnxOfflineRecognizer* _handle;
};
