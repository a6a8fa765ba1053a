// The catalogue of the on-device language model: which model file a target uses, which targets the
// runtime supports, whether the model is installed, and its installation from the network.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "base/async/task.h"
#include "platform/language_model_runtime.h"

struct GemmaModelArtifact {
  QString url;  // https, ending in "/resolve/main/" and the file name
  LanguageModelFileType fileType = LanguageModelFileType::litertlm;
  LanguageModelType modelType = LanguageModelType::gemma4;

  // The part of the address after its last "/".
  QString fileName() const;
};

class GemmaModelRepo {
 public:
  // `target`: the native ABI the model runs on, such as "windows_x64".
  explicit GemmaModelRepo(std::shared_ptr<LanguageModelRuntime> runtime, QString target);

  static GemmaModelArtifact artifactForTarget(const QString& target);
  static bool hasRuntimeSupportForTarget(const QString& target);
  // Throws StateError "On-device Gemma is unavailable for native ABI <target>" when unsupported.
  static void ensureRuntimeSupportedForTarget(const QString& target);

  const QString& target() const { return _target; }
  GemmaModelArtifact activeArtifact() const;
  void ensureRuntimeSupported() const;
  // Whether the active artifact's file is installed; false on any failure.
  Task<bool> isActiveModelInstalled() const;
  // Installs the active artifact (nothing is downloaded when it is installed already); progress in
  // whole percent.
  Task<void> installActiveModel(std::function<void(int percent)> onProgress) const;

 private:
  std::shared_ptr<LanguageModelRuntime> _runtime;
  QString _target;
};
