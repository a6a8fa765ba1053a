/*
 * Runs a language model through a C library that is loaded at run time and called from a single
 * worker thread. Each operation is packed into a function that Worker::run queues; the first one
 * to run loads the library, and a failure travels back as text in an Outcome to be thrown to the
 * awaiting caller. A model, its sessions and its chats share the Worker and one ModelState, whose
 * closed flag blocks calls on handles that went away with the model. Destructors queue the native
 * close without waiting, behind the calls already queued.
 */
#include "platform/native_language_model_runtime.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QThreadPool>
#include <QtConcurrent>
#include <exception>
#include <type_traits>

#include "base/async/stream.h"
#include "language_model_config.h"
#include "platform/language_model_runtime_abi.h"
#include "platform/platform_log.h"

namespace native_lm {

// The library's functions. Touched only on the worker thread.
struct Api {
  explicit Api(QStringList paths) : libraryPaths(std::move(paths)) {}

  // Candidates in order of preference: the first absolute path that loads wins.
  QStringList libraryPaths;
  // Set before the attempt, so a failed load is not tried again for as long as this Api lives.
  bool attempted = false;
  QString unavailable;  // why the library cannot be used; empty once it is loaded
  // Destroying a QLibrary does not unload the library; the explicit unload() in ensureLoaded does
  // that after a failed symbol or version check.
  QLibrary library;

