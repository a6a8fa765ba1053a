/*
 * Turns callback-style calls on the engine's channel registry into awaitable ones, and its event
 * listens into streams. invokeMethod first looks for a handler, then suspends in MethodCallAwaiter
 * and goes on inside the registry's callback, where the kind of result decides between a value and
 * an exception. receiveBroadcastStream builds an event sink for each subscription and hands the
 * registry's cancel function to the Subscription.
 */
#include "platform/method_channel.h"

#include <coroutine>
#include <memory>

#include "engine/channels.h"

// The base class is initialised first, so its text is built before code and message are moved into
// the fields. Code "busy" with message "in use" reads "PlatformException(busy, in use)".
PlatformException::PlatformException(QString code, QString message, QVariant details)
    : AppException(QStringLiteral("PlatformException(%1, %2)").arg(code, message)),
      _code(std::move(code)),
      _errorMessage(std::move(message)),
      _details(std::move(details)) {}

namespace platform {
namespace {

// Resumes the awaiting coroutine with the host's answer (which arrives on a later turn).
class MethodCallAwaiter {
 public:
  MethodCallAwaiter(QString channel, QString method, QVariant arguments)
      : _channel(std::move(channel)), _method(std::move(method)), _arguments(std::move(arguments)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    // The callback shares ownership of the result, so it does not reach into the awaiter, which
    // lives in the suspended coroutine. The result must be stored before resume(), because
    // await_resume() reads it during that call.
    auto result = _result;
    engine::ChannelRegistry::instance().invokeMethod(_channel, _method, _arguments,
                                                     [result, handle](engine::MethodResult r) {
                                                       *result = std::move(r);
                                                       handle.resume();
                                                     });
  }
  engine::MethodResult await_resume() { return std::move(*_result); }

 private:
  QString _channel;
  QString _method;
  QVariant _arguments;
  std::shared_ptr<engine::MethodResult> _result = std::make_shared<engine::MethodResult>();
};

MissingPluginException missingPlugin(const QString& channel, const QString& method) {
  return MissingPluginException(
      QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
}

}  // namespace

Task<QVariant> invokeMethod(const QString& channel, const QString& method, const QVariant& arguments) {
  // Copies: the caller's arguments may be gone by the time the answer comes.
  const QString channelName = channel;
  const QString methodName = method;
  const bool handled = engine::ChannelRegistry::instance().hasMethodHandler(channelName);
  if (!handled) throw missingPlugin(channelName, methodName);
  engine::MethodResult result = co_await MethodCallAwaiter(channelName, methodName, arguments);
  switch (result.kind) {
    case engine::MethodResult::Kind::Success:
      co_return result.value;
    case engine::MethodResult::Kind::NotImplemented:
      throw missingPlugin(channelName, methodName);
    // The code "channel-error" alone is not enough: while a handler is still registered, the error
    // stays a PlatformException with that code.
    case engine::MethodResult::Kind::Error:
      // The handler went away between the call and its delivery.
      if (result.errorCode == QLatin1String("channel-error") &&
          !engine::ChannelRegistry::instance().hasMethodHandler(channelName))
        throw missingPlugin(channelName, methodName);
      throw PlatformException(result.errorCode, result.errorMessage, result.errorDetails);
  }
  co_return QVariant();
}

Stream<QVariant> receiveBroadcastStream(const QString& channel, const QVariant& arguments) {
  return Stream<QVariant>([channel, arguments](StreamListener<QVariant> listener) {
    auto sink = std::make_shared<engine::EventSink>();
    sink->success = [onData = listener.onData](QVariant v) {
      if (onData) onData(v);
    };
    sink->error = [onError = listener.onError](QString code, QString message, QVariant details) {
      if (onError) onError(std::make_exception_ptr(PlatformException(code, message, details)));
    };
    sink->endOfStream = [onDone = listener.onDone] {
      if (onDone) onDone();
    };
    auto cancel = engine::ChannelRegistry::instance().listen(channel, arguments, sink);
    return Subscription(std::move(cancel));
  });
}

// Only a QVariant without a type has no name here; one that holds a null QString still gives
// "QString".
QString eventTypeName(const QVariant& event) {
  const char* name = event.metaType().name();
  return name ? QString::fromLatin1(name) : QStringLiteral("Null");
}

}  // namespace platform
