/*
 * Wraps the speech library's C interface for Whisper. create() checks the model files, fills the
 * library's configuration and takes ownership of the handle it returns, which the destructor
 * releases. Each decode() makes a stream of its own on that handle, feeds it all the samples, runs
 * the recognition and copies the text out, so no audio carries over between calls.
 */
#include "platform/speech/offline_recognizer.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <limits>

#include "platform/speech/model_file_check.h"
#include "platform/speech/speech_library_error.h"

namespace {

// A model file that is there must look like an ONNX model before the library opens it; a missing
// one is left to the library, which refuses the configuration without opening anything.
void checkPresentModel(const QString& path) {
  // The size bounds demand just a non-empty file, since the expected size is not known here; the
  // real test is the first byte.
  if (QFileInfo::exists(path)) model_file_check::requireOnnxModel(path, 1, std::numeric_limits<qint64>::max());
}

}  // namespace

std::unique_ptr<SherpaOfflineRecognizer> SherpaOfflineRecognizer::create(SherpaOnnxLibrary& library,
                                                                         const WhisperRecognizerSettings& settings) {
  const SherpaOnnxApi& api = library.api();
  checkPresentModel(settings.encoderPath);
  checkPresentModel(settings.decoderPath);

  // The configuration holds bare pointers into these byte arrays, so they must stay alive and
  // unchanged until createOfflineRecognizer returns. Calling toUtf8().constData() directly in the
  // assignments would leave dangling pointers.
  const QByteArray encoder = settings.encoderPath.toUtf8();
  const QByteArray decoder = settings.decoderPath.toUtf8();
  const QByteArray tokens = settings.tokensPath.toUtf8();
  const QByteArray language = settings.language.toUtf8();
  const QByteArray provider = settings.provider.toUtf8();

  // Every setting not named here stays empty: the other model families, the external language
  // model, hot words, rule FSTs and FARs, the homophone replacer.
  sherpa_onnx_abi::SherpaOnnxOfflineRecognizerConfig config{};
  config.feat_config.sample_rate = 16000;
  config.feat_config.feature_dim = 80;
  config.model_config.whisper.encoder = encoder.constData();
  config.model_config.whisper.decoder = decoder.constData();
  config.model_config.whisper.language = language.constData();
  config.model_config.whisper.task = "transcribe";
  config.model_config.whisper.tail_paddings = -1;
  config.model_config.whisper.enable_token_timestamps = 0;
  config.model_config.whisper.enable_segment_timestamps = 0;
  config.model_config.tokens = tokens.constData();
  config.model_config.num_threads = settings.numThreads;
  config.model_config.debug = settings.debug ? 1 : 0;
  config.model_config.provider = provider.constData();
  config.model_config.model_type = "";
  config.model_config.modeling_unit = "";
  config.model_config.bpe_vocab = "";
  config.lm_config.model = "";
  config.lm_config.scale = 1.0f;
  config.decoding_method = "greedy_search";
  config.max_active_paths = 4;
  config.hotwords_file = "";
  config.hotwords_score = 1.5f;
  config.rule_fsts = "";
  config.rule_fars = "";
  config.blank_penalty = 0.0f;

  const auto* handle = api.createOfflineRecognizer(&config);
  // A null handle carries no reason, so the paths are examined afterwards to make the message
  // useful. The tokens file is first looked at here; when all three are files, the message stays
  // general.
  if (!handle) {
    QStringList missing;
    for (const QString& path : {settings.encoderPath, settings.decoderPath, settings.tokensPath}) {
      if (!QFileInfo(path).isFile()) missing << path;
    }
    QString message = QStringLiteral("Failed to create offline recognizer. Please check your config");
    if (!missing.isEmpty()) message += QStringLiteral(" (missing: %1)").arg(missing.join(QStringLiteral(", ")));
    throw SpeechLibraryError(message);
  }
  // The constructor is private, so std::make_unique cannot call it. The recognizer keeps a
  // reference to the function table, which must therefore outlive it.
  return std::unique_ptr<SherpaOfflineRecognizer>(new SherpaOfflineRecognizer(api, handle));
}

SherpaOfflineRecognizer::~SherpaOfflineRecognizer() { _api.destroyOfflineRecognizer(_handle); }

QString SherpaOfflineRecognizer::decode(std::span<const float> samples, int sampleRate) {
  // The library takes the sample count as int32_t; a span above 2147483647 samples would not
  // survive the cast below.
  if (samples.size() > size_t(std::numeric_limits<int32_t>::max())) {
    throw SpeechLibraryError(QStringLiteral("Too many samples for one recognition: %1").arg(samples.size()));
  }
  const auto* stream = _api.createOfflineStream(_handle);
  if (!stream) throw SpeechLibraryError(QStringLiteral("Failed to create a recognition stream"));
  // The stream is freed on every path out of here.
  struct StreamGuard {
    const SherpaOnnxApi& api;
    const sherpa_onnx_abi::SherpaOnnxOfflineStream* stream;
    // The guard is set up after the null check, so it always holds a real stream, and it also
    // frees it when the missing result throws.
    ~StreamGuard() { api.destroyOfflineStream(stream); }
  } guard{_api, stream};

  // The order matters: the samples must be in the stream before decoding, and the result exists
  // once decoding has run.
  _api.acceptWaveformOffline(stream, sampleRate, samples.data(), int32_t(samples.size()));
  _api.decodeOfflineStream(_handle, stream);
  const auto* result = _api.getOfflineStreamResult(stream);
  if (!result) throw SpeechLibraryError(QStringLiteral("The recognizer gave no result"));
  // fromUtf8 makes its own copy, so the text stays valid after the result is destroyed on the next
  // line. A null text becomes an empty string.
  const QString text = QString::fromUtf8(result->text ? result->text : "");
  _api.destroyOfflineRecognizerResult(result);
  return text;
}
