/*
 * Finds the machine's memory in megabytes by asking the operating system, and falls back to a
 * fixed figure when no reading is possible. A caller goes through a shared probe to a reader
 * chosen by platform: Windows runs PowerShell through the process runner, Linux parses a
 * memory-info file, and both end in the same conversion from bytes. The first outcome is kept for
 * the life of the object. Waiting for the process suspends the coroutine, so the event loop keeps
 * running meanwhile.
 */
#include "recording/device_capabilities_repo.h"

#include "base/async/later.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <coroutine>
#include <limits>
#include <memory>


Q_LOGGING_CATEGORY(lcDeviceCaps, "app.recording")

namespace {

// Resumes once the process has stopped running (it finished, or it never started) or the time is
// up. The resumption runs from the application's event loop, never from inside a signal of the
// process or the timer, and only while the awaiting frame (which owns the timer) still exists.
struct ProcessSettled {
  // Not owned: the process must outlive the wait.
  QProcess* process;
  int timeoutMs;
  // The awaiter holds the lasting reference and the callbacks hold weak ones. Destroying the frame
  // therefore deletes the timer, drops the connections made with it as context, and turns a queued
  // resumption into a no-op.
  std::shared_ptr<QTimer> timer{};

  // A process that has already stopped is not waited for; no further state change might come to
  // wake the coroutine.
  bool await_ready() const { return process->state() == QProcess::NotRunning; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    std::weak_ptr<QTimer> weak = timer;
    QProcess* watched = process;
    auto resume = [weak, watched, awaiting] {
      const auto held = weak.lock();
      // The process stopping and the timeout can both get here, but a coroutine may be resumed
      // just once per suspension; the "settled" mark lets the first one through.
      if (!held || held->property("settled").toBool()) return;
      held->setProperty("settled", true);
      held->stop();
      QObject::disconnect(watched, nullptr, held.get(), nullptr);
      // Resuming directly could let the coroutine run on and destroy the QProcess while it is
      // still emitting the signal.
      runLater([weak, awaiting] {
        if (weak.lock()) awaiting.resume();
      });
    };
    QObject::connect(process, &QProcess::stateChanged, timer.get(), [resume](QProcess::ProcessState state) {
      if (state == QProcess::NotRunning) resume();
    });
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), resume);
    timer->start(timeoutMs);
  }
  // Nothing tells the caller which event ended the wait; it has to look at the process state.
  void await_resume() const {}
};

}  // namespace

QString toString(DeviceHostPlatform platform) {
  switch (platform) {
    case DeviceHostPlatform::windows:
      return QStringLiteral("DeviceHostPlatform.windows");
    case DeviceHostPlatform::linux:
      return QStringLiteral("DeviceHostPlatform.linux");
    case DeviceHostPlatform::macos:
      return QStringLiteral("DeviceHostPlatform.macos");
    case DeviceHostPlatform::other:
      break;
  }
  return QStringLiteral("DeviceHostPlatform.other");
}

Task<std::optional<ProcessRunner::Result>> QProcessRunner::run(QString program, QStringList arguments) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  // Error output stays apart, so it cannot mix with the text that is parsed for a number.
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(QIODevice::ReadOnly);
  // A program that cannot start never finishes: wait for the state to settle instead.
  {
    // The inner scope destroys the awaiter, with its timer and connections, before the outcome is
    // examined.
    ProcessSettled settled{&process, _timeoutMs};
    co_await settled;
  }
  if (process.state() != QProcess::NotRunning) {
    qCWarning(lcDeviceCaps).noquote() << program + QStringLiteral(" did not end in time");
    process.kill();
    // The killed process gets up to a second to end while the event loop runs; destroying a
    // QProcess that is still running would block. The result is none either way.
    ProcessSettled killed{&process, 1000};
    co_await killed;
    co_return std::nullopt;
  }
  // Checked before the exit status and code, which mean something just for a program that ran.
  if (process.error() == QProcess::FailedToStart) {
    qCWarning(lcDeviceCaps).noquote() << program + QStringLiteral(" did not start: ") + process.errorString();
    co_return std::nullopt;
  }
  // A crash gives no result, whereas a non-zero exit code is passed on for the caller to judge.
  if (process.exitStatus() != QProcess::NormalExit) co_return std::nullopt;
  Result result;
  result.exitCode = process.exitCode();
  result.standardOutput = process.readAllStandardOutput();
  co_return result;
}