  dr_lm_abi_version_fn abiVersion = nullptr;
  dr_lm_last_error_fn lastError = nullptr;
  dr_lm_free_fn freeText = nullptr;
  dr_lm_initialize_fn initialize = nullptr;
  dr_lm_is_installed_fn isInstalled = nullptr;
  dr_lm_install_fn install = nullptr;
  dr_lm_open_fn open = nullptr;
  dr_lm_model_backend_fn modelBackend = nullptr;
  dr_lm_model_close_fn modelClose = nullptr;
  dr_lm_session_open_fn sessionOpen = nullptr;
  dr_lm_session_add_text_fn sessionAddText = nullptr;
  dr_lm_session_next_fn sessionNext = nullptr;
  dr_lm_session_close_fn sessionClose = nullptr;
  dr_lm_chat_open_fn chatOpen = nullptr;
  dr_lm_chat_add_text_fn chatAddText = nullptr;
  dr_lm_chat_add_tool_response_fn chatAddToolResponse = nullptr;
  dr_lm_chat_respond_fn chatRespond = nullptr;
  dr_lm_chat_close_fn chatClose = nullptr;
};

namespace {

const QString kUnavailable = QStringLiteral("On-device language-model runtime unavailable: ");

// Stores the address even when it is null, so a slot may be called only after its result was
// checked.
template <typename Fn>
bool resolve(QLibrary& library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(library.resolve(name));
  return slot != nullptr;
}

// Loads the library on first use; afterwards gives the outcome of that attempt. Only names are
// reported, never the folders (they may hold the user's name).
void ensureLoaded(Api& api) {
  if (!api.attempted) {
    api.attempted = true;
    // The first path supplies the name for messages. value(0) gives an empty string for an empty
    // list, which then ends in the "not found" message instead of an out-of-range access.
    const QString name = QFileInfo(api.libraryPaths.value(0)).fileName();
    bool loaded = false;
    for (const QString& path : std::as_const(api.libraryPaths)) {
      // A bare name would make the system loader search folders of its own, so relative entries
      // are skipped.
      if (!QDir::isAbsolutePath(path)) continue;
      api.library.setFileName(path);
      if (api.library.load()) {
        loaded = true;
        break;
      }
    }
    if (!loaded) {
      api.unavailable = kUnavailable + QStringLiteral("library \"%1\" not found or not loadable").arg(name);
    } else {
      struct Symbol {
        const char* name;
        bool ok;
      };
      // All symbols are resolved before any is judged. The message names the first missing one in
      // the order of this table, and a new function in Api needs an entry here as well as a slot.
      const Symbol symbols[] = {
          {"dr_lm_abi_version", resolve(api.library, "dr_lm_abi_version", api.abiVersion)},
          {"dr_lm_last_error", resolve(api.library, "dr_lm_last_error", api.lastError)},
          {"dr_lm_free", resolve(api.library, "dr_lm_free", api.freeText)},
          {"dr_lm_initialize", resolve(api.library, "dr_lm_initialize", api.initialize)},
          {"dr_lm_is_installed", resolve(api.library, "dr_lm_is_installed", api.isInstalled)},
          {"dr_lm_install", resolve(api.library, "dr_lm_install", api.install)},
          {"dr_lm_open", resolve(api.library, "dr_lm_open", api.open)},
          {"dr_lm_model_backend", resolve(api.library, "dr_lm_model_backend", api.modelBackend)},
          {"dr_lm_model_close", resolve(api.library, "dr_lm_model_close", api.modelClose)},
          {"dr_lm_session_open", resolve(api.library, "dr_lm_session_open", api.sessionOpen)},
          {"dr_lm_session_add_text", resolve(api.library, "dr_lm_session_add_text", api.sessionAddText)},
          {"dr_lm_session_next", resolve(api.library, "dr_lm_session_next", api.sessionNext)},
          {"dr_lm_session_close", resolve(api.library, "dr_lm_session_close", api.sessionClose)},
          {"dr_lm_chat_open", resolve(api.library, "dr_lm_chat_open", api.chatOpen)},
          {"dr_lm_chat_add_text", resolve(api.library, "dr_lm_chat_add_text", api.chatAddText)},
          {"dr_lm_chat_add_tool_response",
           resolve(api.library, "dr_lm_chat_add_tool_response", api.chatAddToolResponse)},
          {"dr_lm_chat_respond", resolve(api.library, "dr_lm_chat_respond", api.chatRespond)},
          {"dr_lm_chat_close", resolve(api.library, "dr_lm_chat_close", api.chatClose)},
      };
      for (const Symbol& symbol : symbols) {
        if (!symbol.ok) {
          api.unavailable = kUnavailable + QStringLiteral("library \"%1\" lacks %2")
                                               .arg(name, QString::fromLatin1(symbol.name));
          break;
        }
      }
      // The empty check must come first: with a symbol missing, abiVersion itself may be null.
      if (api.unavailable.isEmpty() && api.abiVersion() != DR_LM_ABI_VERSION) {
        api.unavailable = kUnavailable + QStringLiteral("library \"%1\" speaks interface version %2, not %3")
                                             .arg(name)
                                             .arg(api.abiVersion())
                                             .arg(DR_LM_ABI_VERSION);
      }
      // Unloading leaves the resolved slots pointing at nothing. They are not called afterwards,
      // because a non-empty reason makes ensureLoaded throw before the queued function runs.
      if (!api.unavailable.isEmpty()) api.library.unload();
    }
    if (!api.unavailable.isEmpty()) qCWarning(lcPlatform).noquote() << QStringLiteral("⚠️ ") + api.unavailable;
  }
  if (!api.unavailable.isEmpty()) throw LanguageModelRuntimeUnavailable(api.unavailable);
}

// Throws the runtime's description of a failed call.
void check(const Api& api, int status, const char* what) {
  if (status == 0) return;
  // The text is valid just until the next library call on this thread, so it is read at once and
  // copied into a QString. With status 3 and no text, a failed "open" reads "open failed: error
  // 3".
  const char* detail = api.lastError();
  const QString reason = detail && *detail ? QString::fromUtf8(detail) : QStringLiteral("error %1").arg(status);
  throw LanguageModelRuntimeError(QString::fromLatin1(what) + QStringLiteral(" failed: ") + reason);
}

// A text handed out by the library, freed with the library's function.
QString takeText(const Api& api, char* text) {
  // The copy has to be made before the library frees its buffer. Callers rule out NULL beforehand.
  QString out = QString::fromUtf8(text);
  api.freeText(text);
  return out;
}

// Closures store the returned bytes by value, which keeps constData() valid until the worker has
// made the call. A null QString gives an empty, NUL-terminated text, not a null pointer.
QByteArray utf8(const QString& text) { return text.toUtf8(); }

dr_lm_sampling toNative(const LanguageModelSampling& s) {
  return {static_cast<float>(s.temperature), s.topK, static_cast<float>(s.topP), s.randomSeed};
}

int toNative(LanguageModelType type) {
  // Whatever is not qwen maps to the Gemma 4 constant, so a further enum value needs a case of its
  // own here.
  return type == LanguageModelType::qwen ? DR_LM_MODEL_QWEN : DR_LM_MODEL_GEMMA4;
}

int toNative(LanguageModelFileType type) {
  return type == LanguageModelFileType::task ? DR_LM_FILE_TASK : DR_LM_FILE_LITERTLM;
}

// No tools give "[]", which is still a valid array for the library. The ordered JSON type keeps
// the keys in the order they are set.
QByteArray toolsJson(const std::vector<LanguageModelTool>& tools) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const LanguageModelTool& tool : tools) {
    nlohmann::ordered_json entry = nlohmann::ordered_json::object();
    entry["name"] = tool.name.toStdString();
    entry["description"] = tool.description.toStdString();
    entry["parameters"] = tool.parameters;
    list.push_back(std::move(entry));
  }
  return QByteArray::fromStdString(list.dump());
}

