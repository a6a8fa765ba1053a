// The engine's channel registry as the module and the plugins see it: named method and event
// channels, answered on the UI thread. A call on a channel that nobody answers fails.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/engine.h"

namespace engine {

struct MethodResult {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  QVariant value;  // on success
  QString errorCode;
  QString errorMessage;
  QVariant errorDetails;

  static MethodResult success(QVariant v = {}) { return {Kind::Success, std::move(v), {}, {}, {}}; }
  static MethodResult error(QString code, QString message = {}, QVariant details = {}) {
    return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
  }
  static MethodResult notImplemented() { return {}; }
};

using MethodReply = std::function<void(MethodResult)>;
using MethodHandler = std::function<void(const QString& method, const QVariant& arguments, MethodReply reply)>;

// Events of an event channel: a value, an error, or the end of the stream.
struct EventSink {
  std::function<void(QVariant)> success;
  std::function<void(QString code, QString message, QVariant details)> error;
  std::function<void()> endOfStream;
};
struct EventHandler {
  // Gives an error result to refuse the listen.
  std::function<MethodResult(const QVariant& arguments, std::shared_ptr<EventSink> sink)> onListen;
  std::function<void(const QVariant& arguments)> onCancel;
};

class ENGINE_EXPORT ChannelRegistry {
 public:
  static ChannelRegistry& instance();

  void setMethodHandler(const QString& channel, MethodHandler handler);
  void setEventHandler(const QString& channel, EventHandler handler);
  bool hasMethodHandler(const QString& channel) const;
  // The handlers answering a channel now (empty when none), for a handler that stands in for
  // another one until that one is loaded.
  MethodHandler methodHandler(const QString& channel) const;
  EventHandler eventHandler(const QString& channel) const;

  // Delivers the call to the channel's handler on a later turn of the event loop; the reply also
  // arrives on a later turn. A channel without a handler answers with the error code
  // "channel-error" ("Unable to establish connection on channel.").
  void invokeMethod(const QString& channel, const QString& method, const QVariant& arguments, MethodReply reply);

  // Starts listening on an event channel. Events reach `sink` on the UI thread. The returned
  // function cancels the listen. A channel without a handler ends with an error event.
  std::function<void()> listen(const QString& channel, const QVariant& arguments, std::shared_ptr<EventSink> sink);

 private:
  ChannelRegistry() = default;
  struct Impl;
  Impl* d();
};

// The registrar hands a plugin its channels.
class ENGINE_EXPORT PluginRegistrar {
 public:
  explicit PluginRegistrar(std::string name) : _name(std::move(name)) {}
  const std::string& name() const { return _name; }
  ChannelRegistry& channels() { return ChannelRegistry::instance(); }
  // The top-level widget that hosts the engine's view (for window-manager style plugins).
  QWidget* hostWindow() const;

 private:
  std::string _name;
};

// Module side: the root widget shown in the engine's view. The engine takes ownership, renders a
// first frame and then runs the host's next-frame callback.
ENGINE_EXPORT void setRootWidget(QWidget* root);
ENGINE_EXPORT QWidget* rootWidget();
// The widget of the engine's view (parent of the root widget); null before an engine exists.
ENGINE_EXPORT QWidget* viewWidget();
// Runs `fn` on the UI thread once the view has rendered its first frame with a root widget, on a
// later turn than that frame; at once when that frame is done or when there is no engine (tests,
// tools). For work the first screen does not need.
ENGINE_EXPORT void afterFirstFrame(std::function<void()> fn);

}  // namespace engine
