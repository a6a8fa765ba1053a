/*
 * Keeps one language model open for as long as references to it are held. `acquire` starts or
 * joins a shared open, which installs the model file before opening it; `generate` and
 * `createToolChat` then work on the open model, and the last `release` starts closing it in the
 * background. The model, the running open and the reference count are shared by these coroutines
 * without a lock, so calls must come from one thread, and state may have changed after each
 * `co_await`.
 */
#include "jobs/gemma_engine.h"

#include <QElapsedTimer>
#include <exception>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "base/files/runtime_abi.h"
#include "jobs/jobs_log.h"
#include "jobs/report_agent_tools.h"
#include "platform/native_language_model_runtime.h"

namespace {

// One prompt, one answer: as deterministic as the model allows.
constexpr LanguageModelSampling kGenerateSampling{0.1, 1, 0.95, 7};
constexpr LanguageModelSampling kToolChatSampling{0.2, 1, 0.95, 7};
constexpr int kToolChatTokenBuffer = 512;

void logEngineLine(const QString& line) { qCInfo(lcJobs).noquote() << line; }

}  // namespace

// `_runtime` is declared before `_repo`, so it takes its copy before the parameter is moved from.
// Swapping the two members would leave `_runtime` null.
GemmaEngine::GemmaEngine(std::shared_ptr<LanguageModelRuntime> runtime, QString target)
    : _runtime(runtime), _repo(std::move(runtime), std::move(target)) {}

// The engine is created once and not deleted, so no destructor runs at exit under a coroutine that
// still uses it.
GemmaEngine& GemmaEngine::instance() {
  static GemmaEngine* engine = new GemmaEngine(std::make_shared<NativeLanguageModelRuntime>(), currentRuntimeAbi());
  return *engine;
}

Task<bool> GemmaEngine::isModelDownloaded() {
  Task<bool> check = instance()._repo.isActiveModelInstalled();
  const bool installed = co_await std::move(check);
  co_return installed;
}

Task<void> GemmaEngine::acquire(LogFunction log) {
  if (!log) log = &logEngineLine;
  // An open model needs only one more reference, with nothing to wait for.
  if (_model) {
    ++_refCount;
    co_return;
  }
  // Only the caller that finds no open under way starts one, so the progress lines go to its
  // `log`; those who join it get none.
  if (!_opening.isValid()) _opening = SharedOperation<void>::start(_open(std::move(log)));
  // The local copy identifies the open this caller waited for. By the time it resumes, another
  // waiter may have cleared the member or a newer open may have taken its place, and that one must
  // not be wiped.
  const SharedOperation<void> opening = _opening;
  try {
    Task<void> wait = opening.wait();
    co_await std::move(wait);
  } catch (...) {
    // The next acquire tries again.
    if (_opening == opening) _opening = {};
    throw;
  }
  // Counted only after success, so a failed `acquire` leaves nothing to release. Two callers
  // sharing one open raise the count to 2.
  ++_refCount;
  if (_opening == opening) _opening = {};
}

// The target is checked first, so an unsupported one fails before the runtime is touched.
Task<void> GemmaEngine::checkRuntime() {
  _repo.ensureRuntimeSupported();
  Task<void> init = _runtime->initialize();
  co_await std::move(init);
}

Task<void> GemmaEngine::_open(LogFunction log) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  log(QStringLiteral("🧠 [gemma] initializing…"));
  _repo.ensureRuntimeSupported();
  std::function<void(int)> progress = [log](int percent) { log(QStringLiteral("🧠 [gemma] dl %1%").arg(percent)); };
  Task<void> install = _repo.installActiveModel(std::move(progress));
  co_await std::move(install);
  LanguageModelOpenOptions options;
  options.maxTokens = kMaxTokens;
  options.preferredBackend = LanguageModelBackend::gpu;
  // Reached only once the file is installed. `_model` is set after the open succeeds, so a failure
  // at any step leaves the engine closed. The logged time includes the installation.
  Task<std::shared_ptr<LanguageModel>> opening = _runtime->open(options);
  std::shared_ptr<LanguageModel> model = co_await std::move(opening);
  _model = model;
  log(QStringLiteral("🧠 [gemma] ready backend=%1 (+%2ms)").arg(model->backendName()).arg(stopwatch.elapsed()));
}

