#include "cloud/analytics_gateway/mcp_big_query_client.h"

#include <QRegularExpression>

#include "cloud/analytics_gateway/mcp_exception.h"

using nlohmann::ordered_json;

namespace {

const QString kReadOnly = QStringLiteral("Endast läsfrågor (SELECT/WITH) är tillåtna.");
const QString kOneStatement = QStringLiteral("Flera SQL-satser är inte tillåtna.");
const QString kQueryFailed = QStringLiteral("Frågan misslyckades.");

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

// Blanks text[from, to) in `out`.
void blank(QString& out, qsizetype from, qsizetype to) {
  for (qsizetype i = from; i < to && i < out.size(); ++i) out[i] = QLatin1Char(' ');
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
  const ordered_json result = co_await _transport._call(std::move(params));
  McpRows rows = _parseRows(result);
  co_return rows;
}

void McpBigQueryClient::dispose() { _transport.close(); }

QString McpBigQueryClient::_sanitizeSql(const QString& sql, int rowLimit) {
  QString text = sql.trimmed();
  while (text.endsWith(QLatin1Char(';'))) text = trimmedEnd(text.chopped(1));

  const QString blanked = _blankLiteralsAndComments(text);
  const QString head = blanked.trimmed().toLower();
  if (!head.startsWith(QLatin1String("select")) && !head.startsWith(QLatin1String("with"))) throw McpException(kReadOnly);
  if (blanked.contains(QLatin1Char(';'))) throw McpException(kOneStatement);

  static const QRegularExpression kLimit(QStringLiteral("\\blimit\\s+[0-9]"), QRegularExpression::CaseInsensitiveOption);
  if (kLimit.match(blanked).hasMatch()) return text;
  return text + QStringLiteral("\nLIMIT ") + QString::number(rowLimit);
}

// Reads the text as BigQuery does: '…' and "…" strings, their triple-quoted forms '''…''' and
// """…""" (raw r'…' strings alike), and `…` quoted names, in all of which a backslash takes the
// next unit with it; "--" and "#" comments to the end of the line; /* … */ comments. A literal or
// comment without its end runs to the end of the text. Reading a backslash as text, or "#" as an
// operator, would let a ";" that BigQuery sees as a statement break hide inside what looks like a
// literal here.
QString McpBigQueryClient::_blankLiteralsAndComments(const QString& text) {
  QString out = text;
  const qsizetype n = text.size();
  qsizetype i = 0;
  auto at = [&](qsizetype k) { return k < n ? text.at(k) : QChar(); };
  while (i < n) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
      const bool triple = c != QLatin1Char('`') && at(i + 1) == c && at(i + 2) == c;
      const qsizetype marks = triple ? 3 : 1;
      i += marks;
      while (i < n) {
        if (text.at(i) == QLatin1Char('\\')) {
          blank(out, i, i + 2);
          i += 2;
        } else if (text.at(i) == c && (!triple || (at(i + 1) == c && at(i + 2) == c))) {
          i += marks;
          break;
        } else {
          out[i] = QLatin1Char(' ');
          ++i;
        }
      }
    } else if ((c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) || c == QLatin1Char('#')) {
      qsizetype end = text.indexOf(QLatin1Char('\n'), i);
      if (end < 0) end = n;
      blank(out, i, end);
      i = end;
    } else if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
      const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype end = close < 0 ? n : close + 2;
      blank(out, i, end);
      i = end;
    } else {
      ++i;
    }
  }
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
