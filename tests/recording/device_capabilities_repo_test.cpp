/*
 * Checks how the machine's memory size in megabytes is found: from a PowerShell query on Windows,
 * from a meminfo file on Linux, and as 8192 when neither gives a usable number. A scripted process
 * runner stands in for the real one and counts its runs, which shows when the answer is
 * remembered, shared or asked for again. The pure conversion from output text to megabytes is
 * tested separately, and the last test starts real processes to pin down what the runner reports
 * as a failure.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include "base/errors/app_exception.h"
#include "recording/device_capabilities_repo.h"
#include "support/async_test.h"
#include <QCoroTimer>

// The file's own names, apart from those of the files compiled in one batch with it.
namespace device_capabilities_repo_test {

namespace {
// Answers every run with the same scripted outcome and counts the runs.
class ScriptedRunner : public ProcessRunner {
 public:
  enum class Outcome { exits, cannotStart };
  ScriptedRunner(Outcome outcome, int exitCode = 0, QByteArray out = {})
      : _outcome(outcome), _exitCode(exitCode), _out(std::move(out)) {}
  Task<std::optional<Result>> run(QString program, QStringList arguments) override {
    // Counted before the wait, so a second process started while the first is still pending would
    // show.
    ++runs;
    lastProgram = program;
    lastArguments = arguments;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));  // answers on a later turn, as a process does
    if (_outcome == Outcome::cannotStart) co_return std::nullopt;
    co_return Result{_exitCode, _out};
  }
  int runs = 0;
  QString lastProgram;
  QStringList lastArguments;

 private:
  Outcome _outcome;
  int _exitCode;
  QByteArray _out;
};
}  // namespace

TEST(DeviceCapabilitiesRepo, ByteOutputTable) {
  // No value and 0 are different results: a byte count of zero gives none, while 524287 bytes is
  // just under half a megabyte and rounds down to 0.
  struct Case {
    const char* output;
    std::optional<int> mb;
  } cases[] = {
      {"17179869184\r\n", 16384},      // 16 GiB
      {"524288", 1},                   // half a megabyte rounds away from zero
      {"524287", 0},
      {"0", std::nullopt},
      {"", std::nullopt},
      {"   \n", std::nullopt},
      {"TotalPhysicalMemory: 8589934592", 8192},
      {"17 179 869 184", 0},           // only the first group: 17 bytes
      {"8 589 934 592", 0},
      {"99999999999999999999999", std::nullopt},  // too long for 64 bits
      {"-8589934592", 8192},           // the sign is not a digit
      {"no digits here", std::nullopt},
      {"1048576 2097152", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceCapabilitiesRepo::totalRamMbFromByteOutput(QString::fromLatin1(c.output)), c.mb) << c.output;
  }
  EXPECT_EQ(DeviceCapabilitiesRepo::totalRamMbFromBytes(std::nullopt), std::nullopt);
  EXPECT_EQ(DeviceCapabilitiesRepo::totalRamMbFromBytes(-1), std::nullopt);
  // 1572864 / 1048576 is 1.5, which rounds up to 2.
  EXPECT_EQ(DeviceCapabilitiesRepo::totalRamMbFromBytes(1572864), 2);  // 1.5 MB
}

TEST(DeviceCapabilitiesRepo, WindowsRunsTheQueryOnceAndFallsBackTo8192) {
  using O = ScriptedRunner::Outcome;
  // The exit code outweighs the output: a valid number printed by a query that exits with 1 still
  // gives the fallback.
  struct Case {
    const char* name;
    O outcome;
    int exitCode;
    QByteArray out;
    int mb;
  } cases[] = {
      {"16 GiB", O::exits, 0, "17179869184\n", 16384},
      {"zero", O::exits, 0, "0\n", 8192},
      {"empty", O::exits, 0, "", 8192},
      {"non-zero exit", O::exits, 1, "17179869184\n", 8192},
      {"no PowerShell", O::cannotStart, 0, "", 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto runner = std::make_shared<ScriptedRunner>(c.outcome, c.exitCode, c.out);
    DeviceCapabilitiesRepo repo(DeviceHostPlatform::windows, runner);
    EXPECT_EQ(runTask(repo.totalRamMbOrFallback()), c.mb);
    // The second call must be answered from memory. This covers the fallback too, so a failed
    // query is not repeated by totalRamMbOrFallback.
    EXPECT_EQ(runTask(repo.totalRamMbOrFallback()), c.mb);
    EXPECT_EQ(runner->runs, 1);
    EXPECT_EQ(runner->lastProgram, "powershell.exe");
    EXPECT_EQ(runner->lastArguments,
              QStringList({"-NoProfile", "-NonInteractive", "-Command",
                           "(Get-CimInstance Win32_ComputerSystem).TotalPhysicalMemory"}));
  }
}

TEST(DeviceCapabilitiesRepo, CallersDuringTheProbeShareOneProcess) {
  auto runner = std::make_shared<ScriptedRunner>(ScriptedRunner::Outcome::exits, 0, "8589934592");
  DeviceCapabilitiesRepo repo(DeviceHostPlatform::windows, runner);
  // The repo comes in as a parameter and the lambda captures nothing, because a coroutine's
  // captures live in the lambda object and not in its own frame.
  auto both = [](DeviceCapabilitiesRepo& r) -> Task<std::pair<int, int>> {
    // Both calls are made before either is awaited, so the second arrives while the runner is
    // still in its short sleep and has to join the running probe.
    auto first = r.totalRamMbOrFallback();
    auto second = r.totalRamMbOrFallback();
    const int a = co_await std::move(first);
    const int b = co_await std::move(second);
    co_return std::make_pair(a, b);
  };
  EXPECT_EQ(runTask(both(repo)), std::make_pair(8192, 8192));
  EXPECT_EQ(runner->runs, 1);
}

TEST(DeviceCapabilitiesRepo, TotalRamMbProbesEveryTimeWithoutFallback) {
  auto runner = std::make_shared<ScriptedRunner>(ScriptedRunner::Outcome::exits, 2, "");
  DeviceCapabilitiesRepo repo(DeviceHostPlatform::windows, runner);
  EXPECT_EQ(runTask(repo.totalRamMb()), std::nullopt);
  EXPECT_EQ(runTask(repo.totalRamMb()), std::nullopt);
  // Unlike the variant with a fallback, totalRamMb remembers nothing, so two calls mean two
  // processes.
  EXPECT_EQ(runner->runs, 2);
}

TEST(DeviceCapabilitiesRepo, LinuxReadsMemTotalAndNeverStartsAProcess) {
  QTemporaryDir dir;
  // MemTotal is in kB, so 16777216 / 1024 gives 16384. Text without that line falls back to 8192.
  struct Case {
    const char* text;
    int mb;
  } cases[] = {
      {"MemTotal:       16777216 kB\nMemFree:  1 kB\n", 16384},
      {"MemFree:  1 kB\n", 8192},
      {"", 8192},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath("meminfo");
    QFile f(path);
    // Every round writes the same path, so the longer text of the round before must be cut off.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.text);
    f.close();
    auto runner = std::make_shared<ScriptedRunner>(ScriptedRunner::Outcome::cannotStart);
    DeviceCapabilitiesRepo repo(DeviceHostPlatform::linux, runner, path);
    EXPECT_EQ(runTask(repo.totalRamMbOrFallback()), c.mb) << c.text;
    EXPECT_EQ(runner->runs, 0);
  }
  // A null runner will do because the Linux way does not use it, even when the file is missing.
  DeviceCapabilitiesRepo missing(DeviceHostPlatform::linux, nullptr, dir.filePath("absent"));
  EXPECT_EQ(runTask(missing.totalRamMbOrFallback()), 8192);
  EXPECT_EQ(toString(DeviceHostPlatform::windows), "DeviceHostPlatform.windows");
}

TEST(DeviceCapabilitiesRepo, TheRealRunnerReportsAMissingProgramAsAFailure) {
  QProcessRunner runner;
  EXPECT_EQ(runTask(runner.run("/nonexistent/powershell.exe", {})), std::nullopt);
  // A program that ran but exited with 3 is still a result, with its output kept; judging the exit
  // code is left to the caller.
  const auto result = runTask(runner.run("/bin/sh", {"-c", "echo 17179869184; exit 3"}));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 3);
  EXPECT_EQ(result->standardOutput, "17179869184\n");
  // The limit given here runs out long before the 30-second sleep ends, and a timeout is reported
  // like a failed start.
  QProcessRunner impatient(200);
  EXPECT_EQ(runTask(impatient.run("/bin/sleep", {"30"})), std::nullopt);
}

}  // namespace device_capabilities_repo_test
