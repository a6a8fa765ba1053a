/*
 * Runs the gateway script under node as a child process and hands out the peer only once the
 * script has reported its port. That port, read from the child's standard output, is what the URLs
 * are built from. The peer owns the process, so a start that fails after the launch also ends it
 * through the destructor.
 */
#include "support/mcp_gateway_peer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include "support/test_paths.h"

std::unique_ptr<McpGatewayPeer> McpGatewayPeer::start(QString* whyNot) {
  auto fail = [whyNot](const QString& why) {
    if (whyNot) *whyNot = why;
    return std::unique_ptr<McpGatewayPeer>();
  };
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  if (node.isEmpty()) return fail(QStringLiteral("node is not installed (scripts/setup)"));
  const QString source = QStringLiteral(DR_SOURCE_DIR);
  const QString modules = source + QStringLiteral("/tools/node_modules");
  if (!QFileInfo::exists(modules + QStringLiteral("/@modelcontextprotocol/sdk/package.json")))
    return fail(QStringLiteral("the MCP SDK is missing from tools/node_modules: run scripts/setup"));

  std::unique_ptr<McpGatewayPeer> peer(new McpGatewayPeer());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The script lies outside tools, so node's usual search through parent folders would not reach
  // these modules.
  env.insert(QStringLiteral("NODE_PATH"), modules);
  peer->_process = std::make_unique<QProcess>();
  peer->_process->setProcessEnvironment(env);
  // Standard output carries the port line; standard error is kept apart for the failure message
  // below.
  peer->_process->setProcessChannelMode(QProcess::SeparateChannels);
  peer->_process->start(node, {source + QStringLiteral("/tests/support/mcp_gateway/gateway_peer.js")});
  if (!peer->_process->waitForStarted(10000)) return fail(QStringLiteral("node did not start: ") + peer->_process->errorString());

  // Up once it prints "listening <port>".
  QByteArray output;
  QDeadlineTimer deadline(30000);
  while (!deadline.hasExpired() && peer->_process->state() == QProcess::Running) {
    peer->_process->waitForReadyRead(200);
    output += peer->_process->readAllStandardOutput();
    const qsizetype at = output.indexOf("listening ");
    const qsizetype end = output.indexOf('\n', at);
    // The line may arrive in parts, so the newline is required: "listening 40" could be the start
    // of "listening 40123". For the whole line at position 0, end is 15 and the 5 characters from
    // position 10 are the port.
    if (at >= 0 && end > at) {
      peer->_port = output.mid(at + 10, end - at - 10).trimmed().toInt();
      if (peer->_port > 0) return peer;
    }
  }
  return fail(QStringLiteral("the gateway peer did not come up: ") +
              QString::fromUtf8(peer->_process->readAllStandardError().right(800)));
}

McpGatewayPeer::~McpGatewayPeer() {
  // _process is null if the peer goes before a process was made. A polite stop gets 5 seconds,
  // then a kill, and each is waited for so that the child has a chance to end before its QProcess
  // is destroyed.
  if (_process && _process->state() != QProcess::NotRunning) {
    _process->terminate();
    if (!_process->waitForFinished(5000)) {
      _process->kill();
      _process->waitForFinished(2000);
    }
  }
}

QUrl McpGatewayPeer::url(const QString& path) const {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QStringLiteral("127.0.0.1"));
  url.setPort(_port);
  url.setPath(path);
  return url;
}

McpBigQueryClient::Options McpGatewayPeer::clientOptions(QUrl endpoint) {
  McpBigQueryClient::Options o;
  o.endpoint = std::move(endpoint);
  o.idToken = []() -> Task<std::optional<QString>> { co_return std::nullopt; };
  o.mayCarryTokens = [](const QUrl&) { return false; };
  return o;
}
