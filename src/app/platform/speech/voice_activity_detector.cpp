/*
 * Cuts a stream of samples into speech segments by driving the speech library's detector through
 * its function table. `create` checks the model, translates the settings into the library's config
 * and wraps the resulting handle, which the destructor releases. Callers feed samples with
 * `acceptWaveform`, then take finished segments by repeating `front` and `pop` until `isEmpty`;
 * after the last samples, `flush` completes an open segment, so the queue needs draining once
 * more.
 */
#include "platform/speech/voice_activity_detector.h"

#include <QByteArray>
#include <algorithm>
#include <limits>

#include "platform/speech/model_file_check.h"
#include "platform/speech/speech_library_error.h"

std::unique_ptr<SherpaVoiceActivityDetector> SherpaVoiceActivityDetector::create(SherpaOnnxLibrary& library,
                                                                                 const VadSettings& settings,
                                                                                 const QString& modelPath,
                                                                                 qint64 modelBytes) {
  const SherpaOnnxApi& api = library.api();
  // The same byte count serves as lower and upper bound, so the file must have exactly this size.
  model_file_check::requireOnnxModel(modelPath, modelBytes, modelBytes);

  // The config keeps raw pointers into both arrays, so they have to outlive the create call.
  const QByteArray model = modelPath.toUtf8();
  const QByteArray provider = settings.provider.toUtf8();
  sherpa_onnx_abi::SherpaOnnxVadModelConfig config{};  // the other detector model stays empty: unused
  config.silero_vad.model = model.constData();
  config.silero_vad.threshold = settings.threshold;
  config.silero_vad.min_silence_duration = settings.minSilenceSeconds;
  config.silero_vad.min_speech_duration = settings.minSpeechSeconds;
  config.silero_vad.window_size = settings.windowSize;
  config.silero_vad.max_speech_duration = settings.maxSpeechSeconds;
  config.sample_rate = settings.sampleRate;
  config.num_threads = settings.numThreads;
  config.provider = provider.constData();
  config.debug = settings.debug ? 1 : 0;

  const auto* handle = api.createVoiceActivityDetector(&config, settings.bufferSeconds);
  if (!handle) throw SpeechLibraryError(QStringLiteral("Failed to create vad. Please check your config"));
  return std::unique_ptr<SherpaVoiceActivityDetector>(new SherpaVoiceActivityDetector(api, handle));
}

SherpaVoiceActivityDetector::~SherpaVoiceActivityDetector() { _api.destroyVoiceActivityDetector(_handle); }

void SherpaVoiceActivityDetector::acceptWaveform(std::span<const float> samples) {
  // The library counts samples in 32 bits; hand over longer runs in parts.
  constexpr size_t kMaxPart = size_t(std::numeric_limits<int32_t>::max());
  // An empty span makes no library call. 3000000000 samples go over as 2147483647 and then
  // 852516353, in order, so the detector sees one continuous stream.
  while (!samples.empty()) {
    const size_t part = std::min(samples.size(), kMaxPart);
    _api.voiceActivityDetectorAcceptWaveform(_handle, samples.data(), int32_t(part));
    samples = samples.subspan(part);
  }
}

bool SherpaVoiceActivityDetector::isEmpty() const { return _api.voiceActivityDetectorEmpty(_handle) != 0; }

// Front and pop of an empty detector are not defined by the library (an exception thrown across
// its C interface would end the process): both are guarded.
VadSegment SherpaVoiceActivityDetector::front() const {
  // An empty detector gives a segment with start 0 and no samples. The answer still holds at the
  // next call only because one thread at a time uses the detector.
  if (isEmpty()) return {};
  const auto* segment = _api.voiceActivityDetectorFront(_handle);
  VadSegment out;
  if (!segment) return out;
  out.start = segment->start;
  // The samples are copied because the library's segment is destroyed next. The segment also stays
  // queued until `pop`, so calling `front` again gives it again.
  if (segment->samples && segment->n > 0) out.samples.assign(segment->samples, segment->samples + segment->n);
  _api.destroySpeechSegment(segment);
  return out;
}

void SherpaVoiceActivityDetector::pop() {
  if (!isEmpty()) _api.voiceActivityDetectorPop(_handle);
}

void SherpaVoiceActivityDetector::flush() { _api.voiceActivityDetectorFlush(_handle); }
