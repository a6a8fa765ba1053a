/*
 * Finds the speech library on disk, loads it together with the ONNX runtime and fills a table of
 * function pointers through which callers reach it. `api` is the way in: under the mutex it runs
 * `load` until one run succeeds, and from then on hands out the same table. `load` keeps a fixed
 * order: choose a folder, load the runtime, load the interface library, compare the release,
 * resolve the remaining functions. A step that fails throws SpeechLibraryError before the shared
 * table or the loaded flag is touched.
 */
#include "platform/speech/sherpa_onnx_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutexLocker>

#include "base/files/module_folder.h"
#include "platform/platform_log.h"
#include "platform/speech/speech_library_error.h"

namespace {

// `Fn` is deduced from the slot, so the cast takes the signature declared for that field; nothing
// checks that the exported function really has it, which is why the release must match. A missing
// symbol throws, so a table that was filled completely holds no null pointer.
template <typename Fn>
void resolve(QLibrary& library, Fn& slot, const char* name) {
  slot = reinterpret_cast<Fn>(library.resolve(name));
  if (!slot) {
    throw SpeechLibraryError(QStringLiteral("The speech library %1 lacks the function %2")
                                 .arg(library.fileName(), QLatin1String(name)));
  }
}

}  // namespace

// The static local is initialised once even when several threads arrive together. The object is
// never deleted, so references to it and to its function table stay valid during process exit.
SherpaOnnxLibrary& SherpaOnnxLibrary::instance() {
  static auto* library = [] {
    QStringList folders;
    const QString own = moduleFolder();
    if (!own.isEmpty()) folders << own;
    // Qt knows the executable's folder only once the application object exists. The list is built
    // on the first call and then kept, so that call decides whether this folder is searched.
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath() + QStringLiteral("/data");
    return new SherpaOnnxLibrary(folders);
  }();
  return *library;
}

SherpaOnnxLibrary::SherpaOnnxLibrary(QStringList folders) : _folders(std::move(folders)) {}

SherpaOnnxLibrary::~SherpaOnnxLibrary() = default;  // the library itself stays loaded

QString SherpaOnnxLibrary::interfaceLibraryFileName() {
#if defined(_WIN32)
  return QStringLiteral("sherpa-onnx-c-api.dll");
#elif defined(__APPLE__)
  return QStringLiteral("libsherpa-onnx-c-api.dylib");
#else
  return QStringLiteral("libsherpa-onnx-c-api.so");
#endif
}

QString SherpaOnnxLibrary::runtimeLibraryFileName() {
#if defined(_WIN32)
  return QStringLiteral("onnxruntime.dll");
#elif defined(__APPLE__)
  return QStringLiteral("libonnxruntime.dylib");
#else
  return QStringLiteral("libonnxruntime.so");
#endif
}

const SherpaOnnxApi& SherpaOnnxLibrary::api() {
  // The lock covers the whole load, so a second thread waits for the first one's result instead of
  // loading in parallel. The returned reference can be used without the lock because the table is
  // not written again once `_loaded` is true.
  QMutexLocker lock(&_mutex);
  if (!_loaded) load();
  return _api;
}

