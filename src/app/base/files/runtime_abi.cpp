/*
 * Joins a system name and a processor name that the preprocessor picks from Qt's platform macros,
 * so the answer is fixed at build time and nothing is asked of the machine.
 */
#include "base/files/runtime_abi.h"

#include <QtGlobal>

QString currentRuntimeAbi() {
#if defined(Q_OS_WIN)
  const char* os = "windows";
#elif defined(Q_OS_MACOS)
  const char* os = "macos";
#elif defined(Q_OS_ANDROID)
  // Tested before Linux because Qt defines Q_OS_LINUX on Android too; the other order would answer
  // "linux" there.
  const char* os = "android";
#elif defined(Q_OS_IOS)
  const char* os = "ios";
#elif defined(Q_OS_LINUX)
  const char* os = "linux";
#elif defined(Q_OS_FUCHSIA)
  const char* os = "fuchsia";
#else
  const char* os = "unknown";
#endif

#if defined(Q_PROCESSOR_X86_64)
  const char* cpu = "x64";
#elif defined(Q_PROCESSOR_X86_32)
  const char* cpu = "ia32";
#elif defined(Q_PROCESSOR_ARM_64)
  const char* cpu = "arm64";
#elif defined(Q_PROCESSOR_ARM_32)
  const char* cpu = "arm";
#elif defined(Q_PROCESSOR_RISCV) && Q_PROCESSOR_WORDSIZE == 8
  const char* cpu = "riscv64";
#elif defined(Q_PROCESSOR_RISCV)
  const char* cpu = "riscv32";
#else
  const char* cpu = "unknown";
#endif
  return QLatin1String(os) + QLatin1Char('_') + QLatin1String(cpu);
}
