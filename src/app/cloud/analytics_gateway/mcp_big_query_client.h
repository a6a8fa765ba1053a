// The client of the analytics gateway: runs one read-only SQL statement for a clinic and gives the
// rows. Before anything is sent the statement is checked: it must be one SELECT or WITH query
// (comments, string literals and quoted names are read the way BigQuery reads them, so that a ";"
// or a keyword inside them neither hides nor adds a statement); a statement without a LIMIT of its
// own gets "\nLIMIT <row limit>". Every failure is an McpException, except a request that got no
// HTTP answer, which fails with the network layer's HttpTransportException.
//
// A statement that has a LIMIT anywhere (also only in a subquery) is sent as it is: it is not
// capped here, since wrapping it would lose an inner ORDER BY. The gateway caps the rows it
// returns, runs queries read-only and takes the clinic from the verified token.
//
// The owner closes the client with dispose(); the client is not used afterwards. Requests may
// overlap: each has its own id and its own answer.
#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include "base/async/task.h"
#include "cloud/analytics_gateway/mcp_big_query_transport.h"

// One row: a JSON object of column names and values, in the gateway's order.
using McpRow = nlohmann::ordered_json;
using McpRows = QList<McpRow>;

class McpBigQueryClient {
 public:
  using Options = McpBigQueryTransport::Options;

  // The gateway of this build, the signed-in user's ID token, the 60 s time-out.
  McpBigQueryClient();
  explicit McpBigQueryClient(Options options);

  // Sanitises `sql` (a refusal throws before anything is sent), runs it through the tool
  // "run_bigquery_query" with the clinic id and gives the rows of the tool's answer.
  Task<McpRows> runQuery(QString sql, QString clinicId, int rowLimit);

  // Closes the client's own HTTP client: a query in flight fails.
  void dispose();

  // The statement as it is sent: trimmed, trailing ";" dropped, "\nLIMIT <rowLimit>" appended when
  // it has no LIMIT of its own. Throws McpException for anything but one SELECT or WITH statement.
  static QString _sanitizeSql(const QString& sql, int rowLimit);
  // A copy of the same length in which the contents of string literals and quoted names, and
  // comments as a whole, are spaces; quotation marks stay.
  static QString _blankLiteralsAndComments(const QString& text);
  // The rows of a tool result ("content" parts of type "text" joined, read as JSON).
  static McpRows _parseRows(const nlohmann::ordered_json& toolResult);

 private:
  McpBigQueryTransport _transport;
};