// Accepts either form of answer: a missing key gives an empty text or an empty list, so {"text":
// "Hi"} becomes the text "Hi" with no calls. An entry of functionCalls that is not an object
// becomes a call with an empty name and no arguments. Text that is not a JSON object is an error.
LanguageModelChatResponse parseResponse(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    throw LanguageModelRuntimeError(QStringLiteral("chat response is not a JSON object"));
  const QJsonObject object = doc.object();
  LanguageModelChatResponse response;
  const QJsonArray calls = object.value(QStringLiteral("functionCalls")).toArray();
  for (const QJsonValue& call : calls) {
    const QJsonObject c = call.toObject();
    response.functionCalls.push_back(
        {c.value(QStringLiteral("name")).toString(), c.value(QStringLiteral("args")).toObject().toVariantMap()});
  }
  response.text = object.value(QStringLiteral("text")).toString();
  return response;
}

}  // namespace

// What a call on the worker gave: its value, or the failure to throw on the caller's side.
template <typename T>
struct Outcome {
  // There is no std::optional<void>, so a void call uses a bool in its place. For other types the
  // optional stays empty when the call failed.
  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
  bool failed = false;
  // Keeps the one distinction the caller needs, since the exception object itself does not cross
  // the threads: a library that cannot be used against a call that failed.
  bool unavailable = false;
  QString error;
};

// The runtime's one thread. Calls run in the order they were made.
class Worker {
 public:
  explicit Worker(QStringList paths) : _api(std::make_shared<Api>(std::move(paths))) {
    _pool.setMaxThreadCount(1);
    _pool.setExpiryTimeout(-1);  // the same thread for every call, as the library may expect
  }

  // Runs `fn` on the worker and gives its result; its failure is thrown here.
  template <typename T>
  static Task<T> run(std::shared_ptr<Worker> worker, std::function<T(Api&)> fn) {
    // The closure holds the Api but not the Worker. If it held the last reference to the Worker,
    // the pool would be destroyed on its own thread and wait for itself. The worker parameter,
    // taken by value, keeps the pool alive in this coroutine instead.
    auto api = worker->_api;
    QFuture<Outcome<T>> future = QtConcurrent::run(&worker->_pool, [api, fn = std::move(fn)]() {
      Outcome<T> outcome;
      // Exceptions are caught inside the task because QtConcurrent would deliver one that is not a
      // QException as QUnhandledException, hiding its type and message.
      try {
        ensureLoaded(*api);
        if constexpr (std::is_void_v<T>) {
          fn(*api);
          outcome.value = true;
        } else {
          outcome.value = fn(*api);
        }
      } catch (const LanguageModelRuntimeUnavailable& e) {
        outcome.failed = true;
        outcome.unavailable = true;
        outcome.error = e.message();
      } catch (...) {
        // Other exception types are reduced to their description and reach the caller as
        // LanguageModelRuntimeError.
        outcome.failed = true;
        outcome.error = describeError(std::current_exception());
      }
      return outcome;
    });
    co_await future;
    Outcome<T> outcome = future.result();
    if (outcome.failed) {
      if (outcome.unavailable) throw LanguageModelRuntimeUnavailable(outcome.error);
      throw LanguageModelRuntimeError(outcome.error);
    }
    // The value is set whenever the call did not fail. In nextPiece T is itself an optional: at
    // the end of the answer the outer one is set and holds an empty inner one, so the dereference
    // is still valid.
    if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
  }

