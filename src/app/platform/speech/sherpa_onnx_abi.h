// Our own declarations of the parts of the speech library's C interface that the module calls,
// written for release 1.13.8 of libsherpa-onnx-c-api exactly. The library is loaded at run time and
// its functions are called through these types, so every struct must match that release byte for
// byte: its configuration structs gain fields between releases, and a struct of the wrong layout
// is read silently as garbage. `SherpaOnnxLibrary` refuses any other release.
//
// Field order of each struct follows the release's own writers of these structs; the sizes below
// were measured on x86_64 and the library's debug print of the configuration it read is compared
// with what was set (tests/platform/sherpa_onnx_abi_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sherpa_onnx_abi {

// The one release these declarations describe.
inline constexpr char kReleaseVersion[] = "1.13.8";

// ---- voice-activity detection ----

struct SherpaOnnxSileroVadModelConfig {
  const char* model;
  float threshold;             // speech probability above which a window counts as speech
  float min_silence_duration;  // seconds
  float min_speech_duration;   // seconds
  int32_t window_size;         // samples
  float max_speech_duration;   // seconds
};

struct SherpaOnnxTenVadModelConfig {
  const char* model;
  float threshold;
  float min_silence_duration;
  float min_speech_duration;
  int32_t window_size;
  float max_speech_duration;
};

struct SherpaOnnxVadModelConfig {
  SherpaOnnxSileroVadModelConfig silero_vad;
  int32_t sample_rate;
  int32_t num_threads;
  const char* provider;
  int32_t debug;
  SherpaOnnxTenVadModelConfig ten_vad;
};

struct SherpaOnnxSpeechSegment {
  int32_t start;  // first sample of the segment in the detector's input
  float* samples;
  int32_t n;
};

struct SherpaOnnxVoiceActivityDetector;

// ---- offline (non-streaming) recognition ----

struct SherpaOnnxFeatureConfig {
  int32_t sample_rate;
  int32_t feature_dim;
};

struct SherpaOnnxOfflineTransducerModelConfig {
  const char* encoder;
  const char* decoder;
  const char* joiner;
};

struct SherpaOnnxOfflineParaformerModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineNemoEncDecCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineWhisperModelConfig {
  const char* encoder;
  const char* decoder;
  const char* language;
  const char* task;
  int32_t tail_paddings;
  int32_t enable_token_timestamps;
  int32_t enable_segment_timestamps;
};

struct SherpaOnnxOfflineTdnnModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineSenseVoiceModelConfig {
  const char* model;
  const char* language;
  int32_t use_itn;
};

struct SherpaOnnxOfflineMoonshineModelConfig {
  const char* preprocessor;
  const char* encoder;
  const char* uncached_decoder;
  const char* cached_decoder;
  const char* merged_decoder;
};

struct SherpaOnnxOfflineFireRedAsrModelConfig {
  const char* encoder;
  const char* decoder;
};

struct SherpaOnnxOfflineDolphinModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineZipformerCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineCanaryModelConfig {
  const char* encoder;
  const char* decoder;
  const char* src_lang;
  const char* tgt_lang;
  int32_t use_pnc;
};

struct SherpaOnnxOfflineWenetCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineOmnilingualAsrCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineMedAsrCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineFunASRNanoModelConfig {
  const char* encoder_adaptor;
  const char* llm;
  const char* embedding;
  const char* tokenizer;
  const char* system_prompt;
  const char* user_prompt;
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char* language;
  int32_t itn;
  const char* hotwords;
};

struct SherpaOnnxOfflineFireRedAsrCtcModelConfig {
  const char* model;
};

struct SherpaOnnxOfflineQwen3AsrModelConfig {
  const char* conv_frontend;
  const char* encoder;
  const char* decoder;
  const char* tokenizer;
  int32_t max_total_len;
  int32_t max_new_tokens;
  float temperature;
  float top_p;
  int32_t seed;
  const char* hotwords;
};

struct SherpaOnnxOfflineCohereTranscribeModelConfig {
  const char* encoder;
  const char* decoder;
  const char* language;
  int32_t use_punct;
  int32_t use_itn;
};

