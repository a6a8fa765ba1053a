// A speaker-embedding extractor of the speech library: it turns 16 kHz mono float samples of one
// voice into a vector of `dim` floats. `SherpaSpeakerEmbeddingExtractor` is the library's
// extractor; tests put a scripted extractor behind the same interface. An extractor is not
// shared: its owner calls it from one thread at a time, and creating one loads the model, so both
// belong on a worker thread.
#pragma once

#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "platform/speech/sherpa_onnx_library.h"

class SpeakerEmbeddingExtractor {
 public:
  virtual ~SpeakerEmbeddingExtractor() = default;
  virtual int dim() const = 0;
  // The embedding of the samples; empty when the library computed none. Throws on a failure of
  // the library.
  virtual std::vector<float> compute(std::span<const float> samples, int sampleRate) = 0;
};

class SherpaSpeakerEmbeddingExtractor final : public SpeakerEmbeddingExtractor {
 public:
  // Loads the library and creates the extractor (one thread, CPU, debug output off). A model file
  // that is there but is no ONNX model is refused before the library sees it (the library would
  // end the process on it); a missing one is refused by the library. Throws `SpeechLibraryError`.
  // Slow: keep it off the UI thread.
  static std::unique_ptr<SherpaSpeakerEmbeddingExtractor> create(SherpaOnnxLibrary& library, const QString& modelPath);
  ~SherpaSpeakerEmbeddingExtractor() override;

  int dim() const override { return _dim; }
  // Audio too short for a single feature frame gives an empty embedding: the library would hand
  // back an empty buffer that reads as `dim` floats.
  std::vector<float> compute(std::span<const float> samples, int sampleRate) override;

 private:
  SherpaSpeakerEmbeddingExtractor(const SherpaOnnxApi& api,
                                  const sherpa_onnx_abi::SherpaOnnxSpeakerEmbeddingExtractor* handle, int dim)
      : _api(api), _handle(handle), _dim(dim) {}

  const SherpaOnnxApi& _api;
  const sherpa_onnx_abi::SherpaOnnxSpeakerEmbeddingExtractor* _handle;
  int _dim;
};
