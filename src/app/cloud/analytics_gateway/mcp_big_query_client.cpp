#include "cloud/analytics_gateway/mcp_big_query_client.h"

#include <algorithm>
#include <vector>

#include "base/async/on_worker.h"
#include "cloud/analytics_gateway/mcp_exception.h"
#include "cloud/analytics_gateway/sql_statement_reader.h"

using nlohmann::ordered_json;

namespace {

const QString kReadOnly = QStringLiteral("Endast läsfrågor (SELECT/WITH) är tillåtna.");
const QString kOneStatement = QStringLiteral("Flera SQL-satser är inte tillåtna.");
const QString kQueryFailed = QStringLiteral("Frågan misslyckades.");
const QString kOwnTablesOnly =
    QStringLiteral("Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
const QString kUnreadable = QStringLiteral(
    "Frågan kunde inte kontrolleras. Skriv den med vanliga FROM- och JOIN-delar över klinikens egna tabeller.");
const QString kWholeNumberLimit = QStringLiteral("LIMIT måste vara ett heltal.");

// The statement with its outer LIMIT at most `rowLimit`, or "\nLIMIT <rowLimit>" appended when the
// outer query has none. A LIMIT inside parentheses (a subquery, a WITH part) leaves the outer
// query's rows uncapped, so it does not count. The text is copied once, whatever the number of
// LIMITs.
QString cappedOuterQuery(const QString& text, const std::vector<sql_reader::Token>& tokens, int rowLimit) {
  using sql_reader::Token;
  const QString lowered = QString::number(rowLimit);
  std::vector<const Token*> lowerings;
  bool capped = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].depth != 0 || tokens[i].kind != Token::Kind::Word || tokens[i].word != QLatin1String("limit")) continue;
    if (i + 1 >= tokens.size() || tokens[i + 1].kind != Token::Kind::Number) throw McpException(kWholeNumberLimit);
    const Token& count = tokens[i + 1];
    const bool digits = std::all_of(count.word.begin(), count.word.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!digits) throw McpException(kWholeNumberLimit);
    bool fits = false;
    const qlonglong value = count.word.toLongLong(&fits);
    if (!fits || value > rowLimit) lowerings.push_back(&count);
    capped = true;
  }
  if (!capped) return text + QStringLiteral("\nLIMIT ") + lowered;
  if (lowerings.empty()) return text;
  QString out;
  out.reserve(text.size() + qsizetype(lowerings.size()) * lowered.size());
  qsizetype copied = 0;
  for (const Token* count : lowerings) {
    out.append(QStringView(text).mid(copied, count->from - copied));
    out.append(lowered);
    copied = count->from + count->length;
  }
  out.append(QStringView(text).mid(copied));
  return out;
}

bool isWord(const sql_reader::Token& token, const char* word) {
  return token.kind == sql_reader::Token::Kind::Word && token.word == QLatin1String(word);
}

// Whether the comments before the statement's first word name the legacy dialect ("#legacySQL" on
// the first line switches the query service to it, where names and quoting read otherwise than the
// check reads them). Every spelling counts, whatever the comment's form, case, gaps or marks.
bool leadingCommentsNameLegacyDialect(const QString& text, const sql_reader::Token& first) {
  QString letters;
  for (const QChar c : QStringView(text).left(first.from))
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
      letters.append(c.toLower());
  return letters.contains(QLatin1String("legacysql"));
}

}  // namespace

McpBigQueryClient::McpBigQueryClient() : McpBigQueryClient(Options{}) {}

McpBigQueryClient::McpBigQueryClient(Options options) : _transport(std::move(options)) {}

