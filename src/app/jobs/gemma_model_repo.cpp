/*
 * Chooses the model file for a target and drives the runtime to check for it or install it. Both
 * coroutines follow the same order: confirm that the target is supported, initialize the runtime,
 * then make the request. They differ in failure: the check turns it into false, while the
 * installation passes it on to its caller.
 */
#include "jobs/gemma_model_repo.h"

#include <exception>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "jobs/jobs_log.h"
#include "language_model_config.h"

// "a/b.task" has its last slash at index 1, so the name starts at 2: "b.task". Without a slash the
// index is -1 and the whole string is returned.
QString GemmaModelArtifact::fileName() const { return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1); }

GemmaModelRepo::GemmaModelRepo(std::shared_ptr<LanguageModelRuntime> runtime, QString target)
    : _runtime(std::move(runtime)), _target(std::move(target)) {}

GemmaModelArtifact GemmaModelRepo::artifactForTarget(const QString& target) {
  // Every other target, even an unsupported one, falls through to the Gemma file, so getting an
  // artifact does not prove that the target can run it.
  if (target == u"android_x64" || target == u"android_arm") {
    return {QString::fromUtf8(build_config::kQwenModelUrl), LanguageModelFileType::task, LanguageModelType::qwen};
  }
  return {QString::fromUtf8(build_config::kGemmaModelUrl), LanguageModelFileType::litertlm,
          LanguageModelType::gemma4};
}

bool GemmaModelRepo::hasRuntimeSupportForTarget(const QString& target) {
  // The match is exact and case-sensitive; "windows_arm64", for one, is refused.
  static const QStringList supported = {
      QStringLiteral("android_arm"), QStringLiteral("android_arm64"), QStringLiteral("android_x64"),
      QStringLiteral("ios_arm64"),   QStringLiteral("linux_arm64"),   QStringLiteral("linux_x64"),
      QStringLiteral("macos_arm64"), QStringLiteral("windows_x64"),
  };
  return supported.contains(target);
}

void GemmaModelRepo::ensureRuntimeSupportedForTarget(const QString& target) {
  if (!hasRuntimeSupportForTarget(target))
    throw StateError(QStringLiteral("On-device Gemma is unavailable for native ABI ") + target);
}

GemmaModelArtifact GemmaModelRepo::activeArtifact() const { return artifactForTarget(_target); }

void GemmaModelRepo::ensureRuntimeSupported() const { ensureRuntimeSupportedForTarget(_target); }

Task<bool> GemmaModelRepo::isActiveModelInstalled() const {
  try {
    // Inside the `try`, so that an unsupported target also ends as false rather than as an
    // exception.
    ensureRuntimeSupported();
    const std::shared_ptr<LanguageModelRuntime> runtime = _runtime;
    const QString fileName = activeArtifact().fileName();
    Task<void> init = runtime->initialize();
    co_await std::move(init);
    Task<bool> check = runtime->isInstalled(fileName);
    const bool installed = co_await std::move(check);
    co_return installed;
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("🧠 [gemma] installed check: ") +
                                     describeError(std::current_exception());
  }
  co_return false;
}

Task<void> GemmaModelRepo::installActiveModel(std::function<void(int percent)> onProgress) const {
  ensureRuntimeSupported();
  // The local copy keeps the runtime alive while the coroutine is suspended.
  const std::shared_ptr<LanguageModelRuntime> runtime = _runtime;
  const GemmaModelArtifact artifact = activeArtifact();
  Task<void> init = runtime->initialize();
  co_await std::move(init);
  LanguageModelInstallRequest request{artifact.url, artifact.fileType, artifact.modelType};
  Task<void> install = runtime->install(std::move(request), std::move(onProgress));
  co_await std::move(install);
}
