/*
 * Turns each client's byte stream into recorded requests and sends scripted answers back. Bytes
 * collect in a buffer per socket until a whole request is there; it is then recorded, matched with
 * an answer from the handler or else the queue, and written at once or by timers. Signals and
 * timers drive all of it, so the server's thread must run its event loop while a client waits.
 */
#include "loopback_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

LoopbackHttpServer::LoopbackHttpServer() {
  _server.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&_server, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // keys() is a copy, which matters because abort() can emit disconnected, whose slot removes the
  // socket from _buffers during this loop.
  for (auto* socket : _buffers.keys()) socket->abort();
}

QUrl LoopbackHttpServer::url(const QString& pathAndQuery) const {
  return QUrl(QStringLiteral("http://%1%2").arg(authority(), pathAndQuery));
}

void LoopbackHttpServer::onConnection() {
  // One newConnection signal may stand for several waiting connections, so take them until none is
  // left.
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    socket->setParent(this);
    _buffers.insert(socket, {});
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      _buffers.remove(socket);
      // Deleted later because this runs inside a signal of the socket itself.
      socket->deleteLater();
    });
  }
}

void LoopbackHttpServer::serve(QTcpSocket* socket) {
  QByteArray& buffer = _buffers[socket];
  buffer += socket->readAll();
  // A read may bring part of a request or several at once; an incomplete one stays buffered for
  // the next readyRead.
  for (;;) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      // Trimming drops the '\r' left by the split, and only the first colon separates: "Host:
      // a:80" gives "host" and "a:80". A repeated name keeps its last value.
      if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    // With headerEnd 40 and length 10, 54 bytes are needed, the 4 being the blank line.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    // Recorded before the handler runs, so silent answers count too.
    _requests.append(request);

    ScriptedResponse response;
    if (_handler) {
      response = _handler(request);
    } else if (!_queue.empty()) {
      response = _queue.front();
      _queue.pop_front();
    } else {
      response.status = 404;
    }
    respond(socket, response);
  }
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const ScriptedResponse& response) {
  if (response.silent) return;
  // The socket may be gone before a delayed answer or piece is due.
  QPointer<QTcpSocket> guard(socket);
  auto sendAll = [guard, response] {
    if (!guard) return;
    const bool closeAfterBody = response.omitContentLength || response.cutAfterBytes >= 0;
    const QByteArray body =
        response.cutAfterBytes >= 0 ? response.body.left(response.cutAfterBytes) : response.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (closeAfterBody) head += "Connection: close\r\n";
    if (!response.omitContentLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "\r\n";
    if (response.trickleChunks <= 0) {
      guard->write(head + body);
      if (closeAfterBody) guard->disconnectFromHost();  // after the pending bytes are written
      return;
    }
    guard->write(head);
    // Rounded up: 10 bytes in 4 chunks gives 3, 3, 3 and 1, while 5 bytes in 4 gives only three
    // pieces.
    const int chunk = qMax<qsizetype>(1, (body.size() + response.trickleChunks - 1) / response.trickleChunks);
    const int pieces = (body.size() + chunk - 1) / chunk;
    for (int i = 0; i < pieces; ++i) {
      const bool last = i == pieces - 1;
      QTimer::singleShot((i + 1) * response.trickleIntervalMs, guard,
                         [guard, piece = body.mid(i * chunk, chunk), close = last && closeAfterBody] {
                           if (!guard) return;
                           guard->write(piece);
                           if (close) guard->disconnectFromHost();
                         });
    }
    // An empty body sets no timers, so the close happens here.
    if (pieces == 0 && closeAfterBody) guard->disconnectFromHost();
  };
  if (response.delayMs > 0)
    QTimer::singleShot(response.delayMs, socket, sendAll);
  else
    sendAll();
}
