// The analytics gateway for tests: tests/support/mcp_gateway/gateway_peer.js, the MCP SDK's server
// (from tools/node_modules) in stateless Streamable HTTP mode with a scripted run_bigquery_query
// tool, on a free loopback port. Started by the fixture, ended by its own process id. The script
// names what each clinic id answers.
#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>
#include <memory>

#include "cloud/analytics_gateway/mcp_big_query_client.h"

class McpGatewayPeer {
 public:
  // Starts the peer and waits until it listens; on failure gives none and says why in `whyNot`.
  static std::unique_ptr<McpGatewayPeer> start(QString* whyNot);
  ~McpGatewayPeer();

  // A client's options for `endpoint` (one of the URLs below): no ID token, no tokens carried.
  static McpBigQueryClient::Options clientOptions(QUrl endpoint);

  // The tool's answers as an event stream, and as a plain JSON body.
  QUrl streamUrl() const { return url(QStringLiteral("/mcp")); }
  QUrl jsonUrl() const { return url(QStringLiteral("/mcp-json")); }

 private:
  McpGatewayPeer() = default;
  QUrl url(const QString& path) const;

  std::unique_ptr<QProcess> _process;
  int _port = 0;
};
