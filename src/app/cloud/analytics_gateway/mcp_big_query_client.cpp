#include "cloud/analytics_gateway/mcp_big_query_client.h"

#include <algorithm>
#include <vector>

#include "base/async/on_worker.h"
#include "cloud/analytics_gateway/mcp_exception.h"

using nlohmann::ordered_json;

namespace {

const QString kReadOnly = QStringLiteral("Endast läsfrågor (SELECT/WITH) är tillåtna.");
const QString kOneStatement = QStringLiteral("Flera SQL-satser är inte tillåtna.");
const QString kQueryFailed = QStringLiteral("Frågan misslyckades.");
const QString kOwnTablesOnly =
    QStringLiteral("Endast klinikens egna tabeller får användas, utan projekt- eller datasetnamn.");
const QString kWholeNumberLimit = QStringLiteral("LIMIT måste vara ett heltal.");

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

// Blanks text[from, to) in `out`.
void blank(QString& out, qsizetype from, qsizetype to) {
  for (qsizetype i = from; i < to && i < out.size(); ++i) out[i] = QLatin1Char(' ');
}

// One piece of a statement, read from its blanked copy (literals and comments are spaces there).
struct SqlToken {
  enum class Kind { Word, Number, QuotedName, Text, Symbol };
  Kind kind;
  qsizetype from;     // position in the statement
  qsizetype length;   // units in the statement
  int depth;          // parentheses around it
  QString word;       // a word in lower case, a quoted name's contents, a symbol's character
};

bool sqlIsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool sqlIsWordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

std::vector<SqlToken> sqlTokensOf(const QString& text, const QString& blanked) {
  std::vector<SqlToken> out;
  const qsizetype n = blanked.size();
  int depth = 0;
  qsizetype i = 0;
  while (i < n) {
    const QChar c = blanked.at(i);
    if (c.isSpace()) {
      ++i;
    } else if (c == QLatin1Char('`') || c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype end = blanked.indexOf(c, i + 1);
      end = end < 0 ? n : end + 1;
      const bool name = c == QLatin1Char('`');
      out.push_back({name ? SqlToken::Kind::QuotedName : SqlToken::Kind::Text, i, end - i, depth,
                     name ? text.mid(i + 1, end - i - 2) : QString()});
      i = end;
    } else if (sqlIsWordStart(c)) {
      qsizetype end = i + 1;
      while (end < n && sqlIsWordPart(blanked.at(end))) ++end;
      out.push_back({SqlToken::Kind::Word, i, end - i, depth, blanked.mid(i, end - i).toLower()});
      i = end;
    } else if (c.isDigit()) {
      qsizetype end = i + 1;
      while (end < n && sqlIsWordPart(blanked.at(end))) ++end;
      out.push_back({SqlToken::Kind::Number, i, end - i, depth, blanked.mid(i, end - i)});
      i = end;
    } else {
      if (c == QLatin1Char(')')) depth = std::max(0, depth - 1);
      out.push_back({SqlToken::Kind::Symbol, i, 1, depth, QString(c)});
      if (c == QLatin1Char('(')) ++depth;
      ++i;
    }
  }
  return out;
}

bool sqlIsSymbol(const std::vector<SqlToken>& tokens, size_t at, char16_t symbol) {
  return at < tokens.size() && tokens[at].kind == SqlToken::Kind::Symbol && tokens[at].word.at(0) == QChar(symbol);
}

bool sqlIsWord(const std::vector<SqlToken>& tokens, size_t at, QLatin1String word) {
  return at < tokens.size() && tokens[at].kind == SqlToken::Kind::Word && tokens[at].word == word;
}

// The token after the parenthesis that opens at `at`, past its closing one.
size_t sqlPastParentheses(const std::vector<SqlToken>& tokens, size_t at) {
  const int depth = tokens[at].depth;
  size_t i = at + 1;
  while (i < tokens.size() && !(sqlIsSymbol(tokens, i, u')') && tokens[i].depth == depth)) ++i;
  return i + 1;
}

// Words that end a table reference where an alias could stand.
bool sqlEndsTableReference(const SqlToken& token) {
  static const QStringList kClauseWords{
      QStringLiteral("where"),   QStringLiteral("group"),     QStringLiteral("order"),   QStringLiteral("limit"),
      QStringLiteral("join"),    QStringLiteral("inner"),     QStringLiteral("left"),    QStringLiteral("right"),
      QStringLiteral("full"),    QStringLiteral("cross"),     QStringLiteral("on"),      QStringLiteral("using"),
      QStringLiteral("union"),   QStringLiteral("intersect"), QStringLiteral("except"),  QStringLiteral("window"),
      QStringLiteral("qualify"), QStringLiteral("having"),    QStringLiteral("for"),     QStringLiteral("tablesample"),
      QStringLiteral("pivot"),   QStringLiteral("unpivot"),   QStringLiteral("select"),  QStringLiteral("natural")};
  return token.kind != SqlToken::Kind::Word || kClauseWords.contains(token.word);
}

// Checks the table reference at `at` (after FROM, JOIN or a comma of a FROM list) and gives the
// token after it and its alias. A name with a project or dataset in front of the table (a "." in
// the path, quoted or not, with or without white space or a comment around it) is refused: the
// gateway reads the clinic's own dataset. So is a table function other than UNNEST: one such as
// EXTERNAL_QUERY reads from outside the dataset through its arguments.
size_t checkTableReference(const std::vector<SqlToken>& tokens, size_t at) {
  if (at >= tokens.size()) return at;
  size_t i = at;
  if (sqlIsSymbol(tokens, i, u'(')) {
    i = sqlPastParentheses(tokens, i);
  } else if (sqlIsWord(tokens, i, QLatin1String("unnest"))) {
    i = sqlIsSymbol(tokens, i + 1, u'(') ? sqlPastParentheses(tokens, i + 1) : i + 1;
  } else {
    // The path: names, ".", and "-" (a project may hold one, written without a gap). BigQuery reads
    // a "." between two parts of a path across white space and comments (blanks here), so a "."
    // anywhere after the first part is a qualified name.
    qsizetype end = tokens[i].from;
    while (i < tokens.size()) {
      const SqlToken& t = tokens[i];
      const bool dot = sqlIsSymbol(tokens, i, u'.');
      if (dot || (t.kind == SqlToken::Kind::QuotedName && t.word.contains(QLatin1Char('.'))))
        throw McpException(kOwnTablesOnly);
      if (t.from != end) break;
      const bool pathPart = t.kind == SqlToken::Kind::Word || t.kind == SqlToken::Kind::Number ||
                            t.kind == SqlToken::Kind::QuotedName || sqlIsSymbol(tokens, i, u'-');
      if (!pathPart) break;
      end = t.from + t.length;
      ++i;
    }
    if (sqlIsSymbol(tokens, i, u'(')) throw McpException(kOwnTablesOnly);
  }
  if (sqlIsWord(tokens, i, QLatin1String("as"))) i += 2;
  else if (i < tokens.size() && !sqlEndsTableReference(tokens[i])) ++i;
  return i;
}

void checkTableNames(const std::vector<SqlToken>& tokens) {
  // Parentheses opened right after EXTRACT: their FROM names no table.
  std::vector<bool> extractAt{false};
  for (size_t i = 0; i < tokens.size(); ++i) {
    const SqlToken& t = tokens[i];
    if (sqlIsSymbol(tokens, i, u'(')) {
      extractAt.resize(static_cast<size_t>(t.depth) + 2, false);
      extractAt[static_cast<size_t>(t.depth) + 1] = i > 0 && sqlIsWord(tokens, i - 1, QLatin1String("extract"));
      continue;
    }
    const bool join = sqlIsWord(tokens, i, QLatin1String("join"));
    bool from = sqlIsWord(tokens, i, QLatin1String("from"));
    if (from && static_cast<size_t>(t.depth) < extractAt.size() && extractAt[static_cast<size_t>(t.depth)]) from = false;
    if (from && i > 0 && sqlIsWord(tokens, i - 1, QLatin1String("distinct"))) from = false;  // IS DISTINCT FROM
    if (!from && !join) continue;
    size_t next = checkTableReference(tokens, i + 1);
    while (from && sqlIsSymbol(tokens, next, u',') && tokens[next].depth == t.depth)
      next = checkTableReference(tokens, next + 1);
  }
}

// The statement with its outer LIMIT at most `rowLimit`, or "\nLIMIT <rowLimit>" appended when the
// outer query has none. A LIMIT inside parentheses (a subquery, a WITH part) leaves the outer
// query's rows uncapped, so it does not count.
QString cappedOuterQuery(const QString& text, const std::vector<SqlToken>& tokens, int rowLimit) {
  QString out = text;
  bool capped = false;
  for (size_t i = tokens.size(); i-- > 0;) {
    if (tokens[i].depth != 0 || !sqlIsWord(tokens, i, QLatin1String("limit"))) continue;
    if (i + 1 >= tokens.size() || tokens[i + 1].kind != SqlToken::Kind::Number) throw McpException(kWholeNumberLimit);
    const SqlToken& count = tokens[i + 1];
    const bool digits = std::all_of(count.word.begin(), count.word.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!digits) throw McpException(kWholeNumberLimit);
    bool fits = false;
    const qlonglong value = count.word.toLongLong(&fits);
    if (!fits || value > rowLimit) out.replace(count.from, count.length, QString::number(rowLimit));
    capped = true;
  }
  if (capped) return out;
  return out + QStringLiteral("\nLIMIT ") + QString::number(rowLimit);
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
  while (text.endsWith(QLatin1Char(';'))) text = trimmedEnd(text.chopped(1));

  const QString blanked = _blankLiteralsAndComments(text);
  const QString head = blanked.trimmed().toLower();
  if (!head.startsWith(QLatin1String("select")) && !head.startsWith(QLatin1String("with"))) throw McpException(kReadOnly);
  if (blanked.contains(QLatin1Char(';'))) throw McpException(kOneStatement);

  const std::vector<SqlToken> tokens = sqlTokensOf(text, blanked);
  checkTableNames(tokens);
  return cappedOuterQuery(text, tokens, rowLimit);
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
