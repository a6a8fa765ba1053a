/*
 * Performs a single HTTP request as a coroutine and sorts its outcome into a response or an
 * HttpTransportException. The send function starts the reply, guards it with a timer that progress
 * signals restart, and waits for the reply to finish. It then looks at the time-out flag first, at
 * connection errors next, and reads status, body and headers last.
 */
#include "cloud/http/http_exchange.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <memory>

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  // A missing header and one with an empty value look the same to the caller.
  return {};
}

namespace {
// Scheme, host, port and path remain; user info, query and fragment are dropped.
QString describeUrl(const QUrl& url) {
  return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}
}  // namespace

HttpTransportException::HttpTransportException(QNetworkReply::NetworkError error, const QUrl& url,
                                               const QString& detail)
    : AppException(QStringLiteral("HttpTransportException: %1 (%2)").arg(detail, describeUrl(url))), _error(error) {}

namespace http_exchange {

Task<HttpResponse> send(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, QByteArray body,
                        std::chrono::milliseconds inactivityTimeout) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  const QUrl url = request.url();

  // The reply is released through deleteLater because the coroutine may resume inside one of the
  // reply's own signals, where deleting it at once would be unsound.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
      network.sendCustomRequest(request, verb, body), [](QNetworkReply* r) { r->deleteLater(); });

  // Inactivity watchdog: any progress restarts it; when it fires the reply is aborted.
  auto timedOut = std::make_shared<bool>(false);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.setInterval(inactivityTimeout);
  QPointer<QNetworkReply> guard(reply.get());
  QObject::connect(&watchdog, &QTimer::timeout, reply.get(), [guard, timedOut] {
    *timedOut = true;
    if (guard) guard->abort();
  });
  // The connections below use the watchdog as their context, so they end with it. The reply lives
  // on until its deferred deletion and could otherwise restart a timer that is gone.
  auto restart = [&watchdog] { watchdog.start(); };
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &watchdog, restart);
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &watchdog, restart);
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &watchdog, restart);
  // Started by hand, so that a connection that never gives a signal runs into the time-out too.
  watchdog.start();

  co_await qCoro(reply.get()).waitForFinished();
  watchdog.stop();

  // Comes before the error check, because an aborted reply reports a cancelled operation and the
  // time-out would be lost. At 300000 ms the text reads "no data for 300 s".
  if (*timedOut) {
    throw HttpTransportException(
        QNetworkReply::TimeoutError, url,
        QStringLiteral("no data for %1 s").arg(std::chrono::duration_cast<std::chrono::seconds>(inactivityTimeout).count()));
  }
  const auto error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Errors below 200 are of the connection (network, TLS, proxy); HTTP statuses come back as data.
  const bool transportFailure = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
                                !status.isValid();
  // An unknown host is error 3 and throws. A 404 is error 203 with a valid status, so it passes on
  // as a response.
  if (transportFailure) throw HttpTransportException(error, url, reply->errorString());

  HttpResponse response;
  response.statusCode = status.toInt();
  response.bodyBytes = reply->readAll();
  response.headers = reply->rawHeaderPairs();
  co_return response;
}

}  // namespace http_exchange