  // Runs `fn` on the worker without waiting for it; a failure is logged.
  void post(std::function<void(Api&)> fn, const char* what) {
    auto api = _api;
    _pool.start([api, fn = std::move(fn), what]() {
      // Nobody waits for this task, so an exception must end here, in the log.
      try {
        ensureLoaded(*api);
        fn(*api);
      } catch (...) {
        const QString error = describeError(std::current_exception());
        qCWarning(lcPlatform).noquote() << QStringLiteral("⚠️ language model %1: %2").arg(QString::fromLatin1(what), error);
      }
    });
  }

 private:
  std::shared_ptr<Api> _api;
  // Destroying the pool blocks until its queued tasks are done, so closes posted by destructors
  // still run when the last reference to the Worker goes.
  QThreadPool _pool;
};

namespace {

// A native handle and whether it was freed. Touched only on the worker thread.
template <typename Handle>
struct HandleState {
  Handle* handle = nullptr;
  // Needs no lock: the flag is read and set in functions that run on the worker, one after
  // another. The object is shared, so queued functions can consult it after the wrapper that made
  // it is gone.
  bool closed = false;
};

using ModelState = HandleState<dr_lm_model>;

void requireOpen(const ModelState& model) {
  if (model.closed) throw LanguageModelRuntimeError(QStringLiteral("the model is closed"));
}

// A streamed exchange on a model: text goes in with addUserText, and the answer comes out piece by
// piece until nextPiece gives no value. It shares the model's state and therefore notices when the
// model was closed first.
class NativeSession : public LanguageModelSession {
 public:
  NativeSession(std::shared_ptr<Worker> worker, std::shared_ptr<ModelState> model, dr_lm_session* handle)
      : _worker(std::move(worker)), _model(std::move(model)), _state(std::make_shared<HandleState<dr_lm_session>>()) {
    _state->handle = handle;
  }
  ~NativeSession() override {
    if (_closeRequested) return;
    // The queued function runs after this object is gone, so it takes its own references and does
    // not capture this.
    auto model = _model;
    auto state = _state;
    _worker->post([model, state](Api& api) { closeOn(api, *model, *state); }, "session close");
  }

  Task<void> addUserText(QString text) override {
    auto model = _model;
    auto state = _state;
    // The text is converted before queueing, and the closure owns the bytes the library will read.
    std::function<void(Api&)> fn = [model, state, text = utf8(text)](Api& api) {
      requireLive(*model, *state);
      check(api, api.sessionAddText(state->handle, text.constData()), "session add text");
    };
    Task<void> call = Worker::run<void>(_worker, std::move(fn));
    co_await std::move(call);
  }

  Task<std::optional<QString>> nextPiece() override {
    auto model = _model;
    auto state = _state;
    std::function<std::optional<QString>(Api&)> fn = [model, state](Api& api) -> std::optional<QString> {
      requireLive(*model, *state);
      char* piece = nullptr;
      check(api, api.sessionNext(state->handle, &piece), "session next");
      // NULL marks the end of the answer. An empty string is still a piece and does not end it.
      if (!piece) return std::nullopt;
      return takeText(api, piece);
    };
    Task<std::optional<QString>> call = Worker::run<std::optional<QString>>(_worker, std::move(fn));
    std::optional<QString> piece = co_await std::move(call);
    co_return piece;
  }

  Task<void> close() override {
    // Set when the close is requested, not when it is done, so the destructor does not queue a
    // second one. A repeated close() is harmless because closeOn returns early.
    _closeRequested = true;
    auto model = _model;
    auto state = _state;
    std::function<void(Api&)> fn = [model, state](Api& api) { closeOn(api, *model, *state); };
    Task<void> call = Worker::run<void>(_worker, std::move(fn));
    co_await std::move(call);
  }

