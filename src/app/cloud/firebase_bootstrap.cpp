#include "cloud/firebase_bootstrap.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringList>
#include <exception>
#include <memory>

#include "cloud_project_config.h"
#include "base/async/stream.h"
#include "base/errors/app_exception.h"
#include "cloud/cloud_log.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define DR_HAVE_BACKTRACE 1
#endif

namespace {

const QString kAppCheckFailed = QStringLiteral("App Check activation failed: ");

// The call stack at the point of the call, one frame a line.
QString stackTrace() {
#ifdef DR_HAVE_BACKTRACE
  void* frames[48];
  const int count = backtrace(frames, 48);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) return {};
  QStringList lines;
  for (int i = 1; i < count; ++i) lines << QString::fromLocal8Bit(symbols[i]);
  free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

}  // namespace

FirebaseBootstrap::Steps FirebaseBootstrap::Steps::platform() {
  auto projectReady = std::make_shared<bool>(false);
  Steps steps;
  steps.initializeApp = [projectReady]() -> Task<void> {
    CloudProjectOptions::fromBuild().validate();
    *projectReady = true;
    co_return;
  };
  // Its failure is known beforehand, so it is reported as a failed step is, without an exception:
  // a first exception at start-up, before the first frame, would have the unwinder read the unwind
  // tables of every library on the stack.
  steps.activateAppCheck = [projectReady]() -> Task<void> {
    const QString reason = *projectReady ? QStringLiteral("no App Check provider is available on this platform")
                                         : QStringLiteral("no default cloud project has been initialised");
    qCWarning(lcCloud).noquote() << kAppCheckFailed + reason;
    co_return;
  };
  return steps;
}

SharedOperation<void> FirebaseBootstrap::ensureInitialized() {
  static auto* bootstrap = new FirebaseBootstrap(Steps::platform());  // never destroyed
  return bootstrap->start();
}

FirebaseBootstrap::FirebaseBootstrap(Steps steps) : _steps(std::move(steps)) {}

SharedOperation<void> FirebaseBootstrap::start() {
  if (!_operation.isValid()) _operation = SharedOperation<void>::start(run(_steps));
  return _operation;
}

Task<void> FirebaseBootstrap::run(Steps steps) {
  try {
    co_await steps.initializeApp();
  } catch (...) {
    qCWarning(lcCloud).noquote() << QStringLiteral("Firebase.initializeApp failed (continuing for spike): ") +
                                describeError(std::current_exception()) + QLatin1Char('\n') + stackTrace();
  }
  try {
    co_await steps.activateAppCheck();
  } catch (...) {
    qCWarning(lcCloud).noquote() << kAppCheckFailed + describeError(std::current_exception());
  }
}
