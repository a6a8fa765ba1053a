// A small HTTP/1.1 server on a free loopback port for tests: it records every request and answers
// from a handler (or a queue of scripted answers). An answer can be delayed, trickled out in
// pieces, or never sent, to exercise time-outs; a body can also come without a stated length or
// end before it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>
#include <deque>
#include <functional>

struct RecordedRequest {
  QByteArray method;
  QByteArray target;                    // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
  QString path() const { return QUrl(QString::fromUtf8(target)).path(); }
};

struct ScriptedResponse {
  int status = 200;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;  // Content-Length is added
  int delayMs = 0;         // before the status line
  bool silent = false;     // never answer (the connection stays open)
  int trickleChunks = 0;   // > 0: the body goes out in this many pieces …
  int trickleIntervalMs = 0;  // … this far apart
  // No Content-Length: the body ends when the connection closes after it.
  bool omitContentLength = false;
  // >= 0: Content-Length states the whole body, but only this many bytes of it go out before the
  // connection closes.
  qsizetype cutAfterBytes = -1;

  static ScriptedResponse json(int status, QByteArray body) {
    return ScriptedResponse{status, std::move(body), {{"Content-Type", "application/json"}}};
  }
};

class LoopbackHttpServer : public QObject {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  LoopbackHttpServer();
  ~LoopbackHttpServer() override;

  quint16 port() const { return _server.serverPort(); }
  QString authority() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
  QUrl url(const QString& pathAndQuery) const;

  // Answers every request (takes precedence over the queue).
  void setHandler(Handler handler) { _handler = std::move(handler); }
  // Answers the next requests in order; when the queue is empty the answer is 404.
  void enqueue(ScriptedResponse response) { _queue.push_back(std::move(response)); }
  // Takes every request and never answers it (the connection stays open).
  void neverAnswer() {
    setHandler([](const RecordedRequest&) {
      ScriptedResponse answer = ScriptedResponse::json(200, "{}");
      answer.silent = true;
      return answer;
    });
  }

  const QList<RecordedRequest>& requests() const { return _requests; }
  // The clients' connections still open.
  int openConnections() const { return static_cast<int>(_buffers.size()); }

 private:
  void onConnection();
  void serve(QTcpSocket* socket);
  void respond(QTcpSocket* socket, const ScriptedResponse& response);

  QTcpServer _server;
  Handler _handler;
  std::deque<ScriptedResponse> _queue;
  QList<RecordedRequest> _requests;
  QMap<QTcpSocket*, QByteArray> _buffers;
};
