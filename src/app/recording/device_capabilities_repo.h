// How much memory the computer has, in whole megabytes (MB of 1,048,576 bytes), 8192 when it
// cannot be learnt. On Windows a PowerShell query run as an outside process tells the number
// (through an injectable runner); on Linux /proc/meminfo does. Each instance asks at most once.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/async/shared_operation.h"
#include "base/async/task.h"

enum class DeviceHostPlatform { windows, linux, macos, other };
QString toString(DeviceHostPlatform platform);  // "DeviceHostPlatform.windows", …

// Runs a program without a shell, with the inherited environment, and waits for its end.
class ProcessRunner {
 public:
  struct Result {
    int exitCode = 0;
    QByteArray standardOutput;
  };
  virtual ~ProcessRunner() = default;
  // None when the program cannot be started, crashes or does not end in time.
  virtual Task<std::optional<Result>> run(QString program, QStringList arguments) = 0;
};

class QProcessRunner : public ProcessRunner {
 public:
  explicit QProcessRunner(int timeoutMs = 30000) : _timeoutMs(timeoutMs) {}
  Task<std::optional<Result>> run(QString program, QStringList arguments) override;

 private:
  int _timeoutMs;
};

class DeviceCapabilitiesRepo {
 public:
  static constexpr int kFallbackMb = 8192;
  static DeviceHostPlatform currentPlatform();

  explicit DeviceCapabilitiesRepo(DeviceHostPlatform platform = currentPlatform(),
                                  std::shared_ptr<ProcessRunner> runner = std::make_shared<QProcessRunner>(),
                                  QString memInfoPath = QStringLiteral("/proc/meminfo"));

  // The cached total; else the probe's result; else 8192. The first answer is kept for the life
  // of the instance (also the fallback); callers that come while the probe runs share it.
  Task<int> totalRamMbOrFallback();
  // The platform's probe, without fallback and without cache.
  Task<std::optional<int>> totalRamMb();

  static std::optional<int> totalRamMbFromByteOutput(const QString& output);
  static std::optional<int> totalRamMbFromBytes(std::optional<qint64> bytes);

 private:
  Task<std::optional<int>> _readWindowsMemory();
  std::optional<int> _readLinuxMemory() const;
  Task<int> _probeOrFallback();

  const QString _memInfoPath;
  DeviceHostPlatform _platform;
  std::shared_ptr<ProcessRunner> _runner;
  std::optional<int> _cachedTotal;
  SharedOperation<int> _probe;
};