struct SherpaOnnxOfflineModelConfig {
  SherpaOnnxOfflineTransducerModelConfig transducer;
  SherpaOnnxOfflineParaformerModelConfig paraformer;
  SherpaOnnxOfflineNemoEncDecCtcModelConfig nemo_ctc;
  SherpaOnnxOfflineWhisperModelConfig whisper;
  SherpaOnnxOfflineTdnnModelConfig tdnn;
  const char* tokens;
  int32_t num_threads;
  int32_t debug;
  const char* provider;
  const char* model_type;
  const char* modeling_unit;
  const char* bpe_vocab;
  const char* telespeech_ctc;
  SherpaOnnxOfflineSenseVoiceModelConfig sense_voice;
  SherpaOnnxOfflineMoonshineModelConfig moonshine;
  SherpaOnnxOfflineFireRedAsrModelConfig fire_red_asr;
  SherpaOnnxOfflineDolphinModelConfig dolphin;
  SherpaOnnxOfflineZipformerCtcModelConfig zipformer_ctc;
  SherpaOnnxOfflineCanaryModelConfig canary;
  SherpaOnnxOfflineWenetCtcModelConfig wenet_ctc;
  SherpaOnnxOfflineOmnilingualAsrCtcModelConfig omnilingual;
  SherpaOnnxOfflineMedAsrCtcModelConfig medasr;
  SherpaOnnxOfflineFunASRNanoModelConfig funasr_nano;
  SherpaOnnxOfflineFireRedAsrCtcModelConfig fire_red_asr_ctc;
  SherpaOnnxOfflineQwen3AsrModelConfig qwen3_asr;
  SherpaOnnxOfflineCohereTranscribeModelConfig cohere_transcribe;
};

struct SherpaOnnxOfflineLMConfig {
  const char* model;
  float scale;
};

struct SherpaOnnxHomophoneReplacerConfig {
  const char* dict_dir;  // not read by the library
  const char* lexicon;
  const char* rule_fsts;
};

struct SherpaOnnxOfflineRecognizerConfig {
  SherpaOnnxFeatureConfig feat_config;
  SherpaOnnxOfflineModelConfig model_config;
  SherpaOnnxOfflineLMConfig lm_config;
  const char* decoding_method;
  int32_t max_active_paths;
  const char* hotwords_file;
  float hotwords_score;
  const char* rule_fsts;
  const char* rule_fars;
  float blank_penalty;
  SherpaOnnxHomophoneReplacerConfig hr;
};

// The leading fields of the result; the module reads only `text`. Results are always made and
// freed by the library, never copied, so the release's further fields need no declaration here.
struct SherpaOnnxOfflineRecognizerResult {
  const char* text;
};

struct SherpaOnnxOfflineRecognizer;
struct SherpaOnnxOfflineStream;

// ---- speaker embeddings ----

struct SherpaOnnxSpeakerEmbeddingExtractorConfig {
  const char* model;
  int32_t num_threads;
  int32_t debug;
  const char* provider;
};

struct SherpaOnnxSpeakerEmbeddingExtractor;
struct SherpaOnnxOnlineStream;

// ---- the exported functions, as pointer types ----

using GetVersionStrFn = const char* (*)();

using CreateVoiceActivityDetectorFn = const SherpaOnnxVoiceActivityDetector* (*)(const SherpaOnnxVadModelConfig* config,
                                                                                float buffer_size_in_seconds);
using DestroyVoiceActivityDetectorFn = void (*)(const SherpaOnnxVoiceActivityDetector* p);
using VoiceActivityDetectorAcceptWaveformFn = void (*)(const SherpaOnnxVoiceActivityDetector* p, const float* samples,
                                                       int32_t n);
using VoiceActivityDetectorEmptyFn = int32_t (*)(const SherpaOnnxVoiceActivityDetector* p);
using VoiceActivityDetectorFrontFn = const SherpaOnnxSpeechSegment* (*)(const SherpaOnnxVoiceActivityDetector* p);
using DestroySpeechSegmentFn = void (*)(const SherpaOnnxSpeechSegment* p);
using VoiceActivityDetectorPopFn = void (*)(const SherpaOnnxVoiceActivityDetector* p);
using VoiceActivityDetectorFlushFn = void (*)(const SherpaOnnxVoiceActivityDetector* p);

