/*
 * Plays a language-model runtime from a script, with one `State` shared by the runtime and the
 * models, sessions and chats it creates, so what a test changes in the script or gates reaches
 * steps that run later. Control runs from `install`, which makes a file active, to `open`, which
 * needs an active file, and on to the sessions and chats of the opened model. These share a handle
 * with their model, and once it is closed their text and reading calls throw.
 */
#include "support/scripted_language_model_runtime.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <chrono>

namespace {

using State = ScriptedLanguageModelRuntime::State;

// Lets the caller's frame return first, as a call into a worker would.
Task<void> nextTurn() {
  // A zero timer still resumes only from the event loop, so a caller that never runs the loop gets
  // no further than this wait.
  Task<void> sleep = QCoro::sleepFor(std::chrono::milliseconds(0));
  co_await std::move(sleep);
}

// Takes the failure off the queue before throwing it, so each is used once: with two queued, the
// first two calls throw and the third passes.
void throwNext(std::deque<std::exception_ptr>& failures) {
  if (failures.empty()) return;
  std::exception_ptr failure = failures.front();
  failures.pop_front();
  std::rethrow_exception(failure);
}

// Held by the model and by its sessions and chats, so the closed flag can still be read after the
// model object is gone.
struct ModelHandle {
  bool closed = false;
};

// Callers check after their wait, so a model closed while a call is waiting fails that call too.
void requireOpen(const ModelHandle& model) {
  if (model.closed) throw LanguageModelRuntimeError(QStringLiteral("the model is closed"));
}

class ScriptedSession : public LanguageModelSession {
 public:
  ScriptedSession(std::shared_ptr<State> state, std::shared_ptr<ModelHandle> model, QStringList answer)
      : _state(std::move(state)), _model(std::move(model)), _answer(std::move(answer)) {}

  Task<void> addUserText(QString text) override {
    co_await nextTurn();
    requireOpen(*_model);
    _state->calls.userTexts << text;
  }

  Task<std::optional<QString>> nextPiece() override {
    co_await nextTurn();
    // Only the first piece waits for the gate. The future is taken before the wait because
    // `releaseAnswers` drops the promise from the state.
    if (_next == 0 && _state->answerGate) {
      QFuture<void> gate = _state->answerGate->future();
      co_await gate;
    }
    requireOpen(*_model);
    // Checked before the end of the answer: with a limit of 2 and an answer of two pieces, both
    // are given and the third call throws instead of reporting the end.
    if (_state->script.failAfterPieces && _next >= *_state->script.failAfterPieces)
      throw LanguageModelRuntimeError(QStringLiteral("scripted reading failure"));
    if (_next >= _answer.size()) co_return std::nullopt;
    const QString piece = _answer.at(_next++);
    co_return piece;
  }

  Task<void> close() override {
    co_await nextTurn();
    // Counted before the failure is thrown, so a failing close counts as well. The failure is not
    // used up; it recurs at each close while it is set.
    ++_state->calls.sessionClose;
    if (_state->script.sessionCloseFailure) std::rethrow_exception(_state->script.sessionCloseFailure);
  }

 private:
  std::shared_ptr<State> _state;
  std::shared_ptr<ModelHandle> _model;
  QStringList _answer;
  qsizetype _next = 0;
};

class ScriptedChat : public LanguageModelChat {
 public:
  ScriptedChat(std::shared_ptr<State> state, std::shared_ptr<ModelHandle> model)
      : _state(std::move(state)), _model(std::move(model)) {}

  Task<void> addUserText(QString text) override {
    co_await nextTurn();
    requireOpen(*_model);
    _state->calls.userTexts << text;
  }
  Task<void> addToolResponse(QString toolName, QString json) override {
    co_await nextTurn();
    requireOpen(*_model);
    // Shares the list with the user texts, as name, colon and JSON, so a test sees both kinds in
    // the order they came.
    _state->calls.userTexts << toolName + QLatin1Char(':') + json;
  }
  Task<LanguageModelChatResponse> generateResponse() override {
    co_await nextTurn();
    requireOpen(*_model);
    // Runs before a failure or response is picked, so the callback can still queue the one this
    // very call will give.
    if (_state->script.whileChatResponds) _state->script.whileChatResponds();
    // A failure leaves the queued responses alone; the next successful call gets the one at the
    // front.
    if (!_state->script.chatResponseFailures.empty()) {
      const std::exception_ptr failure = _state->script.chatResponseFailures.front();
      _state->script.chatResponseFailures.pop_front();
      std::rethrow_exception(failure);
    }
    LanguageModelChatResponse response;
    if (!_state->script.chatResponses.empty()) {
      response = _state->script.chatResponses.front();
      _state->script.chatResponses.pop_front();
    }
    co_return response;
  }