void GemmaEngine::release() {
  if (_refCount == 0) return;
  if (--_refCount > 0) return;
  // The model leaves the member before closing begins, so `isOpen()` is false at once and a new
  // `acquire` starts a fresh open.
  std::shared_ptr<LanguageModel> model = std::move(_model);
  _model.reset();
  // `release` is not a coroutine and cannot wait. Since nobody awaits the detached task, `_close`
  // catches and logs its own failures.
  if (model) detach(_close(std::move(model)), "gemma close");
}

Task<void> GemmaEngine::_close(std::shared_ptr<LanguageModel> model) {
  try {
    Task<void> close = model->close();
    co_await std::move(close);
    logEngineLine(QStringLiteral("🧠 [gemma] model closed (memory released)"));
  } catch (...) {
    logEngineLine(QStringLiteral("🧠 [gemma] close failed: ") + describeError(std::current_exception()));
  }
}

Task<std::optional<QString>> GemmaEngine::generate(QString systemInstruction, QString userText) {
  if (!_model) throw StateError(QStringLiteral("GemmaEngine.generate while closed — call acquire()"));
  // Keeps the model object alive across the suspensions below. A final `release` would still close
  // it, so the caller must hold its reference until the answer has arrived.
  const std::shared_ptr<LanguageModel> model = _model;
  LanguageModelSessionSettings settings{kGenerateSampling, std::move(systemInstruction)};
  Task<std::unique_ptr<LanguageModelSession>> opening = model->createSession(std::move(settings));
  const std::unique_ptr<LanguageModelSession> session = co_await std::move(opening);

  QString answer;
  // C++ forbids `co_await` inside a catch handler, so the failure is kept here, the session is
  // closed on either path, and the failure is rethrown afterwards.
  std::exception_ptr failure;
  try {
    Task<void> add = session->addUserText(std::move(userText));
    co_await std::move(add);
    while (true) {
      Task<std::optional<QString>> next = session->nextPiece();
      const std::optional<QString> piece = co_await std::move(next);
      // Only an absent piece ends the answer; an empty one is skipped and reading goes on.
      if (!piece) break;
      if (!piece->isEmpty()) answer += *piece;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // A failing close is only logged, so it neither discards a finished answer nor hides the earlier
  // failure.
  try {
    Task<void> close = session->close();
    co_await std::move(close);
  } catch (...) {
    qCDebug(lcJobs).noquote() << QStringLiteral("🧠 [gemma] session close failed (ignored): ") +
                                     describeError(std::current_exception());
  }
  if (failure) std::rethrow_exception(failure);

  answer = answer.trimmed();
  if (answer.isEmpty()) co_return std::nullopt;
  co_return answer;
}

Task<std::unique_ptr<LanguageModelChat>> GemmaEngine::createToolChat(QString systemInstruction) {
  if (!_model) throw StateError(QStringLiteral("GemmaEngine.createToolChat while closed — call acquire()"));
  const std::shared_ptr<LanguageModel> model = _model;
  LanguageModelChatSettings settings;
  settings.sampling = kToolChatSampling;
  settings.tokenBuffer = kToolChatTokenBuffer;
  settings.functionCalls = true;
  settings.toolChoice = LanguageModelToolChoice::automatic;
  // The model type follows the target, as the installed file does: "android_x64" gives qwen,
  // "windows_x64" gives gemma4.
  settings.modelType = GemmaModelRepo::artifactForTarget(_repo.target()).modelType;
  settings.systemInstruction = std::move(systemInstruction);
  settings.tools = reportAgentTools();
  Task<std::unique_ptr<LanguageModelChat>> opening = model->createChat(std::move(settings));
  std::unique_ptr<LanguageModelChat> chat = co_await std::move(opening);
  co_return chat;
}
