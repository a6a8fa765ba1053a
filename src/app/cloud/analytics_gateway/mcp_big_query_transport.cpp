/*
 * Carries one tool call from request to result object or exception. All mutable data sits in a
 * shared State: each _call copies the pointer before it first suspends, so close() or the
 * destructor can run while calls still wait. An empty network pointer is the mark of a closed
 * client, tested before the token is fetched and again before the post. After the wait the outcome
 * is judged in a fixed order: reply gone, time-out, size, connection error, HTTP status, then the
 * JSON-RPC content that _decodeBody extracts.
 */
#include "cloud/analytics_gateway/mcp_big_query_transport.h"

#include <QCoroNetworkReply>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <limits>

#include "base/async/on_worker.h"
#include "base/async/stream.h"
#include "base/errors/format_error.h"
#include "cloud/analytics_gateway/mcp_exception.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/cloud_log.h"
#include "cloud/http/http_exchange.h"

using nlohmann::ordered_json;

// Null after close(). The replies are held through QPointer because deleting the network manager
// deletes its replies too, and the list must then hold null rather than dangling pointers.
struct McpBigQueryTransport::State {
  Options options;
  std::unique_ptr<QNetworkAccessManager> network = std::make_unique<QNetworkAccessManager>();
  qint64 nextRequestId = 1;
  QList<QPointer<QNetworkReply>> inFlight;
};

namespace {

const QString kTimeout = QStringLiteral("Frågan tog för lång tid (timeout).");
const QString kUnknownError = QStringLiteral("okänt fel");
const QString kUnexpectedAnswer = QStringLiteral("Oväntat svar från gateway.");
const QString kUnexpectedFormat = QStringLiteral("Oväntat svarsformat från gateway.");
const QString kNoAnswerInStream = QStringLiteral("Inget JSON-RPC-svar i SSE-strömmen från gateway.");
const QString kAnswerTooLarge = QStringLiteral("Svaret från gateway är för stort.");

// Gives nullopt for malformed text instead of throwing. The JSON literal null is valid and comes
// back as a value, so callers still have to check the type.
std::optional<ordered_json> tryParse(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  ordered_json value = ordered_json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Uses the same exception type and error code as an aborted request, so callers see a closed
// client in one form whether or not their request had gone out.
[[noreturn]] void throwClosed(const QUrl& url) {
  throw HttpTransportException(QNetworkReply::OperationCanceledError, url, QStringLiteral("the client was closed"));
}

// Gives a code only when it is an integer in int range: -32602 is kept, while 3000000000 (above
// 2147483647), 1.5 and "7" give none.
std::optional<int> integerCode(const ordered_json& code) {
  if (code.is_number_integer()) {
    const auto value = code.get<qint64>();
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) return int(value);
  }
  return std::nullopt;
}

}  // namespace

// Empty options are filled in here once, so _call can use the endpoint and both functions without
// testing them.
McpBigQueryTransport::McpBigQueryTransport(Options options) : _state(std::make_shared<State>()) {
  if (options.endpoint.isEmpty()) options.endpoint = CloudEndpoints::instance().analyticsGatewayUrl();
  if (!options.idToken) options.idToken = [] { return CloudAuth::getIdToken(false); };
  if (!options.mayCarryTokens)
    options.mayCarryTokens = [](const QUrl& url) { return CloudEndpoints::instance().mayCarryTokens(url); };
  _state->options = std::move(options);
}

McpBigQueryTransport::~McpBigQueryTransport() { close(); }

const QUrl& McpBigQueryTransport::endpoint() const { return _state->options.endpoint; }

