/*
 * Turns query rows into one small JSON object. Each row that may be shown is cleaned once, then
 * shorter and shorter runs from the start are serialised until one fits the character limit. The
 * full row count is reported in every outcome, so the reader can tell that rows were left out.
 */
#include "cloud/analytics_gateway/mcp_rows_for_model.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>

#include "base/text/text_fmt.h"

using nlohmann::ordered_json;

namespace {

constexpr qsizetype kMostRows = 12;
constexpr qsizetype kMostJsonCharacters = 1400;
constexpr qsizetype kLongestText = 40;

std::string dump(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// Without "<|", "|>" and the tool-call and tool-response tags, in any case of letters.
QString modelSafeText(QString text) {
  static const QRegularExpression kTags(QStringLiteral("</?tool_(?:response|call)>"),
                                        QRegularExpression::CaseInsensitiveOption);
  text.remove(QStringLiteral("<|"));
  text.remove(QStringLiteral("|>"));
  text.remove(kTags);
  return text;
}

// Column names are cleaned like the texts; two that become equal share one entry, and the later
// value stays.
ordered_json modelSafeRow(const McpRow& row) {
  ordered_json out = ordered_json::object();
  if (!row.is_object()) return out;
  for (const auto& [key, value] : row.items()) {
    const std::string name = modelSafeText(QString::fromStdString(key)).toStdString();
    // Numbers stay JSON numbers, uncut. Other non-string values become text: true gives "true",
    // and a nested object its JSON.
    if (value.is_number()) {
      out[name] = value;
      continue;
    }
    QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(dump(value));
    if (text.size() > kLongestText) text = text_fmt::ellipsize(text, kLongestText - 1);
    out[name] = modelSafeText(text).toStdString();
  }
  return out;
}

}  // namespace

ordered_json compactRowsForModel(const McpRows& rows) {
  const qsizetype count = rows.size();
  if (count == 0) return ordered_json{{"antal_rader", 0}, {"rader", ordered_json::array()}};

  ordered_json cleaned = ordered_json::array();
  for (qsizetype i = 0; i < std::min(count, kMostRows); ++i) cleaned.push_back(modelSafeRow(rows.at(i)));

  // Twelve rows are tried as 12, 10, 8, 6, 4, 2; five as 5, 3, 1. At zero or below the loop ends
  // and the error object is returned.
  for (qsizetype shown = std::min(count, kMostRows); shown > 0; shown -= 2) {
    ordered_json compact = ordered_json::object();
    compact["antal_rader"] = count;
    if (shown < count) compact["visar"] = shown;
    ordered_json shownRows = ordered_json::array();
    for (qsizetype i = 0; i < shown; ++i) shownRows.push_back(cleaned.at(size_t(i)));
    compact["rader"] = std::move(shownRows);
    // The size is counted in UTF-16 units, not bytes, so "å" counts as one.
    if (QString::fromStdString(dump(compact)).size() <= kMostJsonCharacters) return compact;
  }
  ordered_json tooLarge = ordered_json::object();
  tooLarge["antal_rader"] = count;
  tooLarge["error"] = "resultatet är för stort";
  return tooLarge;
}
