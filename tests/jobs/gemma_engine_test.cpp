/*
 * Drives GemmaEngine through a scripted runtime that records what it is asked and can hold, fail
 * or script its answers, so each test compares the engine's own state with the calls that reached
 * the runtime. Tests of overlapping callers start tasks, wait until a call has arrived, then open
 * the gate that held it. The model's close is waited for after release(), never read at once,
 * because release() returns nothing to wait on. The last test swaps in the native runtime and
 * expects the engine to fail without it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "base/async/stream.h"
#include "base/errors/state_error.h"
#include "jobs/gemma_engine.h"
#include "jobs/report_agent_tools.h"
#include "platform/native_language_model_runtime.h"
#include "support/async_test.h"
#include "support/log_capture.h"
#include "support/scripted_language_model_runtime.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace gemma_engine_test {

namespace {

// This one name is both the end of the install URL for the default target and the entry that makes
// the scripted runtime count the model as installed.
const QString kGemmaFile = QStringLiteral("gemma-4-E2B-it.litertlm");

// A task started now whose end the test waits for.
struct Pending {
  // Set after error, so a test that sees done can read the error at once.
  bool done = false;
  // Stays null when the task ended normally.
  std::exception_ptr error;
};

// Nobody awaits the wrapper's own task. Its result reaches the test only through the Pending,
// which both sides hold, so it stays valid whichever of them ends last.
std::shared_ptr<Pending> start(Task<void> task) {
  auto pending = std::make_shared<Pending>();
  // The lambda captures nothing on purpose: the closure is gone at the end of the statement, while
  // parameters live in the coroutine's frame until it finishes.
  [](Task<void> t, std::shared_ptr<Pending> p) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      p->error = std::current_exception();
    }
    // Reached after success and after failure alike, so a waiting test never hangs on a task that
    // threw.
    p->done = true;
  }(std::move(task), pending);
  return pending;
}

// Turns a failure into its text. A task that succeeds gives a fixed text instead, so the caller's
// comparison fails with a readable message; the task's value is dropped.
template <typename T>
QString failureOf(Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (...) {
    return describeError(std::current_exception());
  }
  return QStringLiteral("(no failure)");
}

class GemmaEngineTest : public ::testing::Test {
 protected:
  // The target string decides which model file and model type the engine uses; the derived
  // fixtures pass another one and reuse the rest.
  explicit GemmaEngineTest(QString target = QStringLiteral("windows_x64"))
      : runtime(std::make_shared<ScriptedLanguageModelRuntime>()), engine(runtime, std::move(target)) {}

  // Collects the progress lines in the fixture. The matching release() is left to each test, since
  // the count is what many of them check.
  void acquire() { runTask(engine.acquire([this](const QString& line) { lines << line; })); }

  // Must stay declared before engine, whose initializer reads it. The test keeps its own share so
  // it can script the runtime and read its calls.
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime;
  GemmaEngine engine;
  QStringList lines;
};

// Two callers overlap while the install is held, so the second must join the first's work instead
// of starting its own.
TEST_F(GemmaEngineTest, ConcurrentAcquiresShareOneInstallAndOneOpenAndTheLastReleaseClosesOnce) {
  LogCapture log;
  runtime->holdInstalls();
  auto first = start(engine.acquire([this](const QString& line) { lines << line; }));
  auto second = start(engine.acquire([this](const QString& line) { lines << QStringLiteral("second: ") + line; }));
  // Once the install call has arrived, the first caller is certainly stopped at the gate. The
  // count of 0 below shows that a caller is counted only when its acquire succeeds, not when it
  // begins.
  ASSERT_TRUE(spinUntil([&] { return runtime->calls().install == 1; }));
  EXPECT_FALSE(first->done);
  EXPECT_FALSE(engine.isOpen());
  EXPECT_EQ(engine.referenceCount(), 0);

  runtime->openGate();
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
  ASSERT_FALSE(first->error);
  ASSERT_FALSE(second->error);
  EXPECT_EQ(runtime->calls().install, 1);
  EXPECT_EQ(runtime->calls().open, 1);
  EXPECT_EQ(engine.referenceCount(), 2);
  EXPECT_TRUE(engine.isOpen());

  // What the runtime was asked for, and what the first caller's log shows.
  ASSERT_TRUE(runtime->calls().lastInstall);
  EXPECT_TRUE(runtime->calls().lastInstall->url.endsWith(QStringLiteral("/resolve/main/") + kGemmaFile));
  EXPECT_EQ(runtime->calls().lastInstall->fileType, LanguageModelFileType::litertlm);
  EXPECT_EQ(runtime->calls().lastInstall->modelType, LanguageModelType::gemma4);
  EXPECT_EQ(runtime->calls().lastOpen->maxTokens, 4096);
  EXPECT_EQ(runtime->calls().lastOpen->preferredBackend, LanguageModelBackend::gpu);
  // Exactly five lines also shows that the second caller's callback got none: its lines would have
  // been added here with their prefix.
  ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
  EXPECT_EQ(lines.mid(0, 4), QStringList({QStringLiteral("🧠 [gemma] initializing…"), QStringLiteral("🧠 [gemma] dl 0%"),
                                          QStringLiteral("🧠 [gemma] dl 50%"), QStringLiteral("🧠 [gemma] dl 100%")}));
  // Checked by its beginning and end only, because the milliseconds between them differ from run
  // to run.
  EXPECT_TRUE(lines[4].startsWith(QStringLiteral("🧠 [gemma] ready backend=gpu (+"))) << lines[4].toStdString();
  EXPECT_TRUE(lines[4].endsWith(QStringLiteral("ms)")));

  // Two holders: the first release goes from 2 to 1 and keeps the model open, the second reaches 0
  // and closes it.
  engine.release();
  EXPECT_EQ(engine.referenceCount(), 1);
  EXPECT_TRUE(engine.isOpen());
  engine.release();
  EXPECT_EQ(engine.referenceCount(), 0);
  EXPECT_FALSE(engine.isOpen());
  // isOpen() is already false here, but the runtime's close and the log line after it may come
  // later, so both are waited for.
  ASSERT_TRUE(spinUntil([&] { return runtime->calls().modelClose == 1; }));
  ASSERT_TRUE(spinUntil([&] {
    return log.messages().contains(QStringLiteral("🧠 [gemma] model closed (memory released)"));
  }));

  // One release too many changes nothing.
  engine.release();
  EXPECT_EQ(engine.referenceCount(), 0);
  // Watched for a while rather than read once, since a second close could arrive late.
  EXPECT_TRUE(holdsFor(50, [&] { return runtime->calls().modelClose == 1; }));
}

TEST_F(GemmaEngineTest, ReleaseWithoutAcquireDoesNothing) {
  engine.release();
  engine.release();
  EXPECT_EQ(engine.referenceCount(), 0);

  // The count did not go below zero: one acquire and one release open and close the model.
  acquire();
  // Had the two early releases been counted, this would read -1.
  EXPECT_EQ(engine.referenceCount(), 1);
  engine.release();
  EXPECT_FALSE(engine.isOpen());
  ASSERT_TRUE(spinUntil([&] { return runtime->calls().modelClose == 1; }));
  EXPECT_EQ(runtime->calls().open, 1);
}

TEST_F(GemmaEngineTest, AFailedInstallReachesEveryWaitingCallerAndTheNextAcquireTriesAgain) {
  // One failure is queued for two callers. Both receive it because they wait on the same install,
  // and it is then used up, so the later acquire succeeds.
  runtime->script().installFailures.push_back(
      std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("install failed: no network"))));
  runtime->holdInstalls();
  auto first = start(engine.acquire());
  auto second = start(engine.acquire());
  ASSERT_TRUE(spinUntil([&] { return runtime->calls().install == 1; }));
  runtime->openGate();
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
  for (const auto& pending : {first, second}) {
    ASSERT_TRUE(pending->error);
    EXPECT_EQ(describeError(pending->error), QStringLiteral("install failed: no network"));
  }
  EXPECT_EQ(engine.referenceCount(), 0);
  EXPECT_FALSE(engine.isOpen());
  // The failed install ended the acquire before any open was asked for.
  EXPECT_EQ(runtime->calls().open, 0);

  acquire();
  // The second install call shows that the engine does not hold on to the earlier failure.
  EXPECT_EQ(runtime->calls().install, 2);
  EXPECT_EQ(runtime->calls().open, 1);
  EXPECT_EQ(engine.referenceCount(), 1);
  EXPECT_TRUE(engine.isOpen());
}

TEST_F(GemmaEngineTest, AFailedOpenHoldsNothingAndTheNextAcquireOpensAgain) {
  runtime->script().openFailures.push_back(
      std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("open failed: out of memory"))));
  EXPECT_EQ(failureOf(engine.acquire()), QStringLiteral("open failed: out of memory"));
  EXPECT_EQ(engine.referenceCount(), 0);
  EXPECT_FALSE(engine.isOpen());

  acquire();
  // The failed open counts as the first, so the successful one makes two.
  EXPECT_EQ(runtime->calls().open, 2);
  EXPECT_EQ(engine.referenceCount(), 1);
}

TEST_F(GemmaEngineTest, EachOpenAfterIdleAsksForTheInstallAgainButDownloadsOnce) {
  acquire();
  // Nothing waits for the close before the next acquire, so reopening must work straight after a
  // release.
  engine.release();
  acquire();
  EXPECT_EQ(runtime->calls().install, 2);
  EXPECT_EQ(runtime->calls().downloads, 1);
  EXPECT_EQ(runtime->calls().open, 2);
  // The second open found the file installed: no progress lines.
  EXPECT_EQ(lines.filter(QStringLiteral(" dl ")).size(), 3);
}

TEST_F(GemmaEngineTest, AnInstalledModelOpensWithoutDownloading) {
  runtime->script().installed.insert(kGemmaFile);
  acquire();
  EXPECT_EQ(runtime->calls().downloads, 0);
  EXPECT_TRUE(lines.filter(QStringLiteral(" dl ")).isEmpty());
  EXPECT_TRUE(engine.isOpen());
}

TEST_F(GemmaEngineTest, ACloseThatFailsIsLoggedAndTheEngineCountsAsClosed) {
  LogCapture log;
  // release() does not throw this to its caller; the log is where the failure shows.
  runtime->script().modelCloseFailure =
      std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("close crashed")));
  acquire();
  engine.release();
  EXPECT_FALSE(engine.isOpen());
  ASSERT_TRUE(spinUntil(
      [&] { return log.messages().contains(QStringLiteral("🧠 [gemma] close failed: close crashed")); }));
  // A failed close must not block the model from being opened again.
  acquire();
  EXPECT_EQ(runtime->calls().open, 2);
}

// Trimming comes after joining. The first case joins to " Patienten har karies.\n" and loses only
// its outer whitespace; trimming each piece would give "Patientenhar karies." instead. Whitespace
// alone, the no-break space included, counts as no answer.
TEST_F(GemmaEngineTest, GenerateJoinsTheNonEmptyPiecesTrimsAndGivesAbsentForAnEmptyAnswer) {
  struct Case {
    QStringList pieces;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {{QStringLiteral(" Pat"), QString(), QStringLiteral("ienten "), QStringLiteral("har karies.\n")},
       QStringLiteral("Patienten har karies.")},
      {{QStringLiteral("  "), QStringLiteral("\n\t"), QStringLiteral("\u00a0")}, std::nullopt},
      {{}, std::nullopt},
      {{QStringLiteral("Ja")}, QStringLiteral("Ja")},
  };
  acquire();
  // Queued in the order of the cases, one answer for each generate() below.
  for (const Case& c : cases) runtime->script().answers.push_back(c.pieces);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i++);
    const std::optional<QString> answer =
        runTask(engine.generate(QStringLiteral("Du är en tandläkarassistent."), QStringLiteral("Sammanfatta.")));
    EXPECT_EQ(answer, c.expected);
  }
  // A new session per call with the fixed sampling settings, each closed again.
  EXPECT_EQ(runtime->calls().sessionOpen, 4);
  EXPECT_EQ(runtime->calls().sessionClose, 4);
  const LanguageModelSessionSettings& settings = *runtime->calls().lastSession;
  EXPECT_DOUBLE_EQ(settings.sampling.temperature, 0.1);
  EXPECT_EQ(settings.sampling.topK, 1);
  EXPECT_DOUBLE_EQ(settings.sampling.topP, 0.95);
  EXPECT_EQ(settings.sampling.randomSeed, 7);
  EXPECT_EQ(settings.systemInstruction, QStringLiteral("Du är en tandläkarassistent."));
  EXPECT_EQ(runtime->calls().userTexts.last(), QStringLiteral("Sammanfatta."));
}

TEST_F(GemmaEngineTest, AReadingFailureClosesTheSessionPassesOnAndLeavesTheModelOpen) {
  acquire();
  runtime->script().answers.push_back({QStringLiteral("Del "), QStringLiteral("två")});
  // The first piece, "Del ", is delivered before the failure, so this also shows that a partial
  // answer is not returned.
  runtime->script().failAfterPieces = 1;
  EXPECT_EQ(failureOf(engine.generate(QStringLiteral("s"), QStringLiteral("u"))),
            QStringLiteral("scripted reading failure"));
  EXPECT_EQ(runtime->calls().sessionClose, 1);
  EXPECT_TRUE(engine.isOpen());

  // A session whose closing fails still gives its answer.
  runtime->script().failAfterPieces.reset();
  runtime->script().sessionCloseFailure = std::make_exception_ptr(LanguageModelRuntimeError(QStringLiteral("busy")));
  runtime->script().answers.push_back({QStringLiteral("Klart")});
  EXPECT_EQ(runTask(engine.generate(QStringLiteral("s"), QStringLiteral("u"))), QStringLiteral("Klart"));
}

TEST_F(GemmaEngineTest, GenerateAndToolChatFailWithAStateErrorWhileNoModelIsOpen) {
  const QString generateError = QStringLiteral("GemmaEngine.generate while closed — call acquire()");
  const QString chatError = QStringLiteral("GemmaEngine.createToolChat while closed — call acquire()");
  // The model can be closed in two ways, never opened or released again, and both must give the
  // same errors.
  for (const bool afterRelease : {false, true}) {
    SCOPED_TRACE(afterRelease ? "after the last release" : "before acquire");
    if (afterRelease) {
      acquire();
      engine.release();
      ASSERT_TRUE(spinUntil([&] { return runtime->calls().modelClose == 1; }));
    }
    // Each call is made twice: once for the type of the error, once for its text.
    EXPECT_THROW(runTask(engine.generate(QStringLiteral("s"), QStringLiteral("u"))), StateError);
    EXPECT_EQ(failureOf(engine.generate(QStringLiteral("s"), QStringLiteral("u"))), generateError);
    EXPECT_THROW(runTask(engine.createToolChat(QStringLiteral("s"))), StateError);
    EXPECT_EQ(failureOf(engine.createToolChat(QStringLiteral("s"))), chatError);
  }
  // Zero sessions and chats show that the engine refused before asking the runtime.
  EXPECT_EQ(runtime->calls().sessionOpen, 0);
  EXPECT_EQ(runtime->calls().chatOpen, 0);
}

TEST_F(GemmaEngineTest, TheToolChatCarriesItsSettingsAndTheFourToolsInOrder) {
  acquire();
  LanguageModelChatResponse call;
  call.functionCalls.push_back({QStringLiteral("run_query"), {{QStringLiteral("sql"), QStringLiteral("SELECT 1")}}});
  runtime->script().chatResponses.push_back(call);

  std::unique_ptr<LanguageModelChat> chat = runTask(engine.createToolChat(QStringLiteral("Rapportagent")));
  runTask(chat->addUserText(QStringLiteral("Hur många bokningar?")));
  const LanguageModelChatResponse response = runTask(chat->generateResponse());
  ASSERT_TRUE(response.hasFunctionCalls());
  EXPECT_EQ(response.functionCalls[0].name, QStringLiteral("run_query"));

  const LanguageModelChatSettings& settings = *runtime->calls().lastChat;
  EXPECT_DOUBLE_EQ(settings.sampling.temperature, 0.2);
  EXPECT_EQ(settings.sampling.topK, 1);
  EXPECT_DOUBLE_EQ(settings.sampling.topP, 0.95);
  EXPECT_EQ(settings.sampling.randomSeed, 7);
  EXPECT_EQ(settings.tokenBuffer, 512);
  EXPECT_TRUE(settings.functionCalls);
  EXPECT_EQ(settings.toolChoice, LanguageModelToolChoice::automatic);
  EXPECT_EQ(settings.modelType, LanguageModelType::gemma4);
  EXPECT_EQ(settings.systemInstruction, QStringLiteral("Rapportagent"));

  // Stops the test on a wrong size, since the checks below index up to the fourth tool.
  ASSERT_EQ(settings.tools.size(), 4u);
  QStringList names;
  for (const LanguageModelTool& tool : settings.tools) names << tool.name;
  EXPECT_EQ(names, QStringList({QStringLiteral("get_clinic_overview"), QStringLiteral("run_query"),
                                QStringLiteral("create_chart"), QStringLiteral("get_compliance_summary")}));
  // The schemas are compared as text, so the order of the keys counts too.
  EXPECT_EQ(settings.tools[0].parameters.dump(), R"({"type":"object","properties":{}})");
  EXPECT_EQ(settings.tools[1].parameters.dump(),
            R"({"type":"object","properties":{"sql":{"type":"string","description":"BigQuery standard-SQL"}},"required":["sql"]})");
  // The delimiter j is needed because the text itself contains )" after "valfri", which would end
  // a plain raw string. The three literals join into one.
  EXPECT_EQ(settings.tools[2].parameters.dump(),
            R"j({"type":"object","properties":{"title":{"type":"string"},"chart_type":{"type":"string","enum":["bar","line","pie","metric","table"]},)j"
            R"j("sql":{"type":"string"},"unit":{"type":"string","description":"T.ex. \"SEK\" eller \"st\" (valfri)"}},)j"
            R"j("required":["title","chart_type","sql"]})j");
  EXPECT_EQ(settings.tools[3].parameters.dump(), R"({"type":"object","properties":{}})");
  const QStringList descriptions = {
      QStringLiteral("Klinikens nyckeltal senaste 30 dagarna: bokningar, intäkter, patienter och FK-ärenden. "
                     "Inga parametrar."),
      QStringLiteral("Kör en läsande BigQuery-SQL (SELECT/WITH) mot klinikens data. Aggregera alltid (GROUP BY) och "
                     "använd LIMIT — max 12 rader returneras. Osäker på kolumner? Kör SELECT * FROM <tabell> LIMIT 1 "
                     "först."),
      QStringLiteral("Skapa ett diagram till rapporten från en SQL-fråga. Första kolumnen blir etiketter/x-axel, "
                     "första numeriska kolumnen blir värden. Använd för alla visualiserbara svar."),
      QStringLiteral("Klinikens regelefterlevnad: poäng och vilka krav som brister (journalföring, patientsäkerhet, "
                     "GDPR, strålskydd, FK)."),
  };
  // Relies on the descriptions standing in the same order as the tool names checked above.
  for (size_t i = 0; i < settings.tools.size(); ++i) EXPECT_EQ(settings.tools[i].description, descriptions[i]);
}

class GemmaEngineOnAndroidTest : public GemmaEngineTest {
 protected:
  GemmaEngineOnAndroidTest() : GemmaEngineTest(QStringLiteral("android_arm")) {}
};

TEST_F(GemmaEngineOnAndroidTest, InstallsTheTaskFileAndChatsWithTheQwenModelType) {
  acquire();
  // The other target changes the file, its type and the model type together; the chat below must
  // follow with the same model type.
  EXPECT_TRUE(runtime->calls().lastInstall->url.endsWith(
      QStringLiteral("/Qwen2.5-1.5B-Instruct_multi-prefill-seq_q8_ekv4096.task")));
  EXPECT_EQ(runtime->calls().lastInstall->fileType, LanguageModelFileType::task);
  EXPECT_EQ(runtime->calls().lastInstall->modelType, LanguageModelType::qwen);
  runTask(engine.createToolChat(QStringLiteral("s")));
  EXPECT_EQ(runtime->calls().lastChat->modelType, LanguageModelType::qwen);
}

class GemmaEngineUnsupportedTest : public GemmaEngineTest {
 protected:
  GemmaEngineUnsupportedTest() : GemmaEngineTest(QStringLiteral("fuchsia_x64")) {}
};

TEST_F(GemmaEngineUnsupportedTest, AcquireFailsWithTheUnavailableAbiErrorAndTouchesNoRuntime) {
  // Marked as installed so that the refusal, and the false from isActiveModelInstalled(), cannot
  // be put down to a missing file.
  runtime->script().installed.insert(kGemmaFile);
  EXPECT_THROW(runTask(engine.acquire()), StateError);
  EXPECT_EQ(failureOf(engine.acquire()), QStringLiteral("On-device Gemma is unavailable for native ABI fuchsia_x64"));
  EXPECT_EQ(engine.referenceCount(), 0);
  EXPECT_FALSE(engine.isOpen());
  EXPECT_FALSE(runTask(engine.repo().isActiveModelInstalled()));
  // Not even initialize is called: the target is rejected before the runtime is used.
  EXPECT_EQ(runtime->calls().initialize, 0);
  EXPECT_EQ(runtime->calls().install, 0);
}

// This machine has no runtime library: the engine fails cleanly, again on every try.
TEST(GemmaEngineWithoutRuntimeTest, AcquireFailsWithTheUnavailableErrorAndNothingElseBreaks) {
  GemmaEngine engine(std::make_shared<NativeLanguageModelRuntime>(), QStringLiteral("linux_x64"));
  QStringList lines;
  // The second attempt shows that a failure leaves nothing behind that changes the next one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    try {
      runTask(engine.acquire([&lines](const QString& line) { lines << line; }));
      ADD_FAILURE() << "acquire succeeded without a runtime";
    } catch (const LanguageModelRuntimeUnavailable& e) {
      // Only the beginning is compared, up to where the library's name starts.
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("On-device language-model runtime unavailable: library \"")))
          << e.message().toStdString();
    }
    EXPECT_EQ(engine.referenceCount(), 0);
    EXPECT_FALSE(engine.isOpen());
  }
  // The line is written before the runtime fails, once for each attempt.
  EXPECT_EQ(lines.count(QStringLiteral("🧠 [gemma] initializing…")), 2);
  EXPECT_FALSE(runTask(engine.repo().isActiveModelInstalled()));
  // Neither failed acquire was counted, so this release has nothing to give back.
  engine.release();
  EXPECT_EQ(engine.referenceCount(), 0);
  EXPECT_THROW(runTask(engine.generate(QStringLiteral("s"), QStringLiteral("u"))), StateError);
}

}  // namespace

}  // namespace gemma_engine_test