 private:
  std::shared_ptr<State> _state;
  std::shared_ptr<ModelHandle> _model;
};

class ScriptedModel : public LanguageModel {
 public:
  // The backend is copied when the model is created, so a later change in the script affects only
  // models opened afterwards.
  explicit ScriptedModel(std::shared_ptr<State> state)
      : _state(std::move(state)), _handle(std::make_shared<ModelHandle>()), _backend(_state->script.backend) {}

  QString backendName() const override { return _backend; }

  Task<std::unique_ptr<LanguageModelSession>> createSession(LanguageModelSessionSettings settings) override {
    co_await nextTurn();
    requireOpen(*_handle);
    ++_state->calls.sessionOpen;
    _state->calls.lastSession = settings;
    _state->calls.systemInstructions << settings.systemInstruction;
    // The answer is bound to the session here. One queued later goes to a later session, and a
    // session that finds none ends at its first reading.
    QStringList answer;
    if (!_state->script.answers.empty()) {
      answer = _state->script.answers.front();
      _state->script.answers.pop_front();
    }
    co_return std::make_unique<ScriptedSession>(_state, _handle, answer);
  }

  Task<std::unique_ptr<LanguageModelChat>> createChat(LanguageModelChatSettings settings) override {
    co_await nextTurn();
    requireOpen(*_handle);
    ++_state->calls.chatOpen;
    _state->calls.lastChat = settings;
    co_return std::make_unique<ScriptedChat>(_state, _handle);
  }

  Task<void> close() override {
    co_await nextTurn();
    ++_state->calls.modelClose;
    // Set before the failure is thrown, so a close that fails still leaves the model closed.
    _handle->closed = true;
    if (_state->script.modelCloseFailure) std::rethrow_exception(_state->script.modelCloseFailure);
  }

 private:
  std::shared_ptr<State> _state;
  std::shared_ptr<ModelHandle> _handle;
  QString _backend;
};

}  // namespace

ScriptedLanguageModelRuntime::ScriptedLanguageModelRuntime() : _state(std::make_shared<State>()) {}

void ScriptedLanguageModelRuntime::holdInstalls() {
  _state->gate = std::make_shared<QPromise<void>>();
  _state->gate->start();
}

void ScriptedLanguageModelRuntime::openGate() {
  if (!_state->gate) return;
  _state->gate->finish();
  // Without the reset, `install` would go on finding a gate; with it, later installs pass straight
  // through.
  _state->gate.reset();
}

void ScriptedLanguageModelRuntime::holdAnswers() {
  _state->answerGate = std::make_shared<QPromise<void>>();
  _state->answerGate->start();
}

void ScriptedLanguageModelRuntime::releaseAnswers() {
  if (!_state->answerGate) return;
  _state->answerGate->finish();
  _state->answerGate.reset();
}

Task<void> ScriptedLanguageModelRuntime::initialize() {
  // The coroutine holds the state itself, so the code after the wait does not depend on this
  // runtime object still existing.
  auto state = _state;
  co_await nextTurn();
  ++state->calls.initialize;
  throwNext(state->script.initializeFailures);
}

Task<bool> ScriptedLanguageModelRuntime::isInstalled(QString fileName) {
  auto state = _state;
  co_await nextTurn();
  const bool installed = state->script.installed.contains(fileName);
  co_return installed;
}

Task<void> ScriptedLanguageModelRuntime::install(LanguageModelInstallRequest request, Progress onProgress) {
  auto state = _state;
  // Recorded before the waits, so a test can see the request while the install is still held.
  ++state->calls.install;
  state->calls.lastInstall = request;
  co_await nextTurn();
  if (state->gate) {
    QFuture<void> gate = state->gate->future();
    co_await gate;
  }
  // Thrown after the gate opens and before any change, so a failed install leaves the installed
  // files and the active one as they were.
  throwNext(state->script.installFailures);
  const QString fileName = request.url.mid(request.url.lastIndexOf(QLatin1Char('/')) + 1);
  // A file already installed reports no progress and counts no download, but still becomes the
  // active one below.
  if (!state->script.installed.contains(fileName)) {
    ++state->calls.downloads;
    for (int percent : std::as_const(state->script.progress))
      if (onProgress) onProgress(percent);
    state->script.installed.insert(fileName);
  }
  state->active = fileName;
}

Task<std::shared_ptr<LanguageModel>> ScriptedLanguageModelRuntime::open(LanguageModelOpenOptions options) {
  auto state = _state;
  ++state->calls.open;
  state->calls.lastOpen = options;
  co_await nextTurn();
  throwNext(state->script.openFailures);
  // Filling `installed` in the script is not enough for this check: only a completed `install`
  // sets `active`.
  if (!state->active) throw LanguageModelRuntimeError(QStringLiteral("no model installed"));
  co_return std::make_shared<ScriptedModel>(state);
}
