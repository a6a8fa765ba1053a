// The HTTP side of the analytics gateway client: one JSON-RPC "tools/call" request per query,
// POSTed to the gateway's endpoint with this client's own QNetworkAccessManager (not AuthedHttp:
// no App Check header, no retry on 401 or 403). Each request stands alone (no initialisation, no
// session) and gets the next id of this transport.
//
// The user's ID token goes out as "Authorization: Bearer …" only when one is had and only when the
// endpoint may carry tokens (https to the project's own host, http only to a configured loopback
// host). Neither the token nor the request body nor the answer is ever logged.
//
// An answer may come as a JSON body or as an event stream; anything but a JSON-RPC result object is
// an McpException. A request that has no complete answer after the time-out (60 s) fails with
// "Frågan tog för lång tid (timeout)."; a request that gets no HTTP answer at all fails with the
// HttpTransportException of the network layer, unchanged. An answer bigger than the cap (4 MiB) is
// dropped as soon as it says or shows so, and fails with "Svaret från gateway är för stort."; the
// answer is parsed on a worker thread.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/async/task.h"

class McpBigQueryTransport {
 public:
  // Gives the signed-in user's ID token, or none. A failure counts as none.
  using IdTokenSource = std::function<Task<std::optional<QString>>()>;
  using UrlPolicy = std::function<bool(const QUrl&)>;

  static constexpr std::chrono::milliseconds kAnswerTimeout{std::chrono::seconds(60)};
  static constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;

  struct Options {
    QUrl endpoint;               // empty: CloudEndpoints::instance().analyticsGatewayUrl()
    IdTokenSource idToken;       // none: CloudAuth::getIdToken without a forced refresh
    UrlPolicy mayCarryTokens;    // none: CloudEndpoints::instance().mayCarryTokens
    std::chrono::milliseconds answerTimeout = kAnswerTimeout;
    qint64 maxAnswerBytes = kMaxAnswerBytes;  // the biggest answer body read
  };

  explicit McpBigQueryTransport(Options options);
  ~McpBigQueryTransport();
  McpBigQueryTransport(const McpBigQueryTransport&) = delete;
  McpBigQueryTransport& operator=(const McpBigQueryTransport&) = delete;

  const QUrl& endpoint() const;

  // Sends {"jsonrpc": "2.0", "id": <next id>, "method": "tools/call", "params": params} and gives
  // the answer's "result" object.
  Task<nlohmann::ordered_json> _call(nlohmann::ordered_json params);

  // Aborts every request in flight (each fails with the transport error) and closes the network
  // client; a later call fails at once without sending anything.
  void close();

  // The JSON-RPC answer in a body: a plain JSON object, or the last event of an event stream whose
  // data is an object with "result" or "error". Malformed plain JSON raises FormatError.
  static nlohmann::ordered_json _decodeBody(const QString& body);

 private:
  struct State;
  std::shared_ptr<State> _state;
};
