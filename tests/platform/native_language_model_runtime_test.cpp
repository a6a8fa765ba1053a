/*
 * Drives NativeLanguageModelRuntime against a fake shared library that is loaded twice over: by
 * the runtime, which calls it on a worker thread, and by FakeControls, which steers and observes
 * that same loaded copy. Operations come back as tasks, which runTask finishes on the test's
 * thread; failureOf turns a failed one into text to compare. A model has to be installed before it
 * can be opened, sessions and chats are made from the open model, and closing the model ends their
 * use.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QThread>
#include <thread>

#include "base/async/stream.h"
#include "platform/native_language_model_runtime.h"
#include "support/async_test.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace native_language_model_runtime_test {

namespace {

const QString kFake = QStringLiteral(DR_FAKE_LM_RUNTIME);

// Gives the text of whatever the task throws. A task that succeeds gives "(no failure)", so a
// comparison with an expected message fails and shows why.
template <typename T>
QString failureOf(Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (...) {
    return describeError(std::current_exception());
  }
  return QStringLiteral("(no failure)");
}

// The fake library's own functions, to steer and observe it.
struct FakeControls {
  // The functions are found by name, and a name that is not found leaves its pointer null. The
  // tests construct this before the runtime, so the reset comes before any work of their own.
  FakeControls() : library(kFake) {
    EXPECT_TRUE(library.load()) << library.errorString().toStdString();
    holding = reinterpret_cast<int (*)()>(library.resolve("fake_lm_holding"));
    releaseHold = reinterpret_cast<void (*)()>(library.resolve("fake_lm_release_hold"));
    lastThread = reinterpret_cast<size_t (*)()>(library.resolve("fake_lm_last_thread"));
    openModels = reinterpret_cast<int (*)()>(library.resolve("fake_lm_open_models"));
    const auto reset = reinterpret_cast<void (*)()>(library.resolve("fake_lm_reset"));
    if (reset) reset();
  }
  QLibrary library;
  int (*holding)() = nullptr;
  void (*releaseHold)() = nullptr;
  size_t (*lastThread)() = nullptr;
  int (*openModels)() = nullptr;
};

// The folder is the one part that varies, and the fake acts on it: "hold" blocks the install,
// "fail" makes it fail and "m" goes through. The file name stays model.litertlm, which is the name
// isInstalled is asked about later.
LanguageModelInstallRequest request(const QString& folder) {
  return {QStringLiteral("https://models.invalid/") + folder + QStringLiteral("/resolve/main/model.litertlm"),
          LanguageModelFileType::litertlm, LanguageModelType::gemma4};
}

TEST(NativeLanguageModelRuntimeTest, WithoutTheLibraryEveryOperationReportsTheRuntimeUnavailable) {
  const QString missing = QCoreApplication::applicationDirPath() + QStringLiteral("/no_such_lm_runtime");
  // The last list names the fake's real file name under a relative folder; it has to be refused
  // just like an absolute path with no file behind it.
  for (const QStringList& paths : {NativeLanguageModelRuntime::defaultLibraryPaths(), QStringList{missing},
                                   QStringList{QStringLiteral("relative/") + QFileInfo(kFake).fileName()}}) {
    SCOPED_TRACE(paths.join(u' ').toStdString());
    NativeLanguageModelRuntime runtime(paths);
    EXPECT_THROW(runTask(runtime.initialize()), LanguageModelRuntimeUnavailable);
    EXPECT_THROW(runTask(runtime.isInstalled(QStringLiteral("x"))), LanguageModelRuntimeUnavailable);
    EXPECT_THROW(runTask(runtime.install(request(QStringLiteral("m")), {})), LanguageModelRuntimeUnavailable);
    const QString error = failureOf(runtime.open({}));
    EXPECT_TRUE(error.startsWith(QStringLiteral("On-device language-model runtime unavailable: library \"")))
        << error.toStdString();
  }
}

TEST(NativeLanguageModelRuntimeTest, InstallRunsOnTheWorkerAndHandsProgressToTheCallersThread) {
  FakeControls fake;
  NativeLanguageModelRuntime runtime({kFake});
  runTask(runtime.initialize());
  // The fake reports the hash of the thread it was last called on, so it is compared with the same
  // hash of this thread's id.
  EXPECT_NE(fake.lastThread(), std::hash<std::thread::id>()(std::this_thread::get_id()));

  QList<int> progress;
  bool progressOnCaller = true;
  bool done = false;
  std::exception_ptr error;
  // The lambda captures nothing on purpose: the closure is gone after this statement while the
  // coroutine runs on, and captures would dangle. The task is moved into the coroutine's own
  // frame, and the two references point to locals that last until the test ends.
  [](Task<void> t, bool& d, std::exception_ptr& e) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      e = std::current_exception();
    }
    d = true;
  }(runtime.install(request(QStringLiteral("hold")),
                    [&](int percent) {
                      progress << percent;
                      progressOnCaller = progressOnCaller && QThread::currentThread() == qApp->thread();
                    }),
    done, error);
  // The library blocks inside install while this thread goes on turning its event loop.
  ASSERT_TRUE(spinUntil([&] { return fake.holding() == 1; }));
  // With the install still blocked inside the library, a finished task here would mean that it did
  // not wait for the native call.
  EXPECT_FALSE(done);
  fake.releaseHold();
  ASSERT_TRUE(spinUntil([&] { return done; }));
  ASSERT_FALSE(error) << describeError(error).toStdString();
  EXPECT_EQ(progress, QList<int>({0, 50, 100}));
  EXPECT_TRUE(progressOnCaller);
  EXPECT_TRUE(runTask(runtime.isInstalled(QStringLiteral("model.litertlm"))));
  EXPECT_FALSE(runTask(runtime.isInstalled(QStringLiteral("other.task"))));

  EXPECT_EQ(failureOf(runtime.install(request(QStringLiteral("fail")), {})),
            QStringLiteral("install failed: download failed: HTTP 404"));
}

TEST(NativeLanguageModelRuntimeTest, SessionsStreamTheAnswerChatsCarryToolsAndAClosedModelRefusesMore) {
  FakeControls fake;
  NativeLanguageModelRuntime runtime({kFake});
  EXPECT_EQ(failureOf(runtime.open({})), QStringLiteral("open failed: no model installed"));
  runTask(runtime.install(request(QStringLiteral("m")), {}));
  std::shared_ptr<LanguageModel> model = runTask(runtime.open({}));
  EXPECT_EQ(model->backendName(), QStringLiteral("gpu"));

  LanguageModelSessionSettings settings{{0.1, 1, 0.95, 7}, QStringLiteral("Instruktion åäö")};
  std::unique_ptr<LanguageModelSession> session = runTask(model->createSession(settings));
  runTask(session->addUserText(QStringLiteral("Hej")));
  // The loop ends on an empty optional, not on an empty string. The third piece below is an empty
  // QString, and the two pieces after it are still collected.
  QStringList pieces;
  while (std::optional<QString> piece = runTask(session->nextPiece())) pieces << *piece;
  EXPECT_EQ(pieces, QStringList({QStringLiteral("  "), QStringLiteral("Instruktion åäö:"), QString(),
                                 QStringLiteral(" Hej"), QStringLiteral("\n")}));
  runTask(session->close());
  EXPECT_EQ(failureOf(session->nextPiece()), QStringLiteral("the session is closed"));

  std::unique_ptr<LanguageModelSession> failing = runTask(model->createSession(settings));
  runTask(failing->addUserText(QStringLiteral("fail")));
  // The first piece still arrives; the failure comes with the second read, so it has to surface in
  // the middle of an answer.
  runTask(failing->nextPiece());
  EXPECT_EQ(failureOf(failing->nextPiece()), QStringLiteral("session next failed: reading failed"));
  failing.reset();  // closed on the worker

  LanguageModelChatSettings chatSettings;
  chatSettings.functionCalls = true;
  // ordered_json keeps "type" before "properties" as written. Plain json sorts its keys, and the
  // exact text compared below would no longer match.
  chatSettings.tools.push_back({QStringLiteral("run_query"), QStringLiteral("Kör \"SQL\""),
                                nlohmann::ordered_json::parse(R"({"type":"object","properties":{}})")});
  std::unique_ptr<LanguageModelChat> chat = runTask(model->createChat(chatSettings));
  runTask(chat->addUserText(QStringLiteral("tools")));
  EXPECT_EQ(runTask(chat->generateResponse()).text,
            QStringLiteral(R"([{"name":"run_query","description":"Kör \"SQL\"","parameters":{"type":"object","properties":{}}}])"));
  // The tool's answer goes into the same chat, and the next response carries a function call
  // instead of text.
  runTask(chat->addToolResponse(QStringLiteral("run_query"), QStringLiteral(R"({"rows":[]})")));
  const LanguageModelChatResponse call = runTask(chat->generateResponse());
  // An assertion that stops the test, since the lines below index the first call.
  ASSERT_EQ(call.functionCalls.size(), 1u);
  EXPECT_EQ(call.functionCalls[0].name, QStringLiteral("run_query"));
  EXPECT_EQ(call.functionCalls[0].args.value(QStringLiteral("sql")).toString(), QStringLiteral("SELECT 1"));

  // The chat is still alive here. The count of 0 shows that close() frees the native model at
  // once, without waiting for the chat to go.
  runTask(model->close());
  EXPECT_EQ(fake.openModels(), 0);
  EXPECT_EQ(failureOf(model->createSession(settings)), QStringLiteral("the model is closed"));
  EXPECT_EQ(failureOf(chat->generateResponse()), QStringLiteral("the model is closed"));
  chat.reset();  // its handle went with the model: nothing is freed twice
  runTask(runtime.initialize());  // the worker still answers
}

}  // namespace

}  // namespace native_language_model_runtime_test
