// The speech library (sherpa-onnx's C interface, release 1.13.8) loaded at run time. The build puts
// libsherpa-onnx-c-api and the ONNX runtime it needs beside the application module; `instance`
// looks there and, failing that, in the "data" folder beside the executable. The library is loaded
// once, on first use, from any thread; it stays loaded for the life of the process (objects made
// by it may outlive every user). Any other release is refused: the struct declarations in
// sherpa_onnx_abi.h describe 1.13.8 only.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/speech/sherpa_onnx_abi.h"

// The functions the module calls, resolved from the loaded library.
struct SherpaOnnxApi {
  sherpa_onnx_abi::GetVersionStrFn getVersionStr = nullptr;

  sherpa_onnx_abi::CreateVoiceActivityDetectorFn createVoiceActivityDetector = nullptr;
  sherpa_onnx_abi::DestroyVoiceActivityDetectorFn destroyVoiceActivityDetector = nullptr;
  sherpa_onnx_abi::VoiceActivityDetectorAcceptWaveformFn voiceActivityDetectorAcceptWaveform = nullptr;
  sherpa_onnx_abi::VoiceActivityDetectorEmptyFn voiceActivityDetectorEmpty = nullptr;
  sherpa_onnx_abi::VoiceActivityDetectorFrontFn voiceActivityDetectorFront = nullptr;
  sherpa_onnx_abi::DestroySpeechSegmentFn destroySpeechSegment = nullptr;
  sherpa_onnx_abi::VoiceActivityDetectorPopFn voiceActivityDetectorPop = nullptr;
  sherpa_onnx_abi::VoiceActivityDetectorFlushFn voiceActivityDetectorFlush = nullptr;

  sherpa_onnx_abi::CreateOfflineRecognizerFn createOfflineRecognizer = nullptr;
  sherpa_onnx_abi::DestroyOfflineRecognizerFn destroyOfflineRecognizer = nullptr;
  sherpa_onnx_abi::CreateOfflineStreamFn createOfflineStream = nullptr;
  sherpa_onnx_abi::DestroyOfflineStreamFn destroyOfflineStream = nullptr;
  sherpa_onnx_abi::AcceptWaveformOfflineFn acceptWaveformOffline = nullptr;
  sherpa_onnx_abi::DecodeOfflineStreamFn decodeOfflineStream = nullptr;
  sherpa_onnx_abi::GetOfflineStreamResultFn getOfflineStreamResult = nullptr;
  sherpa_onnx_abi::DestroyOfflineRecognizerResultFn destroyOfflineRecognizerResult = nullptr;

  sherpa_onnx_abi::CreateSpeakerEmbeddingExtractorFn createSpeakerEmbeddingExtractor = nullptr;
  sherpa_onnx_abi::DestroySpeakerEmbeddingExtractorFn destroySpeakerEmbeddingExtractor = nullptr;
  sherpa_onnx_abi::SpeakerEmbeddingExtractorDimFn speakerEmbeddingExtractorDim = nullptr;
  sherpa_onnx_abi::SpeakerEmbeddingExtractorCreateStreamFn speakerEmbeddingExtractorCreateStream = nullptr;
  sherpa_onnx_abi::SpeakerEmbeddingExtractorIsReadyFn speakerEmbeddingExtractorIsReady = nullptr;
  sherpa_onnx_abi::SpeakerEmbeddingExtractorComputeEmbeddingFn speakerEmbeddingExtractorComputeEmbedding = nullptr;
  sherpa_onnx_abi::SpeakerEmbeddingExtractorDestroyEmbeddingFn speakerEmbeddingExtractorDestroyEmbedding = nullptr;
  sherpa_onnx_abi::OnlineStreamAcceptWaveformFn onlineStreamAcceptWaveform = nullptr;
  sherpa_onnx_abi::OnlineStreamInputFinishedFn onlineStreamInputFinished = nullptr;
  sherpa_onnx_abi::DestroyOnlineStreamFn destroyOnlineStream = nullptr;
};

class SherpaOnnxLibrary {
 public:
  // The process-wide library, looked for beside the application module.
  static SherpaOnnxLibrary& instance();

  // A library looked for in the given folders, in order (tests, tools).
  explicit SherpaOnnxLibrary(QStringList folders);
  ~SherpaOnnxLibrary();
  SherpaOnnxLibrary(const SherpaOnnxLibrary&) = delete;
  SherpaOnnxLibrary& operator=(const SherpaOnnxLibrary&) = delete;

  // Loads the library on the first call and gives its functions. Throws `SpeechLibraryError`
  // when it cannot be found or loaded, lacks a function or is another release; a later call tries
  // again.
  const SherpaOnnxApi& api();

  // The file names of the two libraries on this platform.
  static QString interfaceLibraryFileName();
  static QString runtimeLibraryFileName();

 private:
  void load();

  const QStringList _folders;
  QMutex _mutex;
  bool _loaded = false;
  SherpaOnnxApi _api;
};
