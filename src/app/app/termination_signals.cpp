#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include "app/startup_log.h"

#if defined(Q_OS_UNIX)
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace termination_signals {

#if defined(Q_OS_UNIX)
namespace {

// The handler only writes the signal's number into this pipe; the event loop reads it.
int gPipe[2] = {-1, -1};

void onSignal(int received) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(received);
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

void install() {
  if (gPipe[0] >= 0 || !QCoreApplication::instance()) return;
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    qCWarning(lcStartup).noquote() << QStringLiteral("The ending signals keep their default: no pipe");
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  auto* notifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    unsigned char number = 0;
    while (::read(gPipe[0], &number, 1) == 1) {
      qCInfo(lcStartup).noquote() << QStringLiteral("Signal %1: the application quits").arg(number);
      QCoreApplication::quit();
    }
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // The handler runs once; a second signal takes its default action and ends the process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int ending : {SIGTERM, SIGINT, SIGHUP}) {
    // A signal ignored by whoever started the process (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (::sigaction(ending, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    ::sigaction(ending, &action, nullptr);
  }
}
#else
void install() {}
#endif

}  // namespace termination_signals
