// The client of the analytics gateway: runs one read-only SQL statement for a clinic and gives the
// rows. Before anything is sent the statement is checked: it must be one SELECT or WITH query
// (it is split into tokens the way BigQuery's lexer splits it, and refused where the check cannot
// read a character the same way, so that neither a ";" nor a keyword nor a name hides in what one
// side reads as a comment or a literal and the other as code), and every table it reads, wherever
// a FROM clause, a join, a subquery or a WITH part names one, and every routine it calls, is named
// without a project or dataset (the gateway reads the clinic's own dataset; the query language's
// own dotted functions such as SAFE.DIVIDE are no routines); a statement whose tables the check
// cannot find is refused too (sql_statement_reader.h). The outer query is
// always capped: its own LIMIT is lowered to the row limit, or "\nLIMIT <row limit>" is appended
// when it has none (a LIMIT inside a subquery or a WITH part caps only that part). Every failure is
// an McpException, except a request that got no HTTP answer, which fails with the network layer's
// HttpTransportException. The gateway also caps the rows it returns, runs queries read-only and
// takes the clinic from the verified token.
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
  // "run_bigquery_query" with the clinic id and gives the rows of the tool's answer, at most
  // `rowLimit` of them.
  Task<McpRows> runQuery(QString sql, QString clinicId, int rowLimit);

  // Closes the client's own HTTP client: a query in flight fails.
  void dispose();

  // The statement as it is sent: trimmed, trailing ";" dropped, the outer query's LIMIT lowered to
  // `rowLimit` or "\nLIMIT <rowLimit>" appended when the outer query has none. Throws McpException
  // for anything but one SELECT or WITH statement, for a table named with a project or dataset, for
  // a statement whose tables cannot be read, for one whose leading comments switch it to the legacy
  // dialect and for an outer LIMIT that is no whole number.
  static QString _sanitizeSql(const QString& sql, int rowLimit);
  // A copy of the same length in which the contents of string literals and quoted names, and
  // comments as a whole, are spaces; quotation marks and literal prefixes stay. This is how the
  // check reads the text.
  static QString _blankLiteralsAndComments(const QString& text);
  // The rows of a tool result ("content" parts of type "text" joined, read as JSON).
  static McpRows _parseRows(const nlohmann::ordered_json& toolResult);

 private:
  McpBigQueryTransport _transport;
};