Task<McpRows> McpBigQueryClient::runQuery(QString sql, QString clinicId, int rowLimit) {
  const QString sanitized = _sanitizeSql(sql, rowLimit);
  ordered_json arguments = ordered_json::object();
  arguments["sql"] = sanitized.toStdString();
  arguments["clinic_id"] = clinicId.toStdString();
  ordered_json params = ordered_json::object();
  params["name"] = "run_bigquery_query";
  params["arguments"] = std::move(arguments);
  // Nothing of this client is touched after the answer: its owner may have closed it by then.
  Task<ordered_json> calling = _transport._call(std::move(params));
  ordered_json result = co_await std::move(calling);
  // The tool's text is JSON again, as big as the answer: read on a worker thread, and no more rows
  // kept than were asked for, whatever the gateway sent.
  auto parse = [result = std::move(result), rowLimit] {
    McpRows rows = _parseRows(result);
    if (rows.size() > rowLimit) rows.resize(std::max(0, rowLimit));
    return rows;
  };
  Task<McpRows> parsing = onWorker(std::move(parse));
  McpRows rows = co_await std::move(parsing);
  co_return rows;
}

void McpBigQueryClient::dispose() { _transport.close(); }

QString McpBigQueryClient::_sanitizeSql(const QString& sql, int rowLimit) {
  QString text = sql.trimmed();
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(';')) {
    --end;
    while (end > 0 && text.at(end - 1).isSpace()) --end;
  }
  text.truncate(end);

  const sql_reader::Reading reading = sql_reader::readStatement(text);
  const std::vector<sql_reader::Token>& tokens = reading.tokens;
  if (tokens.empty() || !(isWord(tokens.front(), "select") || isWord(tokens.front(), "with"))) throw McpException(kReadOnly);
  for (const sql_reader::Token& token : tokens)
    if (token.kind == sql_reader::Token::Kind::Symbol && token.word == QLatin1String(";")) throw McpException(kOneStatement);
  if (!reading.readable || !reading.balanced) throw McpException(kUnreadable);
  if (leadingCommentsNameLegacyDialect(text, tokens.front())) throw McpException(kUnreadable);
  switch (sql_reader::tablesRead(tokens)) {
    case sql_reader::Tables::own:
      break;
    case sql_reader::Tables::other:
      throw McpException(kOwnTablesOnly);
    case sql_reader::Tables::unreadable:
      throw McpException(kUnreadable);
  }
  return cappedOuterQuery(text, tokens, rowLimit);
}

QString McpBigQueryClient::_blankLiteralsAndComments(const QString& text) {
  QString out = text;
  for (const sql_reader::Span& span : sql_reader::readStatement(text).quiet)
    for (qsizetype i = span.from; i < span.to; ++i) out[i] = QLatin1Char(' ');
  return out;
}

McpRows McpBigQueryClient::_parseRows(const ordered_json& toolResult) {
  const auto isErrorIt = toolResult.find("isError");
  const bool isError = isErrorIt != toolResult.end() && isErrorIt->is_boolean() && isErrorIt->get<bool>();
  const auto contentIt = toolResult.find("content");
  if (contentIt == toolResult.end() || !contentIt->is_array() || contentIt->empty()) {
    // A tool error stays an error even when it carries no text.
    if (isError) throw McpException(kQueryFailed);
    return {};
  }

  QString text;
  for (const ordered_json& part : *contentIt) {
    if (!part.is_object()) continue;
    const auto type = part.find("type");
    if (type == part.end() || *type != "text") continue;
    const auto value = part.find("text");
    if (value != part.end() && value->is_string()) text += QString::fromStdString(value->get<std::string>());
  }
  if (isError) throw McpException(text.isEmpty() ? kQueryFailed : text);
  if (text.trimmed().isEmpty()) return {};

  const QByteArray utf8 = text.toUtf8();
  const ordered_json decoded = ordered_json::parse(utf8.begin(), utf8.end(), nullptr, /*allow_exceptions=*/false);
  if (decoded.is_discarded()) throw McpException(text);

  const ordered_json* list = nullptr;
  if (decoded.is_array()) {
    list = &decoded;
  } else if (decoded.is_object()) {
    const auto rows = decoded.find("rows");
    if (rows != decoded.end() && rows->is_array()) list = &*rows;
    else return McpRows{decoded};
  }
  McpRows out;
  if (!list) return out;
  for (const ordered_json& row : *list) {
    if (row.is_object()) out.append(row);
  }
  return out;
}
