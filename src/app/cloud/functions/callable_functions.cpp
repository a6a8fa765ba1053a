/*
 * Calls a named cloud function through the platform's method channel and turns channel failures
 * into one exception type. A call packs the name, region, options and payload into a map, awaits
 * the native side, and either wraps the answer unchanged or throws with a code, a message and
 * details.
 */
#include "cloud/functions/callable_functions.h"

#include <QVariantMap>

#include "platform/method_channel.h"

// The base class is initialised first, so it formats code and message before the members move them
// away.
FirebaseFunctionsException::FirebaseFunctionsException(QString code, QString message, QVariant details)
    : AppException(QStringLiteral("[firebase_functions/%1] %2").arg(code, message)),
      _code(std::move(code)),
      _detail(std::move(message)),
      _details(std::move(details)) {}

HttpsCallable::HttpsCallable(QString name, QString region, HttpsCallableOptions options)
    : _name(std::move(name)), _region(std::move(region)), _options(options) {}

Task<HttpsCallableResult> HttpsCallable::call(QVariant payload) const {
  const QString channel = QString::fromLatin1(kCloudFunctionsChannel);
  const QString method = QStringLiteral("call");
  const QVariantMap arguments{
      {QStringLiteral("functionName"), _name},
      {QStringLiteral("region"), _region},
      {QStringLiteral("timeout"), static_cast<qlonglong>(_options.timeout.count())},
      {QStringLiteral("limitedUseAppCheckToken"), _options.limitedUseAppCheckToken},
      {QStringLiteral("parameters"), payload},
  };
  // The client reports every failure of its channel as a callable-function error.
  QVariant answer;
  // Only these two exception types are translated; another one passes through unchanged.
  try {
    answer = co_await platform::invokeMethod(channel, method, arguments);
  } catch (const MissingPluginException&) {
    throw FirebaseFunctionsException(QStringLiteral("unknown"),
                                     QStringLiteral("Unable to establish connection on channel: \"%1\".").arg(channel));
  } catch (const PlatformException& e) {
    // The native side puts the function's own code and details into the error's details.
    const QVariantMap details = e.details().toMap();
    // Details that are not a map become an empty one, and a missing or non-text code becomes
    // "unknown". The text code "not-found" gives a message starting
    // "[firebase_functions/not-found]".
    const QVariant code = details.value(QStringLiteral("code"));
    throw FirebaseFunctionsException(code.typeId() == QMetaType::QString ? code.toString() : QStringLiteral("unknown"),
                                     e.errorMessage(), details.value(QStringLiteral("details")));
  }
  co_return HttpsCallableResult{answer};
}