void McpBigQueryTransport::close() {
  // Keeps the state alive even when a failed caller drops this client while it is being closed.
  const std::shared_ptr<State> state = _state;
  if (!state->network) return;
  // The list is taken out before the loop because abort() can resume a waiting _call at once, and
  // that call removes its own entry from state->inFlight.
  const QList<QPointer<QNetworkReply>> inFlight = std::exchange(state->inFlight, {});
  bool aborted = false;
  for (const QPointer<QNetworkReply>& reply : inFlight) {
    if (!reply) continue;
    aborted = true;
    reply->abort();
  }
  // With aborted requests, deleted on a later turn of the event loop: they resume (and fail) first;
  // a reply deleted now would leave its caller waiting for ever. Without any, deleted now, so that no
  // deferred deletion outlives the application at exit.
  if (aborted) {
    // release() empties the pointer right away, so the client already counts as closed while the
    // manager waits for its deletion.
    state->network.release()->deleteLater();
  } else {
    state->network.reset();
  }
}

Task<ordered_json> McpBigQueryTransport::_call(ordered_json params) {
  // After the first suspension only `state` is touched: the client may be gone by then.
  const std::shared_ptr<State> state = _state;
  const QUrl url = state->options.endpoint;
  if (!state->network) throwClosed(url);

  // Taken before the first suspension, so overlapping calls get different ids in the order they
  // were started.
  const qint64 id = state->nextRequestId++;
  ordered_json request = ordered_json::object();
  request["jsonrpc"] = "2.0";
  request["id"] = id;
  request["method"] = "tools/call";
  request["params"] = std::move(params);
  // With the replace handler, invalid UTF-8 in the parameters becomes U+FFFD; the default handler
  // would throw.
  const std::string body = request.dump(-1, ' ', false, ordered_json::error_handler_t::replace);

  QNetworkRequest httpRequest(url);
  httpRequest.setRawHeader("Content-Type", "application/json");
  httpRequest.setRawHeader("Accept", "application/json, text/event-stream");
  // Redirects are followed only within the same origin, so the Authorization header set below does
  // not travel to another host.
  httpRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  if (state->options.mayCarryTokens(url)) {
    std::optional<QString> token;
    // A failed token fetch does not end the call: the request goes out without the header and the
    // gateway's status decides.
    try {
      token = co_await state->options.idToken();
    } catch (...) {
      qCInfo(lcCloud).noquote() << QStringLiteral("Gateway query without ID token: ") +
                                       describeError(std::current_exception());
    }
    if (token && !token->isEmpty()) httpRequest.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  }
  // close() may have run while the token was awaited, and the network pointer would then be null.
  if (!state->network) throwClosed(url);

  QNetworkReply* reply = state->network->post(httpRequest, QByteArray(body.data(), qsizetype(body.size())));
  const QPointer<QNetworkReply> guard(reply);
  state->inFlight.append(guard);
  // The deadline belongs to the reply, so that it never dies inside its own signal.
  auto timedOut = std::make_shared<bool>(false);
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [guard, timedOut] {
    *timedOut = true;
    if (guard) guard->abort();
  });
  deadline->start(state->options.answerTimeout);
  // An answer that says or turns out to be bigger than the cap is dropped as it comes in.
  auto tooLarge = std::make_shared<bool>(false);
  const qint64 maxBytes = state->options.maxAnswerBytes;
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [guard, tooLarge, maxBytes](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, which passes this test; the received count then
    // does the work. With a cap of 4194304, an announced 5000000 bytes aborts at the first
    // progress signal.
    if (received <= maxBytes && total <= maxBytes) return;
    *tooLarge = true;
    if (guard) guard->abort();
  });

  co_await qCoro(reply).waitForFinished();
  // The timer is a child of the reply, so it may be touched only while the reply exists.
  if (guard) deadline->stop();
  state->inFlight.removeAll(guard);
  if (!guard) throwClosed(url);  // the client was closed and took the reply with it
  // Every exit below, throws included, releases the reply. It is deleted later, not at once,
  // because this code may be running inside the reply's own finished signal.
  const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> finished(reply, [](QNetworkReply* r) {
    r->deleteLater();
  });

  // Both flags come before the network error: their abort() also leaves OperationCanceledError on
  // the reply, which would otherwise be reported as a transport failure.
  if (*timedOut) throw McpException(kTimeout);
  if (*tooLarge) throw McpException(kAnswerTooLarge);
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const auto error = reply->error();
  // Errors below 200 are of the connection; HTTP statuses come back as data.
  if ((error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) || !status.isValid())
    throw HttpTransportException(error, url, reply->errorString());
  // A 404 sets ContentNotFoundError (203) on the reply, so it passes the test above and ends here
  // with 404 as the exception's code.
  if (status.toInt() != 200)
    throw McpException(QStringLiteral("Gateway-fel HTTP %1").arg(status.toInt()), status.toInt());

  // One byte more than the cap is asked for, so a body of exactly maxBytes passes and a longer one
  // shows itself.
  const QByteArray answerBytes = reply->read(maxBytes + 1);
  if (answerBytes.size() > maxBytes) throw McpException(kAnswerTooLarge);
  // Parsed on a worker thread: an answer of a few megabytes would hold up the window.
  auto decode = [answerBytes] { return _decodeBody(QString::fromUtf8(answerBytes)); };
  Task<ordered_json> decoding = onWorker(std::move(decode));
  const ordered_json answer = co_await std::move(decoding);
  // An error object wins over a result. "error": null is no object and counts as absent.
  const auto errorIt = answer.find("error");
  if (errorIt != answer.end() && errorIt->is_object()) {
    const auto message = errorIt->find("message");
    QString text = kUnknownError;
    // A string message is used as it is and any other JSON value in its dumped form; a missing or
    // null one leaves the default text.
    if (message != errorIt->end() && message->is_string()) text = QString::fromStdString(message->get<std::string>());
    else if (message != errorIt->end() && !message->is_null()) text = QString::fromStdString(message->dump());
    const auto code = errorIt->find("code");
    throw McpException(text, code != errorIt->end() ? integerCode(*code) : std::nullopt);
  }
  const auto resultIt = answer.find("result");
  if (resultIt == answer.end() || !resultIt->is_object()) throw McpException(kUnexpectedAnswer);
  ordered_json result = *resultIt;
  co_return result;
}

