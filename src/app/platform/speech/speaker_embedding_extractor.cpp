/*
 * Turns a run of voice samples into an embedding vector through the speech library's function
 * table. `create` obtains the table, checks the model file, builds the library's extractor and
 * reads its dimension; the object then owns that handle until its destructor. Each `compute` call
 * uses a fresh stream, so no audio carries over from one call to the next.
 */
#include "platform/speech/speaker_embedding_extractor.h"

#include <QByteArray>
#include <QFileInfo>
#include <limits>

#include "platform/speech/model_file_check.h"
#include "platform/speech/speech_library_error.h"

std::unique_ptr<SherpaSpeakerEmbeddingExtractor> SherpaSpeakerEmbeddingExtractor::create(SherpaOnnxLibrary& library,
                                                                                         const QString& modelPath) {
  const SherpaOnnxApi& api = library.api();
  // A missing file skips this check and reaches the library, whose null handle then leads to the
  // error naming the path. The bounds leave the size open because no expected size is passed in.
  if (QFileInfo::exists(modelPath)) {
    model_file_check::requireOnnxModel(modelPath, 1, std::numeric_limits<qint64>::max());
  }

  // The config holds only a raw pointer into this array, so the array must stay alive until the
  // create call has returned.
  const QByteArray model = modelPath.toUtf8();
  sherpa_onnx_abi::SherpaOnnxSpeakerEmbeddingExtractorConfig config{};
  config.model = model.constData();
  config.num_threads = 1;
  config.debug = 0;
  config.provider = "cpu";

  const auto* handle = api.createSpeakerEmbeddingExtractor(&config);
  if (!handle) {
    QString message = QStringLiteral("Failed to create speaker embedding extractor. Please check your config");
    if (!QFileInfo(modelPath).isFile()) message += QStringLiteral(" (missing: %1)").arg(modelPath);
    throw SpeechLibraryError(message);
  }
  const int dim = api.speakerEmbeddingExtractorDim(handle);
  // No object owns the handle yet, so it has to be destroyed here before the throw.
  if (dim <= 0) {
    api.destroySpeakerEmbeddingExtractor(handle);
    throw SpeechLibraryError(QStringLiteral("The speaker model %1 gives no embedding dimension").arg(modelPath));
  }
  return std::unique_ptr<SherpaSpeakerEmbeddingExtractor>(new SherpaSpeakerEmbeddingExtractor(api, handle, dim));
}

SherpaSpeakerEmbeddingExtractor::~SherpaSpeakerEmbeddingExtractor() { _api.destroySpeakerEmbeddingExtractor(_handle); }

std::vector<float> SherpaSpeakerEmbeddingExtractor::compute(std::span<const float> samples, int sampleRate) {
  // The library takes the count as a 32-bit integer, so more than 2147483647 samples are refused;
  // splitting them is not attempted.
  if (samples.size() > size_t(std::numeric_limits<int32_t>::max())) {
    throw SpeechLibraryError(QStringLiteral("Too many samples for one embedding: %1").arg(samples.size()));
  }
  const auto* stream = _api.speakerEmbeddingExtractorCreateStream(_handle);
  if (!stream) throw SpeechLibraryError(QStringLiteral("Failed to create an embedding stream"));
  // The stream is destroyed on every path out of here.
  struct StreamGuard {
    const SherpaOnnxApi& api;
    const sherpa_onnx_abi::SherpaOnnxOnlineStream* stream;
    ~StreamGuard() { api.destroyOnlineStream(stream); }
  } guard{_api, stream};

  _api.onlineStreamAcceptWaveform(stream, sampleRate, samples.data(), int32_t(samples.size()));
  _api.onlineStreamInputFinished(stream);
  if (_api.speakerEmbeddingExtractorIsReady(_handle, stream) == 0) return {};
  const float* embedding = _api.speakerEmbeddingExtractorComputeEmbedding(_handle, stream);
  if (!embedding) return {};
  // The buffer carries no length of its own: `_dim`, read in `create`, says how many floats to
  // copy. The copy must come before the library's buffer is destroyed.
  std::vector<float> out(embedding, embedding + _dim);
  _api.speakerEmbeddingExtractorDestroyEmbedding(embedding);
  return out;
}