using CreateOfflineRecognizerFn = const SherpaOnnxOfflineRecognizer* (*)(const SherpaOnnxOfflineRecognizerConfig* config);
using DestroyOfflineRecognizerFn = void (*)(const SherpaOnnxOfflineRecognizer* recognizer);
using CreateOfflineStreamFn = const SherpaOnnxOfflineStream* (*)(const SherpaOnnxOfflineRecognizer* recognizer);
using DestroyOfflineStreamFn = void (*)(const SherpaOnnxOfflineStream* stream);
using AcceptWaveformOfflineFn = void (*)(const SherpaOnnxOfflineStream* stream, int32_t sample_rate,
                                         const float* samples, int32_t n);
using DecodeOfflineStreamFn = void (*)(const SherpaOnnxOfflineRecognizer* recognizer,
                                       const SherpaOnnxOfflineStream* stream);
using GetOfflineStreamResultFn = const SherpaOnnxOfflineRecognizerResult* (*)(const SherpaOnnxOfflineStream* stream);
using DestroyOfflineRecognizerResultFn = void (*)(const SherpaOnnxOfflineRecognizerResult* r);

using CreateSpeakerEmbeddingExtractorFn =
    const SherpaOnnxSpeakerEmbeddingExtractor* (*)(const SherpaOnnxSpeakerEmbeddingExtractorConfig* config);
using DestroySpeakerEmbeddingExtractorFn = void (*)(const SherpaOnnxSpeakerEmbeddingExtractor* p);
using SpeakerEmbeddingExtractorDimFn = int32_t (*)(const SherpaOnnxSpeakerEmbeddingExtractor* p);
using SpeakerEmbeddingExtractorCreateStreamFn =
    const SherpaOnnxOnlineStream* (*)(const SherpaOnnxSpeakerEmbeddingExtractor* p);
using SpeakerEmbeddingExtractorIsReadyFn = int32_t (*)(const SherpaOnnxSpeakerEmbeddingExtractor* p,
                                                       const SherpaOnnxOnlineStream* s);
using SpeakerEmbeddingExtractorComputeEmbeddingFn = const float* (*)(const SherpaOnnxSpeakerEmbeddingExtractor* p,
                                                                     const SherpaOnnxOnlineStream* s);
using SpeakerEmbeddingExtractorDestroyEmbeddingFn = void (*)(const float* v);
using OnlineStreamAcceptWaveformFn = void (*)(const SherpaOnnxOnlineStream* stream, int32_t sample_rate,
                                              const float* samples, int32_t n);
using OnlineStreamInputFinishedFn = void (*)(const SherpaOnnxOnlineStream* stream);
using DestroyOnlineStreamFn = void (*)(const SherpaOnnxOnlineStream* stream);

// Layout as the 1.13.8 library reads it on 64-bit targets with the usual C alignment (x86_64,
// arm64; Windows x64 aligns these the same way).
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(SherpaOnnxSileroVadModelConfig) == 32);
static_assert(sizeof(SherpaOnnxVadModelConfig) == 88);
static_assert(offsetof(SherpaOnnxVadModelConfig, provider) == 40);
static_assert(offsetof(SherpaOnnxVadModelConfig, ten_vad) == 56);
static_assert(sizeof(SherpaOnnxSpeechSegment) == 24);
static_assert(sizeof(SherpaOnnxOfflineWhisperModelConfig) == 48);
static_assert(sizeof(SherpaOnnxOfflineModelConfig) == 504);
static_assert(offsetof(SherpaOnnxOfflineRecognizerConfig, lm_config) == 512);
static_assert(sizeof(SherpaOnnxOfflineRecognizerConfig) == 608);
static_assert(sizeof(SherpaOnnxSpeakerEmbeddingExtractorConfig) == 24);
#endif

}  // namespace sherpa_onnx_abi