ordered_json McpBigQueryTransport::_decodeBody(const QString& body) {
  const QString text = body.trimmed();
  if (!text.startsWith(QLatin1String("event:")) && !text.startsWith(QLatin1String("data:"))) {
    const QByteArray utf8 = text.toUtf8();
    ordered_json value;
    try {
      value = ordered_json::parse(utf8.begin(), utf8.end());
    } catch (const ordered_json::parse_error& e) {
      throw FormatError(QString::fromUtf8(e.what()));
    }
    if (!value.is_object()) throw McpException(kUnexpectedFormat);
    return value;
  }

  // The \s* also takes a carriage return, so events separated by CRLF lines are split as well.
  static const QRegularExpression kEventBreak(QStringLiteral("\\n\\s*\\n"));
  std::optional<ordered_json> candidate;
  for (const QString& event : text.split(kEventBreak)) {
    QStringList data;
    for (const QString& line : event.split(QLatin1Char('\n'))) {
      // An event may spread its data over several lines; they are joined with line feeds before
      // parsing. trimmed() also drops a trailing carriage return.
      if (line.startsWith(QLatin1String("data:"))) data << line.mid(5).trimmed();
    }
    const QString joined = data.join(QLatin1Char('\n'));
    if (joined.isEmpty()) continue;
    std::optional<ordered_json> value = tryParse(joined);
    // Unlike a malformed plain body, an unreadable event is skipped, since a later one may hold
    // the answer.
    if (!value || !value->is_object()) continue;
    // A notification with only "method" is passed over; of several answers the last one stays.
    if (value->contains("result") || value->contains("error")) candidate = std::move(value);
  }
  if (!candidate) throw McpException(kNoAnswerInStream);
  return *candidate;
}
