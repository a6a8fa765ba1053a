#include "recording/streamed_http_response.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <array>
#include <coroutine>

#include "cloud/http/http_exchange.h"

namespace {

// The most the reply buffers ahead of the reader: the rest waits in the socket.
constexpr qint64 kReadBufferBytes = 1 << 20;

// Resumes the awaiting coroutine on a later turn of the event loop once the reply has news: its
// headers, more of its body, or its end. Await a fresh one each time, as a named local. Copies
// share one state; once the last copy is gone (the coroutine destroyed while it waits), a wake
// already queued does nothing.
class ReplyActivity {
 public:
  explicit ReplyActivity(QNetworkReply* reply) : _reply(reply) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    std::weak_ptr<State> weak = _state;
    auto wake = [weak, handle] {
      const std::shared_ptr<State> state = weak.lock();
      if (!state || state->done) return;
      state->done = true;
      state->disconnect();
      handle.resume();
    };
    _state->connections = {
        QObject::connect(_reply, &QNetworkReply::metaDataChanged, _reply, wake, Qt::QueuedConnection),
        QObject::connect(_reply, &QNetworkReply::readyRead, _reply, wake, Qt::QueuedConnection),
        QObject::connect(_reply, &QNetworkReply::finished, _reply, wake, Qt::QueuedConnection),
    };
  }
  void await_resume() const noexcept {}

 private:
  struct State {
    bool done = false;
    std::array<QMetaObject::Connection, 3> connections;
    void disconnect() {
      for (const auto& connection : connections) QObject::disconnect(connection);
    }
    ~State() { disconnect(); }
  };
  QNetworkReply* _reply;
  std::shared_ptr<State> _state = std::make_shared<State>();
};

}  // namespace

StreamedHttpResponse::StreamedHttpResponse(QNetworkReply* reply, std::chrono::milliseconds inactivityTimeout)
    : _url(reply->url()),
      _reply(reply, [](QNetworkReply* r) { r->deleteLater(); }),
      _watchdog(std::make_unique<QTimer>()),
      _inactivityTimeout(inactivityTimeout),
      _timedOut(std::make_shared<bool>(false)) {
  reply->setReadBufferSize(kReadBufferBytes);
  // Inactivity watchdog: every sign of progress restarts it; when it fires the reply is aborted.
  _watchdog->setSingleShot(true);
  _watchdog->setInterval(inactivityTimeout);
  QTimer* watchdog = _watchdog.get();
  auto timedOut = _timedOut;
  QObject::connect(watchdog, &QTimer::timeout, reply, [reply, timedOut] {
    *timedOut = true;
    reply->abort();
  });
  auto restart = [watchdog] { watchdog->start(); };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, watchdog, restart);
  QObject::connect(reply, &QNetworkReply::downloadProgress, watchdog, restart);
  QObject::connect(reply, &QNetworkReply::finished, watchdog, &QTimer::stop);
  watchdog->start();
}

StreamedHttpResponse::~StreamedHttpResponse() {
  _watchdog.reset();
  if (!_reply->isFinished()) _reply->abort();
}

Task<std::unique_ptr<StreamedHttpResponse>> StreamedHttpResponse::get(QNetworkAccessManager& network, QUrl url,
                                                                      std::chrono::milliseconds inactivityTimeout) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Accept-Encoding", "identity");
  std::unique_ptr<StreamedHttpResponse> response(new StreamedHttpResponse(network.get(request), inactivityTimeout));
  QNetworkReply* reply = response->_reply.get();
  while (!response->_headKnown() && !reply->isFinished()) {
    ReplyActivity activity(reply);
    co_await activity;
  }
  if (!response->_headKnown()) {
    response->_throwIfFailed(false);
    throw HttpTransportException(reply->error(), url, reply->errorString());
  }
  // A failure after the headers comes with the body.
  co_return response;
}

int StreamedHttpResponse::statusCode() const {
  return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QByteArray StreamedHttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : _reply->rawHeaderPairs()) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

std::optional<qint64> StreamedHttpResponse::contentLength() const {
  const QByteArray stated = header("Content-Length").trimmed();
  if (stated.isEmpty()) return std::nullopt;
  bool ok = false;
  const qint64 length = stated.toLongLong(&ok);
  if (!ok || length < 0) return std::nullopt;
  return length;
}

Task<QByteArray> StreamedHttpResponse::read(qint64 maxBytes) {
  QNetworkReply* reply = _reply.get();
  for (;;) {
    if (reply->bytesAvailable() > 0) co_return reply->read(maxBytes);
    if (reply->isFinished()) {
      _throwIfFailed(true);
      co_return QByteArray();
    }
    ReplyActivity activity(reply);
    co_await activity;
  }
}

Task<void> StreamedHttpResponse::discard() {
  for (;;) {
    const QByteArray piece = co_await read(kReadBufferBytes);
    if (piece.isEmpty()) co_return;
  }
}

bool StreamedHttpResponse::_headKnown() const {
  return _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

void StreamedHttpResponse::_throwIfFailed(bool afterHead) const {
  if (*_timedOut) {
    throw HttpTransportException(
        QNetworkReply::TimeoutError, _url,
        QStringLiteral("no data for %1 s")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(_inactivityTimeout).count()));
  }
  const QNetworkReply::NetworkError error = _reply->error();
  // Errors from 200 to 299 and from 400 on stand for HTTP statuses, which come back as data; those
  // below 200 are of the connection and those from 300 to 399 of the protocol.
  const bool transportFailure = (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
                                (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
  if (!transportFailure) return;
  if (afterHead && error == QNetworkReply::RemoteHostClosedError && _headKnown()) return;
  throw HttpTransportException(error, _url, _reply->errorString());
}
