/*
 * Passes an address to the host's URL launcher plugin over its method channel and returns the
 * plugin's answer as a bool.
 */
#include "platform/url_launcher.h"

#include <QVariantMap>

#include "engine/plugin_channels.h"
#include "platform/method_channel.h"

namespace url_launcher {

Task<bool> launchUrl(QUrl url) {
  const QString channel = QString::fromLatin1(plugin_channels::kUrlLauncher);
  const QString method = QStringLiteral("launch");
  const QVariantMap arguments{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
  const QVariant answer = co_await platform::invokeMethod(channel, method, arguments);
  // A null answer converts to false, so it reads as not opened.
  co_return answer.toBool();
}

}  // namespace url_launcher
