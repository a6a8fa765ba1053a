#include "platform/wakelock.h"

#include <QVariantMap>

#include "platform/method_channel.h"
#include "platform/platform_log.h"

Task<void> Wakelock::set(bool on) {
  try {
    QVariantMap args{{QStringLiteral("on"), on}};
    const QString method = QStringLiteral("set");
    co_await platform::invokeMethod(QString::fromLatin1(kChannel), method, args);
  } catch (...) {
    // No wake lock on this host, or it refused: the work goes on regardless.
    qCDebug(lcPlatform).noquote() << QStringLiteral("Wake lock not changed: ") + describeError(std::current_exception());
  }
}
