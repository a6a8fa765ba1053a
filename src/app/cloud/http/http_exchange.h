// One HTTP exchange over QNetworkAccessManager: the response as it came (any status), or a
// transport failure. A request that receives nothing for a long while fails instead of hanging:
// the time-out counts inactivity (it restarts with every byte sent or received), so a long upload
// or download that keeps moving is never cut off.
#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>

#include "base/async/task.h"
#include "base/errors/app_exception.h"

class QNetworkAccessManager;

struct HttpResponse {
  int statusCode = 0;
  QByteArray bodyBytes;
  QList<QPair<QByteArray, QByteArray>> headers;  // as received

  QString body() const { return QString::fromUtf8(bodyBytes); }  // the body as text (UTF-8)
  // The first header of that name (case-insensitive), or an empty array.
  QByteArray header(const QByteArray& name) const;
  bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
};

// The request got no HTTP answer: no connection, TLS failure, unknown host, aborted, or silent for
// longer than the inactivity time-out. The message names the host, never the query (which may
// hold a key).
class HttpTransportException : public AppException {
 public:
  HttpTransportException(QNetworkReply::NetworkError error, const QUrl& url, const QString& detail);
  QNetworkReply::NetworkError error() const { return _error; }
  bool isTimeout() const { return _error == QNetworkReply::TimeoutError; }

 private:
  QNetworkReply::NetworkError _error;
};

namespace http_exchange {

inline constexpr std::chrono::milliseconds kDefaultInactivityTimeout{std::chrono::minutes(5)};

// Sends `verb` with `body` (empty for GET) and gives the response, whatever its status. Redirects
// are followed only within the same origin, so headers never travel to another host.
Task<HttpResponse> send(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, QByteArray body,
                        std::chrono::milliseconds inactivityTimeout = kDefaultInactivityTimeout);

}  // namespace http_exchange