DeviceHostPlatform DeviceCapabilitiesRepo::currentPlatform() {
#if defined(Q_OS_WIN)
  return DeviceHostPlatform::windows;
#elif defined(Q_OS_LINUX)
  return DeviceHostPlatform::linux;
#elif defined(Q_OS_MACOS)
  return DeviceHostPlatform::macos;
#else
  return DeviceHostPlatform::other;
#endif
}

DeviceCapabilitiesRepo::DeviceCapabilitiesRepo(DeviceHostPlatform platform, std::shared_ptr<ProcessRunner> runner,
                                               QString memInfoPath)
    : _memInfoPath(std::move(memInfoPath)), _platform(platform), _runner(std::move(runner)) {}

Task<int> DeviceCapabilitiesRepo::totalRamMbOrFallback() {
  if (_cachedTotal) {
    const int cached = *_cachedTotal;
    co_return cached;
  }
  // Callers that arrive while the probe is running wait for the same one, so a second process is
  // not started.
  if (!_probe.isValid()) _probe = SharedOperation<int>::start(_probeOrFallback());
  const int total = co_await _probe.wait();
  co_return total;
}

Task<int> DeviceCapabilitiesRepo::_probeOrFallback() {
  const std::optional<int> probed = co_await totalRamMb();
  const int total = probed.value_or(kFallbackMb);
  // The fallback is cached like a real reading, so a failed probe is not repeated by this object.
  _cachedTotal = total;
  co_return total;
}

Task<std::optional<int>> DeviceCapabilitiesRepo::totalRamMb() {
  switch (_platform) {
    case DeviceHostPlatform::windows: {
      const std::optional<int> mb = co_await _readWindowsMemory();
      co_return mb;
    }
    case DeviceHostPlatform::linux:
      co_return _readLinuxMemory();
    // There is no reader for these platforms, so callers of totalRamMbOrFallback get the fallback.
    case DeviceHostPlatform::macos:
    case DeviceHostPlatform::other:
      break;
  }
  co_return std::nullopt;
}

Task<std::optional<int>> DeviceCapabilitiesRepo::_readWindowsMemory() {
  const QString program = QStringLiteral("powershell.exe");
  // -NoProfile keeps profile scripts from adding output of their own, and -NonInteractive makes a
  // prompt fail instead of waiting for an answer.
  const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                              QStringLiteral("-Command"),
                              QStringLiteral("(Get-CimInstance Win32_ComputerSystem).TotalPhysicalMemory")};
  const std::optional<ProcessRunner::Result> result = co_await _runner->run(program, arguments);
  if (!result || result->exitCode != 0) co_return std::nullopt;
  co_return totalRamMbFromByteOutput(QString::fromLocal8Bit(result->standardOutput));
}

// "MemTotal:       16318464 kB"
std::optional<int> DeviceCapabilitiesRepo::_readLinuxMemory() const {
  QFile file(_memInfoPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  // Multiline mode lets ^ match at the start of any line, so the entry need not come first.
  static const QRegularExpression memTotal(QStringLiteral("^MemTotal:[ \\t]*([0-9]+)[ \\t]*kB"),
                                           QRegularExpression::MultilineOption);
  const QRegularExpressionMatch match = memTotal.match(QString::fromLatin1(file.readAll()));
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 kib = match.captured(1).toLongLong(&ok);
  // The bound keeps the multiplication by 1024 from overflowing. The sample line above gives
  // 16318464 × 1024 bytes, which is 15936 MB.
  if (!ok || kib > std::numeric_limits<qint64>::max() / 1024) return std::nullopt;
  return totalRamMbFromBytes(kib * 1024);
}

std::optional<int> DeviceCapabilitiesRepo::totalRamMbFromByteOutput(const QString& output) {
  static const QRegularExpression digits(QStringLiteral("[0-9]+"));
  // The first run of digits is taken, so line ends do not matter: "17179869184\r\n" gives 16384.
  // Empty output gives none.
  const QRegularExpressionMatch match = digits.match(output.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 bytes = match.captured(0).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return totalRamMbFromBytes(bytes);
}

std::optional<int> DeviceCapabilitiesRepo::totalRamMbFromBytes(std::optional<qint64> bytes) {
  if (!bytes || *bytes <= 0) return std::nullopt;
  // Rounds to the nearest megabyte of 1048576 bytes: 8000000000 bytes is about 7629.4 and gives
  // 7629.
  const long long mb = std::llround(static_cast<double>(*bytes) / 1048576.0);
  if (mb > std::numeric_limits<int>::max()) return std::nullopt;  // no such machine: not a reading
  return static_cast<int>(mb);
}
