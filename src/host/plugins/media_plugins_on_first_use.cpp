// Stand-ins for the media plugins' channels until their library is loaded (see media_plugins.h).
// The library is loaded on the UI thread at the first call or listen on any of the channels, and
// every plugin deferred so far registers its own handlers then, in place of the stand-ins.
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>
#include <vector>

#include "engine/channels.h"
#include "engine/plugin_channels.h"
#include "plugins/media_plugins.h"

Q_LOGGING_CATEGORY(lcMediaPlugins, "host.media_plugins")

namespace {

struct MediaLibrary {
  std::vector<engine::PluginRegistrar*> deferred;
  MediaPluginRegisterFunction registerPlugin = nullptr;
  bool tried = false;
};

MediaLibrary& mediaLibrary() {
  static auto* library = new MediaLibrary();  // never destroyed, as the channel registry
  return *library;
}

void registerWith(MediaPluginRegisterFunction registerPlugin, engine::PluginRegistrar* registrar) {
  if (!registerPlugin(registrar))
    qCWarning(lcMediaPlugins) << "the media plugins' library has no plugin" << registrar->name().c_str();
}

// Loads the library once (kept for the rest of the process) and registers the deferred plugins.
bool loaded() {
  MediaLibrary& media = mediaLibrary();
  if (media.registerPlugin) return true;
  if (media.tried) return false;
  media.tried = true;
  QLibrary library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(DR_MEDIA_PLUGINS_FILE)));
  const auto registerPlugin = reinterpret_cast<MediaPluginRegisterFunction>(library.resolve(kMediaPluginRegisterSymbol));
  if (!registerPlugin) {
    qCWarning(lcMediaPlugins).noquote() << "the media plugins' library did not load:" << library.errorString();
    return false;
  }
  media.registerPlugin = registerPlugin;
  const auto deferred = std::move(media.deferred);
  for (engine::PluginRegistrar* registrar : deferred) registerWith(registerPlugin, registrar);
  return true;
}

// The stand-ins are types of their own, so that a handler still in place after the load (a
// plugin that did not register it) is told from the plugin's own.
struct MethodStandIn {
  QString channel;
  void operator()(const QString& method, const QVariant& arguments, engine::MethodReply reply) const {
    engine::MethodHandler handler;
    if (loaded()) handler = engine::ChannelRegistry::instance().methodHandler(channel);
    if (!handler || handler.target<MethodStandIn>()) {
      reply(engine::MethodResult::error(
          QStringLiteral("channel-error"), QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel)));
      return;
    }
    handler(method, arguments, std::move(reply));
  }
};

struct ListenStandIn {
  QString channel;
  engine::MethodResult operator()(const QVariant& arguments, std::shared_ptr<engine::EventSink> sink) const {
    engine::EventHandler handler;
    if (loaded()) handler = engine::ChannelRegistry::instance().eventHandler(channel);
    if (!handler.onListen || handler.onListen.target<ListenStandIn>())
      return engine::MethodResult::error(QStringLiteral("channel-error"),
                                         QStringLiteral("No handler for event channel \"%1\".").arg(channel));
    return handler.onListen(arguments, std::move(sink));
  }
};

// A listen started through the stand-in is cancelled through it: it goes on to the plugin's handler.
struct CancelStandIn {
  QString channel;
  void operator()(const QVariant& arguments) const {
    if (!mediaLibrary().registerPlugin) return;
    const engine::EventHandler handler = engine::ChannelRegistry::instance().eventHandler(channel);
    if (handler.onCancel && !handler.onListen.target<ListenStandIn>()) handler.onCancel(arguments);
  }
};

void defer(engine::PluginRegistrar* registrar, std::initializer_list<const char*> methodChannels,
           std::initializer_list<const char*> eventChannels) {
  MediaLibrary& media = mediaLibrary();
  if (media.registerPlugin) {
    registerWith(media.registerPlugin, registrar);
    return;
  }
  for (const char* channel : methodChannels)
    registrar->channels().setMethodHandler(QString::fromLatin1(channel), MethodStandIn{QString::fromLatin1(channel)});
  for (const char* channel : eventChannels) {
    engine::EventHandler events;
    events.onListen = ListenStandIn{QString::fromLatin1(channel)};
    events.onCancel = CancelStandIn{QString::fromLatin1(channel)};
    registrar->channels().setEventHandler(QString::fromLatin1(channel), events);
  }
  media.deferred.push_back(registrar);
}

}  // namespace

void AudioPlayerPluginRegisterOnFirstUse(engine::PluginRegistrar* registrar) {
  defer(registrar, {plugin_channels::kAudioPlayer}, {plugin_channels::kAudioPlayerEvents});
}

void PrintingPluginRegisterOnFirstUse(engine::PluginRegistrar* registrar) {
  defer(registrar, {plugin_channels::kPrinting}, {});
}

void RecordPluginRegisterOnFirstUse(engine::PluginRegistrar* registrar) {
  defer(registrar, {plugin_channels::kRecord}, {plugin_channels::kRecordStream});
}
