/*
 * Receives response bodies piece by piece and sends multipart uploads, both through the same reply
 * loop. The run function watches a started reply, passes each piece to a sink and ends early when
 * the sink returns false. The signal handlers and the coroutine share one ReplyState, which
 * decides whether the end counts as a stop, a time-out or a regular finish. For receive the caller
 * supplies the sink; sendMultipart uses one that collects the whole body.
 */
#include "cloud/http/http_stream.h"

#include <QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace {

// Held by shared_ptr, since the handlers connected to the reply can outlast the coroutine's frame
// until the reply is deleted.
struct ReplyState {
  bool timedOut = false;
  // Set once the sink has refused a piece; from then on deliver ignores further data.
  bool stopped = false;
  // Makes deliver read status and headers a single time, before the first piece goes out.
  bool headKnown = false;
  HttpResponse head;
};

// Leaves bodyBytes empty; the body travels through the sink.
HttpResponse headOf(QNetworkReply* reply) {
  HttpResponse head;
  head.statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  head.headers = reply->rawHeaderPairs();
  return head;
}

// Runs a started reply to its end, handing its body to `sink`.
Task<http_stream::Received> run(QNetworkReply* started, http_stream::BodySink sink,
                                std::chrono::milliseconds inactivityTimeout) {
  // Takes ownership of the reply. Deletion is deferred, as the coroutine may resume inside one of
  // the reply's signals.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(started, [](QNetworkReply* r) { r->deleteLater(); });
  const QUrl url = reply->url();
  auto state = std::make_shared<ReplyState>();
  QPointer<QNetworkReply> guard(reply.get());

  // Inactivity watchdog: any progress restarts it; when it fires the reply is aborted.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.setInterval(inactivityTimeout);
  QObject::connect(&watchdog, &QTimer::timeout, reply.get(), [guard, state] {
    state->timedOut = true;
    if (guard) guard->abort();
  });
  // The watchdog is the context of these connections, so none of them can reach the timer after
  // its destruction.
  auto restart = [&watchdog] { watchdog.start(); };
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &watchdog, restart);
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &watchdog, restart);
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &watchdog, restart);

  auto deliver = [state, sink](QNetworkReply* r) {
    if (state->stopped) return;
    if (!state->headKnown) {
      state->head = headOf(r);
      state->headKnown = true;
    }
    const QByteArray piece = r->readAll();
    // Empty pieces are not passed on, so a response without a body never calls the sink.
    if (piece.isEmpty()) return;
    if (!sink(state->head, piece)) {
      state->stopped = true;
      // Aborted on the next turn, so that the reply does not finish inside its own signal.
      QTimer::singleShot(0, r, [r] { r->abort(); });
    }
  };
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [deliver, guard] {
    if (guard) deliver(guard.data());
  });
  watchdog.start();

  co_await qCoro(reply.get()).waitForFinished();
  watchdog.stop();

  // Tested first, because stopping aborts the reply: the error check below would take that for a
  // transport failure.
  if (state->stopped) co_return http_stream::Received{state->head, true};
  if (state->timedOut) {
    throw HttpTransportException(
        QNetworkReply::TimeoutError, url,
        QStringLiteral("no data for %1 s")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(inactivityTimeout).count()));
  }
  const auto error = reply->error();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Errors below 200 are of the connection (network, TLS, proxy); HTTP statuses come back as data.
  if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) || !status.isValid())
    throw HttpTransportException(error, url, reply->errorString());

  deliver(reply.get());  // whatever arrived after the last readyRead
  HttpResponse head = headOf(reply.get());
  // The sink may have refused the last piece just now, so the flag is read again here.
  co_return http_stream::Received{head, state->stopped};
}

}  // namespace

namespace http_stream {

// Bodies of error statuses reach the sink as well; it can tell them by the statusCode of the head
// it gets.
Task<Received> receive(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb, BodySink sink,
                       std::chrono::milliseconds inactivityTimeout) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  QNetworkReply* reply = network.sendCustomRequest(request, verb);
  Received received = co_await run(reply, std::move(sink), inactivityTimeout);
  co_return received;
}

Task<HttpResponse> sendMultipart(QNetworkAccessManager& network, QNetworkRequest request, QByteArray verb,
                                 std::unique_ptr<QHttpMultiPart> body, std::chrono::milliseconds inactivityTimeout) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  QNetworkReply* reply = network.sendCustomRequest(request, verb, body.get());
  // The reply reads from the multipart while uploading, so the two must live equally long. As the
  // reply's child it is deleted together with it, and the unique_ptr gives up ownership.
  body.release()->setParent(reply);
  // Shared between this frame and the sink, whose copies in the reply's handlers may live longer.
  auto bytes = std::make_shared<QByteArray>();
  BodySink sink = [bytes](const HttpResponse&, const QByteArray& piece) {
    bytes->append(piece);
    // Never refuses, so the upload's answer is collected to its end.
    return true;
  };
  Received received = co_await run(reply, std::move(sink), inactivityTimeout);
  received.head.bodyBytes = *bytes;
  co_return received.head;
}

}  // namespace http_stream
