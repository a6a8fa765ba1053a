/*
 * Calls a named cloud function through the host's Firebase channel and returns its value or
 * throws. The callable holds only name, region and options; each call packs them with the payload,
 * bridges the registry's callback to a future it can await, and then sorts the result by kind.
 * Failures leave as FirebaseFunctionsException.
 */
#include "callable_functions.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>

#include "core/net/cloud_endpoints.h"
#include "engine/channels.h"

// The base class is built first, so code and message are still intact for the combined text before
// being moved into the members. "not-found" with "No user" reads "[firebase_functions/not-found]
// No user".
FirebaseFunctionsException::FirebaseFunctionsException(QString code, QString message, QVariant details)
    : AppException(QStringLiteral("[firebase_functions/%1] %2").arg(code, message)),
      _code(std::move(code)),
      _detail(std::move(message)),
      _details(std::move(details)) {}

HttpsCallable::HttpsCallable(QString name, QString region, HttpsCallableOptions options)
    : _name(std::move(name)), _region(std::move(region)), _options(options) {}

Task<HttpsCallableResult> HttpsCallable::call(QVariant payload) const {
  const QString channel = QString::fromLatin1(kCloudFunctionsChannel);
  const QString method = QStringLiteral("FirebaseFunctions#call");
  const QVariantMap arguments{
      {QStringLiteral("appName"), QStringLiteral("[DEFAULT]")},
      {QStringLiteral("projectId"), CloudEndpoints::instance().options().projectId},
      {QStringLiteral("functionName"), _name},
      {QStringLiteral("region"), _region},
      {QStringLiteral("timeout"), static_cast<qlonglong>(_options.timeout.count())},
      {QStringLiteral("limitedUseAppCheckToken"), _options.limitedUseAppCheckToken},
      {QStringLiteral("parameters"), payload},
  };

  // The callback shares ownership of the promise, so it stays valid however late the result comes.
  auto promise = std::make_shared<QPromise<engine::MethodResult>>();
  QFuture<engine::MethodResult> future = promise->future();
  promise->start();
  engine::ChannelRegistry::instance().invokeMethod(channel, method, arguments, [promise](engine::MethodResult result) {
    promise->addResult(std::move(result));
    promise->finish();
  });
  const engine::MethodResult result = co_await future;

  switch (result.kind) {
    case engine::MethodResult::Kind::Success:
      co_return HttpsCallableResult{result.value};
    case engine::MethodResult::Kind::NotImplemented:
      throw FirebaseFunctionsException(QStringLiteral("unknown"),
                                       QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
    case engine::MethodResult::Kind::Error:
      break;
  }
  // The native side puts the function's own code and details into the error's details.
  const QVariantMap details = result.errorDetails.toMap();
  // Details that are no map give an empty one, and a code that is no string, such as 5, is
  // reported as "unknown" instead of being converted to text.
  const QVariant code = details.value(QStringLiteral("code"));
  throw FirebaseFunctionsException(code.typeId() == QMetaType::QString ? code.toString() : QStringLiteral("unknown"),
                                   result.errorMessage, details.value(QStringLiteral("details")));
}
