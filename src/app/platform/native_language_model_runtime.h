// The language-model runtime through its library, loaded at run time (language_model_runtime_abi.h).
//
// The library is looked for only at the given absolute paths (by default beside the module and the
// executable, under the name set at build time), never on the system's search path. When none of
// them loads, or the library lacks a function or speaks another version of the interface, every
// operation fails with LanguageModelRuntimeUnavailable; nothing else is affected.
//
// Every call into the library runs on one worker thread of the runtime, one call at a time, and is
// awaited; the calling thread never blocks. Models, sessions and chats keep the worker alive; one
// dropped without closing is closed on the worker in the background.
#pragma once

#include <QStringList>
#include <memory>

#include "platform/language_model_runtime.h"

namespace native_lm {
class Worker;
}

class NativeLanguageModelRuntime : public LanguageModelRuntime {
 public:
  // `libraryPaths`: candidates tried in order, each an absolute path with or without the
  // platform's prefix and suffix ("…/lm_runtime" finds "…/liblm_runtime.so").
  explicit NativeLanguageModelRuntime(QStringList libraryPaths = defaultLibraryPaths());
  ~NativeLanguageModelRuntime() override;

  // The library named by the build beside the module (data/) and beside the executable; an
  // absolute name set at build time is used alone.
  static QStringList defaultLibraryPaths();

  Task<void> initialize() override;
  Task<bool> isInstalled(QString fileName) override;
  Task<void> install(LanguageModelInstallRequest request, Progress onProgress) override;
  Task<std::shared_ptr<LanguageModel>> open(LanguageModelOpenOptions options) override;

 private:
  std::shared_ptr<native_lm::Worker> _worker;
};