 private:
  static void requireLive(const ModelState& model, const HandleState<dr_lm_session>& state) {
    requireOpen(model);
    if (state.closed) throw LanguageModelRuntimeError(QStringLiteral("the session is closed"));
  }
  // A closed model has freed its sessions with it.
  static void closeOn(Api& api, const ModelState& model, HandleState<dr_lm_session>& state) {
    if (state.closed) return;
    // Marked before the native call, so a close that fails is not repeated on the same handle. If
    // the model was closed first, the session is just marked: its handle was freed with the model
    // and must not reach sessionClose.
    state.closed = true;
    if (model.closed) return;
    check(api, api.sessionClose(state.handle), "session close");
  }

  std::shared_ptr<Worker> _worker;
  std::shared_ptr<ModelState> _model;
  std::shared_ptr<HandleState<dr_lm_session>> _state;
  bool _closeRequested = false;
};

// A conversation that can call tools. It has no close of its own: the destructor queues it. The
// other methods check the model alone, because the chat's handle is closed by a task that runs
// behind the calls queued before it.
class NativeChat : public LanguageModelChat {
 public:
  NativeChat(std::shared_ptr<Worker> worker, std::shared_ptr<ModelState> model, dr_lm_chat* handle)
      : _worker(std::move(worker)), _model(std::move(model)), _state(std::make_shared<HandleState<dr_lm_chat>>()) {
    _state->handle = handle;
  }
  ~NativeChat() override {
    auto model = _model;
    auto state = _state;
    _worker->post(
        [model, state](Api& api) {
          if (state->closed || model->closed) return;
          state->closed = true;
          check(api, api.chatClose(state->handle), "chat close");
        },
        "chat close");
  }

  Task<void> addUserText(QString text) override {
    auto model = _model;
    auto state = _state;
    std::function<void(Api&)> fn = [model, state, text = utf8(text)](Api& api) {
      requireOpen(*model);
      check(api, api.chatAddText(state->handle, text.constData()), "chat add text");
    };
    Task<void> call = Worker::run<void>(_worker, std::move(fn));
    co_await std::move(call);
  }

  Task<void> addToolResponse(QString toolName, QString json) override {
    auto model = _model;
    auto state = _state;
    std::function<void(Api&)> fn = [model, state, name = utf8(toolName), body = utf8(json)](Api& api) {
      requireOpen(*model);
      check(api, api.chatAddToolResponse(state->handle, name.constData(), body.constData()), "chat tool response");
    };
    Task<void> call = Worker::run<void>(_worker, std::move(fn));
    co_await std::move(call);
  }

  Task<LanguageModelChatResponse> generateResponse() override {
    auto model = _model;
    auto state = _state;
    std::function<LanguageModelChatResponse(Api&)> fn = [model, state](Api& api) {
      requireOpen(*model);
      char* response = nullptr;
      check(api, api.chatRespond(state->handle, &response), "chat respond");
      // Success without a response is an error here, unlike in a session, where NULL ends the
      // answer.
      if (!response) throw LanguageModelRuntimeError(QStringLiteral("chat respond gave no response"));
      // takeText frees the library's buffer before parsing starts, so a parse error leaks nothing.
      return parseResponse(takeText(api, response));
    };
    Task<LanguageModelChatResponse> call = Worker::run<LanguageModelChatResponse>(_worker, std::move(fn));
    LanguageModelChatResponse response = co_await std::move(call);
    co_return response;
  }

 private:
  std::shared_ptr<Worker> _worker;
  std::shared_ptr<ModelState> _model;
  std::shared_ptr<HandleState<dr_lm_chat>> _state;
};

class NativeModel : public LanguageModel {
 public:
  NativeModel(std::shared_ptr<Worker> worker, dr_lm_model* handle, QString backend)
      : _worker(std::move(worker)), _state(std::make_shared<ModelState>()), _backend(std::move(backend)) {
    _state->handle = handle;
  }
  ~NativeModel() override {
    // After close() the handle is already dealt with or queued to be. Otherwise dropping the last
    // reference to the model closes it, and sessions or chats that still exist then fail with "the
    // model is closed".
    if (_closeRequested) return;
    auto state = _state;
    _worker->post([state](Api& api) { closeOn(api, *state); }, "model close");
  }

