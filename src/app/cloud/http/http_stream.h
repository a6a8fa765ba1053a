// HTTP exchanges whose bodies are not held whole in memory: a download handed to a sink piece by
// piece as it arrives (the sink may stop it at any point, e.g. at a size cap, and the transfer is
// aborted there), and an upload sent from a multipart body that streams from its devices. Both
// fail like http_exchange::send: HttpTransportException when no HTTP answer came, including after
// the inactivity time-out.
#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <chrono>
#include <functional>
#include <memory>

#include "base/async/task.h"
#include "cloud/http/http_exchange.h"

class QHttpMultiPart;
class QNetworkAccessManager;

namespace http_stream {

// Gets the status code and headers (`head`, body empty) and one piece of the body. Returns false
// to stop the transfer.
using BodySink = std::function<bool(const HttpResponse& head, const QByteArray& piece)>;

struct Received {
  HttpResponse head;     // status code and headers; the body went to the sink
  bool stopped = false;  // the sink stopped the transfer before its end
};

// Sends `verb` (with no body) and passes the response body to `sink` as it arrives.
Task<Received> receive(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, BodySink sink,
                       std::chrono::milliseconds inactivityTimeout = http_exchange::kDefaultInactivityTimeout);

// Sends `verb` with a multipart body (read from its parts' devices while sending) and gives the
// response with its body.
Task<HttpResponse> sendMultipart(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                                 std::unique_ptr<QHttpMultiPart> body,
                                 std::chrono::milliseconds inactivityTimeout = http_exchange::kDefaultInactivityTimeout);

}  // namespace http_stream
