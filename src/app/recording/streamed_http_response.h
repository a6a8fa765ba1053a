// One GET of a download address, redirects not followed: its status and headers first, then its
// body piece by piece as it arrives, so that a large file never sits whole in memory. The request
// carries no credentials and asks for the body as stored (no transfer compression), so that the
// stated content length is the length of the file. A transfer that receives nothing for the
// inactivity time-out is aborted; that and every failure of the connection before the headers come
// as HttpTransportException.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include "base/async/task.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class StreamedHttpResponse {
 public:
  // Sends the request and waits for the status line and headers.
  static Task<std::unique_ptr<StreamedHttpResponse>> get(QNetworkAccessManager& network, QUrl url,
                                                         std::chrono::milliseconds inactivityTimeout);
  ~StreamedHttpResponse();  // aborts a transfer that has not ended
  StreamedHttpResponse(const StreamedHttpResponse&) = delete;
  StreamedHttpResponse& operator=(const StreamedHttpResponse&) = delete;

  const QUrl& url() const { return _url; }
  int statusCode() const;
  // The first header of that name (case-insensitive), or an empty array.
  QByteArray header(const QByteArray& name) const;
  // The length the server stated for the body, when it stated one.
  std::optional<qint64> contentLength() const;

  // The next piece of the body, at most `maxBytes`; an empty array once the body has ended. A
  // connection that the server closes before the stated length ends the body there (the caller
  // compares the lengths); other failures of the transfer are thrown.
  Task<QByteArray> read(qint64 maxBytes);
  // Reads the rest of the body and drops it.
  Task<void> discard();

 private:
  StreamedHttpResponse(QNetworkReply* reply, std::chrono::milliseconds inactivityTimeout);
  bool _headKnown() const;
  Task<void> _waitForActivity();
  // Throws the failure of a finished transfer; `afterHead`: a connection closed by the server
  // after the headers only ends the body.
  void _throwIfFailed(bool afterHead) const;

  QUrl _url;
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> _reply;
  std::unique_ptr<QTimer> _watchdog;
  std::chrono::milliseconds _inactivityTimeout;
  std::shared_ptr<bool> _timedOut;
};