  // The name was copied when the model was opened, so this needs no call on the worker and works
  // after close() too.
  QString backendName() const override { return _backend; }

  Task<std::unique_ptr<LanguageModelSession>> createSession(LanguageModelSessionSettings settings) override {
    auto state = _state;
    // Settings are converted on the caller's side and stored in the closure; the pointers passed
    // to sessionOpen refer to these copies and stay valid for the call.
    std::function<dr_lm_session*(Api&)> fn = [state, sampling = toNative(settings.sampling),
                                              instruction = utf8(settings.systemInstruction)](Api& api) {
      requireOpen(*state);
      dr_lm_session* session = nullptr;
      check(api, api.sessionOpen(state->handle, &sampling, instruction.constData(), &session), "session open");
      return session;
    };
    Task<dr_lm_session*> call = Worker::run<dr_lm_session*>(_worker, std::move(fn));
    dr_lm_session* handle = co_await std::move(call);
    // The members are read after the await, so the model object must stay alive until this call
    // completes. The session takes over the handle and shares the model's state.
    co_return std::make_unique<NativeSession>(_worker, _state, handle);
  }

  Task<std::unique_ptr<LanguageModelChat>> createChat(LanguageModelChatSettings settings) override {
    auto state = _state;
    dr_lm_chat_settings native{};
    native.sampling = toNative(settings.sampling);
    native.token_buffer = settings.tokenBuffer;
    native.function_calls = settings.functionCalls ? 1 : 0;
    native.tool_choice = DR_LM_TOOL_CHOICE_AUTO;
    native.model_type = toNative(settings.modelType);
    // The tools are serialised here, before queueing, so a failure in toolsJson comes from the
    // caller's side and not from the worker.
    std::function<dr_lm_chat*(Api&)> fn = [state, native, instruction = utf8(settings.systemInstruction),
                                           tools = toolsJson(settings.tools)](Api& api) {
      requireOpen(*state);
      dr_lm_chat* chat = nullptr;
      check(api, api.chatOpen(state->handle, &native, instruction.constData(), tools.constData(), &chat), "chat open");
      return chat;
    };
    Task<dr_lm_chat*> call = Worker::run<dr_lm_chat*>(_worker, std::move(fn));
    dr_lm_chat* handle = co_await std::move(call);
    co_return std::make_unique<NativeChat>(_worker, _state, handle);
  }

  Task<void> close() override {
    _closeRequested = true;
    auto state = _state;
    std::function<void(Api&)> fn = [state](Api& api) { closeOn(api, *state); };
    Task<void> call = Worker::run<void>(_worker, std::move(fn));
    co_await std::move(call);
  }

 private:
  static void closeOn(Api& api, ModelState& state) {
    if (state.closed) return;
    state.closed = true;  // freed also when closing reports a failure
    check(api, api.modelClose(state.handle), "model close");
  }

  std::shared_ptr<Worker> _worker;
  std::shared_ptr<ModelState> _state;
  QString _backend;
  bool _closeRequested = false;
};

// Progress from the library's thread, handed to the caller's thread while the install runs.
struct ProgressRelay {
  LanguageModelRuntime::Progress onProgress;
  // The handler runs in the thread of this object. install() sets the application object, so that
  // is the application's thread.
  QObject* context = nullptr;
  bool active = true;  // read and written on the caller's thread only
};

void relayProgress(int percent, void* user) {
  auto* relay = static_cast<std::shared_ptr<ProgressRelay>*>(user);
  // The pointer leads to a shared_ptr that lives on the worker's stack during the install. The
  // copy keeps the relay alive for a queued update that is delivered after the install has
  // returned.
  std::shared_ptr<ProgressRelay> target = *relay;
  QMetaObject::invokeMethod(
      target->context,
      [target, percent]() {
        // Drops updates that arrive late: if 99 is still queued when install() clears active, the
        // handler does not see it.
        if (!target->active || !target->onProgress) return;
        // The handler runs from the event loop, and Qt does not support exceptions passing through
        // it.
        try {
          target->onProgress(percent);
        } catch (...) {
          const QString error = describeError(std::current_exception());
          qCWarning(lcPlatform).noquote() << QStringLiteral("⚠️ language model install progress handler failed: ") + error;
        }
      },
      Qt::QueuedConnection);
}

}  // namespace
}  // namespace native_lm

