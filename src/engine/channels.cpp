/*
 * Routes method calls and event streams to handlers registered by channel name. Both kinds of
 * traffic pass through later(), so a caller never gets its reply or an event inside its own call.
 * A method call looks up its handler on the queued turn, and its reply takes one more turn. A
 * listener's handler is looked up at once and its onListen runs on a later turn; a flag shared by
 * the sink wrapper and the returned cancel function decides whether events are still delivered.
 */
#include "engine/channels.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace engine {

struct ChannelRegistry::Impl {
  QHash<QString, MethodHandler> methods;
  QHash<QString, EventHandler> events;
};

ChannelRegistry::Impl* ChannelRegistry::d() {
  static Impl impl;
  return &impl;
}

ChannelRegistry& ChannelRegistry::instance() {
  static auto* registry = new ChannelRegistry();  // never destroyed: outlives Qt
  return *registry;
}

namespace {
// Runs fn on the UI thread on a later turn of the event loop.
void later(std::function<void()> fn) {
  QObject* context = QCoreApplication::instance();
  // With no application object there is no event loop to post to, so fn is dropped without
  // running; a method call made then gets no reply.
  if (!context) return;
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
}  // namespace

void ChannelRegistry::setMethodHandler(const QString& channel, MethodHandler handler) {
  if (handler)
    d()->methods.insert(channel, std::move(handler));
  else
    d()->methods.remove(channel);
}

void ChannelRegistry::setEventHandler(const QString& channel, EventHandler handler) {
  // onListen alone decides: a handler without it removes the channel's entry, even when onCancel
  // is set.
  if (handler.onListen)
    d()->events.insert(channel, std::move(handler));
  else
    d()->events.remove(channel);
}

bool ChannelRegistry::hasMethodHandler(const QString& channel) const {
  return const_cast<ChannelRegistry*>(this)->d()->methods.contains(channel);
}

MethodHandler ChannelRegistry::methodHandler(const QString& channel) const {
  // An unknown channel yields an empty handler, which a caller can test for.
  return const_cast<ChannelRegistry*>(this)->d()->methods.value(channel);
}

EventHandler ChannelRegistry::eventHandler(const QString& channel) const {
  return const_cast<ChannelRegistry*>(this)->d()->events.value(channel);
}

void ChannelRegistry::invokeMethod(const QString& channel, const QString& method, const QVariant& arguments,
                                   MethodReply reply) {
  later([this, channel, method, arguments, reply = std::move(reply)]() mutable {
    auto queuedReply = [reply](MethodResult result) {
      later([reply, result = std::move(result)] {
        if (reply) reply(result);
      });
    };
    // Looked up on the queued turn, so a handler set after the call but before that turn still
    // answers it.
    auto it = d()->methods.constFind(channel);
    if (it == d()->methods.constEnd()) {
      queuedReply(MethodResult::error(QStringLiteral("channel-error"),
                                      QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel)));
      return;
    }
    // A handler must reply once; further replies are dropped. It runs from a copy: it may replace
    // its channel's handler while it runs.
    auto done = std::make_shared<bool>(false);
    const MethodHandler handler = *it;
    handler(method, arguments, [queuedReply, done](MethodResult result) {
      if (*done) return;
      *done = true;
      queuedReply(std::move(result));
    });
  });
}

std::function<void()> ChannelRegistry::listen(const QString& channel, const QVariant& arguments,
                                              std::shared_ptr<EventSink> sink) {
  auto active = std::make_shared<bool>(true);
  // What the plugin sees: every event hops to the UI thread and is dropped once cancelled.
  auto guarded = std::make_shared<EventSink>();
  guarded->success = [sink, active](QVariant v) {
    later([sink, active, v] {
      if (*active && sink->success) sink->success(v);
    });
  };
  guarded->error = [sink, active](QString code, QString message, QVariant details) {
    later([sink, active, code, message, details] {
      if (*active && sink->error) sink->error(code, message, details);
    });
  };
  guarded->endOfStream = [sink, active] {
    later([sink, active] {
      // Clearing the flag before the callback drops events queued behind the end and makes a later
      // cancel skip onCancel.
      if (!*active) return;
      *active = false;
      if (sink->endOfStream) sink->endOfStream();
    });
  };

  auto it = d()->events.constFind(channel);
  if (it == d()->events.constEnd()) {
    guarded->error(QStringLiteral("channel-error"),
                   QStringLiteral("No handler for event channel \"%1\".").arg(channel), {});
    // Posted after the error, so the listener hears the error first and then the end, which also
    // clears the flag.
    guarded->endOfStream();
    return [active] { *active = false; };
  }
  EventHandler handler = *it;
  later([handler, arguments, guarded, active] {
    // After a cancel that came before this turn, onListen is not called.
    if (!*active) return;
    MethodResult r = handler.onListen(arguments, guarded);
    if (r.kind == MethodResult::Kind::Error) {
      guarded->error(r.errorCode, r.errorMessage, r.errorDetails);
      guarded->endOfStream();
    }
  });
  return [handler, arguments, active] {
    if (!*active) return;
    *active = false;
    if (handler.onCancel) handler.onCancel(arguments);
  };
}

}  // namespace engine