void SherpaOnnxLibrary::load() {
  QString folder;
  // The first folder holding the interface library wins. The runtime is not looked for here, so a
  // folder with the interface library but no runtime ends in an error below, not in a try of the
  // next folder.
  for (const QString& candidate : _folders) {
    if (QFileInfo(QDir(candidate).filePath(interfaceLibraryFileName())).isFile()) {
      folder = candidate;
      break;
    }
  }
  if (folder.isEmpty()) {
    throw SpeechLibraryError(QStringLiteral("The speech library %1 was not found in %2")
                                 .arg(interfaceLibraryFileName(), _folders.join(QStringLiteral(", "))));
  }

  // The runtime first, from the same folder, so that the interface library binds to this copy and
  // a missing runtime is named as such.
  QLibrary runtime(QDir(folder).filePath(runtimeLibraryFileName()));
  if (!runtime.load()) {
    throw SpeechLibraryError(QStringLiteral("The speech runtime could not be loaded: %1").arg(runtime.errorString()));
  }
  // Neither QLibrary object unloads its library when it goes out of scope, so the pointers
  // resolved below remain valid after this method returns.
  QLibrary library(QDir(folder).filePath(interfaceLibraryFileName()));
  if (!library.load()) {
    throw SpeechLibraryError(QStringLiteral("The speech library could not be loaded: %1").arg(library.errorString()));
  }

  // A local table is filled first: if a function is missing halfway, `_api` is unchanged,
  // `_loaded` stays false and the next `api` call starts over.
  SherpaOnnxApi api;
  resolve(library, api.getVersionStr, "SherpaOnnxGetVersionStr");
  // The release is compared before the other functions are resolved, so a different release is
  // reported as such and not as a missing function. The match is exact: with 1.13.8 expected,
  // 1.13.9 is refused.
  const char* version = api.getVersionStr();
  if (!version || qstrcmp(version, sherpa_onnx_abi::kReleaseVersion) != 0) {
    throw SpeechLibraryError(QStringLiteral("The speech library %1 is release %2; this build works only with %3")
                                 .arg(library.fileName(), QString::fromUtf8(version ? version : "(unknown)"),
                                      QLatin1String(sherpa_onnx_abi::kReleaseVersion)));
  }

  resolve(library, api.createVoiceActivityDetector, "SherpaOnnxCreateVoiceActivityDetector");
  resolve(library, api.destroyVoiceActivityDetector, "SherpaOnnxDestroyVoiceActivityDetector");
  resolve(library, api.voiceActivityDetectorAcceptWaveform, "SherpaOnnxVoiceActivityDetectorAcceptWaveform");
  resolve(library, api.voiceActivityDetectorEmpty, "SherpaOnnxVoiceActivityDetectorEmpty");
  resolve(library, api.voiceActivityDetectorFront, "SherpaOnnxVoiceActivityDetectorFront");
  resolve(library, api.destroySpeechSegment, "SherpaOnnxDestroySpeechSegment");
  resolve(library, api.voiceActivityDetectorPop, "SherpaOnnxVoiceActivityDetectorPop");
  resolve(library, api.voiceActivityDetectorFlush, "SherpaOnnxVoiceActivityDetectorFlush");

  resolve(library, api.createOfflineRecognizer, "SherpaOnnxCreateOfflineRecognizer");
  resolve(library, api.destroyOfflineRecognizer, "SherpaOnnxDestroyOfflineRecognizer");
  resolve(library, api.createOfflineStream, "SherpaOnnxCreateOfflineStream");
  resolve(library, api.destroyOfflineStream, "SherpaOnnxDestroyOfflineStream");
  resolve(library, api.acceptWaveformOffline, "SherpaOnnxAcceptWaveformOffline");
  resolve(library, api.decodeOfflineStream, "SherpaOnnxDecodeOfflineStream");
  resolve(library, api.getOfflineStreamResult, "SherpaOnnxGetOfflineStreamResult");
  resolve(library, api.destroyOfflineRecognizerResult, "SherpaOnnxDestroyOfflineRecognizerResult");

  resolve(library, api.createSpeakerEmbeddingExtractor, "SherpaOnnxCreateSpeakerEmbeddingExtractor");
  resolve(library, api.destroySpeakerEmbeddingExtractor, "SherpaOnnxDestroySpeakerEmbeddingExtractor");
  resolve(library, api.speakerEmbeddingExtractorDim, "SherpaOnnxSpeakerEmbeddingExtractorDim");
  resolve(library, api.speakerEmbeddingExtractorCreateStream, "SherpaOnnxSpeakerEmbeddingExtractorCreateStream");
  resolve(library, api.speakerEmbeddingExtractorIsReady, "SherpaOnnxSpeakerEmbeddingExtractorIsReady");
  resolve(library, api.speakerEmbeddingExtractorComputeEmbedding,
          "SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding");
  resolve(library, api.speakerEmbeddingExtractorDestroyEmbedding,
          "SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding");
  resolve(library, api.onlineStreamAcceptWaveform, "SherpaOnnxOnlineStreamAcceptWaveform");
  resolve(library, api.onlineStreamInputFinished, "SherpaOnnxOnlineStreamInputFinished");
  resolve(library, api.destroyOnlineStream, "SherpaOnnxDestroyOnlineStream");

  // Reached only when every function was resolved. `load` takes no lock itself and relies on `api`
  // holding the mutex for these two writes.
  _api = api;
  _loaded = true;
  qCInfo(lcPlatform).noquote() << "Speech library" << QLatin1String(version) << "loaded from" << folder;
}