using native_lm::Api;
using native_lm::Worker;

NativeLanguageModelRuntime::NativeLanguageModelRuntime(QStringList libraryPaths)
    : _worker(std::make_shared<Worker>(std::move(libraryPaths))) {}

// Gives up one reference to the Worker. Models, sessions and chats hold their own, so they go on
// working without this object.
NativeLanguageModelRuntime::~NativeLanguageModelRuntime() = default;

QStringList NativeLanguageModelRuntime::defaultLibraryPaths() {
  const QString name = QString::fromUtf8(build_config::kLanguageModelRuntimeLibrary);
  // An absolute name is the sole candidate. Otherwise the data folder comes before the program's
  // own: with the program in /opt/app and the name libx.so, /opt/app/data/libx.so is tried first,
  // then /opt/app/libx.so.
  if (QDir::isAbsolutePath(name)) return {name};
  const QString appDir = QCoreApplication::applicationDirPath();
  return {appDir + QStringLiteral("/data/") + name, appDir + QLatin1Char('/') + name};
}

Task<void> NativeLanguageModelRuntime::initialize() {
  std::function<void(Api&)> fn = [](Api& api) { native_lm::check(api, api.initialize(), "initialize"); };
  Task<void> call = Worker::run<void>(_worker, std::move(fn));
  co_await std::move(call);
}

Task<bool> NativeLanguageModelRuntime::isInstalled(QString fileName) {
  std::function<bool(Api&)> fn = [name = fileName.toUtf8()](Api& api) {
    int installed = 0;
    native_lm::check(api, api.isInstalled(name.constData(), &installed), "is installed");
    return installed != 0;
  };
  Task<bool> call = Worker::run<bool>(_worker, std::move(fn));
  const bool installed = co_await std::move(call);
  co_return installed;
}

Task<void> NativeLanguageModelRuntime::install(LanguageModelInstallRequest request, Progress onProgress) {
  auto relay = std::make_shared<native_lm::ProgressRelay>();
  relay->onProgress = std::move(onProgress);
  relay->context = QCoreApplication::instance();
  std::function<void(Api&)> fn = [relay, url = request.url.toUtf8(), fileType = native_lm::toNative(request.fileType),
                                  modelType = native_lm::toNative(request.modelType)](Api& api) {
    // The captured relay is const inside this closure, and its address would not convert to void*.
    // This copy can be passed and lives until the library's install call returns, which is as long
    // as the callback needs it.
    std::shared_ptr<native_lm::ProgressRelay> user = relay;
    native_lm::check(api, api.install(url.constData(), fileType, modelType, &native_lm::relayProgress, &user),
                     "install");
  };
  // The failure is held back so that active is cleared after success and failure alike, before the
  // caller learns the outcome.
  std::exception_ptr failure;
  try {
    Task<void> call = Worker::run<void>(_worker, std::move(fn));
    co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  relay->active = false;
  if (failure) std::rethrow_exception(failure);
}

Task<std::shared_ptr<LanguageModel>> NativeLanguageModelRuntime::open(LanguageModelOpenOptions options) {
  struct Opened {
    dr_lm_model* handle = nullptr;
    QString backend;
  };
  std::function<Opened(Api&)> fn = [options](Api& api) {
    Opened opened;
    const int backend = options.preferredBackend == LanguageModelBackend::gpu ? DR_LM_BACKEND_GPU : DR_LM_BACKEND_CPU;
    native_lm::check(api, api.open(options.maxTokens, backend, &opened.handle), "open");
    // Read in the same task as the open, since the text belongs to the model and must be copied
    // while the model exists. NULL becomes an empty name.
    const char* name = api.modelBackend(opened.handle);
    opened.backend = name ? QString::fromUtf8(name) : QString();
    return opened;
  };
  Task<Opened> call = Worker::run<Opened>(_worker, std::move(fn));
  Opened opened = co_await std::move(call);
  // From here on the NativeModel owns the handle and closes it in close() or its destructor.
  co_return std::make_shared<native_lm::NativeModel>(_worker, opened.handle, opened.backend);
}
