// The URL launcher plugin: hands an address to the system, which opens it in the user's browser
// (or in the application the desktop has for its scheme).
//
// Method "launch" with {"url": text}: answers true when the system took the address, false when it
// could not open it, and the error "invalid-url" for a text that is no absolute address. The plugin
// decides nothing about which addresses are fit to open: the module checks them before it asks.
#include <QDesktopServices>
#include <QUrl>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins.h"

void UrlLauncherPluginRegister(engine::PluginRegistrar* registrar) {
  registrar->channels().setMethodHandler(
      QString::fromLatin1(plugin_channels::kUrlLauncher),
      [](const QString& method, const QVariant& arguments, engine::MethodReply reply) {
        if (method != QLatin1String("launch")) {
          reply(engine::MethodResult::notImplemented());
          return;
        }
        const QString text = arguments.toMap().value(QStringLiteral("url")).toString();
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid() || url.isRelative()) {
          reply(engine::MethodResult::error(QStringLiteral("invalid-url"), QStringLiteral("Not an absolute address")));
          return;
        }
        reply(engine::MethodResult::success(QDesktopServices::openUrl(url)));
      });
}
