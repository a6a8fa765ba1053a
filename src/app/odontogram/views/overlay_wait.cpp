#include "odontogram/views/overlay_wait.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>

#include "ui/widgets/modal_overlay.h"

Task<void> waitUntilGone(ModalOverlay* overlay) {
  if (!overlay) co_return;
  auto gone = std::make_shared<QPromise<void>>();
  gone->start();
  const auto finish = [gone] {
    if (!gone->future().isFinished()) gone->finish();
  };
  // Direct connections: they run as the signal is emitted, whatever happens to the overlay next.
  QObject::connect(overlay, &ModalOverlay::closed, finish);
  QObject::connect(overlay, &QObject::destroyed, finish);
  QFuture<void> future = gone->future();
  co_await future;
}
