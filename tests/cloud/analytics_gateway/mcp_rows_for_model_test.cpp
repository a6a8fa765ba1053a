/*
 * Checks how query rows are condensed into a small JSON object for a model. The result holds the
 * full row count in "antal_rader", the rows kept in "rader" and, when some were dropped, how many
 * remain in "visar". The first test varies row count and width against the limit of 1400
 * characters, and the second follows one row through the cleaning of names and values.
 */
#include <gtest/gtest.h>

#include "cloud/analytics_gateway/mcp_rows_for_model.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace mcp_rows_for_model_test {

using nlohmann::ordered_json;

namespace {

QString jsonOf(const ordered_json& value) { return QString::fromStdString(value.dump()); }

// `count` rows of `columns` columns, each a text of 40 units.
McpRows wideRows(int count, int columns) {
  McpRows rows;
  for (int r = 0; r < count; ++r) {
    McpRow row = ordered_json::object();
    for (int c = 0; c < columns; ++c) row["c" + std::to_string(c)] = std::string(40, 'x');
    rows.append(row);
  }
  return rows;
}

}  // namespace

// Thirty narrow rows stop at 12, and wider rows go down by two until the text fits. With three
// columns, ten rows take 1450 characters before any wrapping, so eight are shown: 8 * 145 plus 7
// commas is 1167.
TEST(McpRowsForModel, ShowsAsManyRowsAsFitInStepsOfTwo) {
  struct Case {
    int count;
    int columns;
    int shown;  // 0: too large
    // "visar" appears only when rows were left out: 12 of 12 has none, 8 of 13 has it.
    bool hasShown;
  };
  // A row of one column is 49 characters of JSON, of two 97, of three 145, …
  const Case cases[] = {
      {30, 1, 12, true}, {30, 2, 12, true},  {30, 3, 8, true}, {30, 4, 6, true},
      {30, 6, 4, true},  {30, 10, 2, true},  {5, 1, 5, false}, {12, 2, 12, false},
      {13, 3, 8, true},  {1, 40, 0, false},
  };
  for (const Case& c : cases) {
    const ordered_json compact = compactRowsForModel(wideRows(c.count, c.columns));
    const std::string where = std::to_string(c.count) + " rows of " + std::to_string(c.columns);
    EXPECT_EQ(compact["antal_rader"], c.count) << where;
    if (c.shown == 0) {
      EXPECT_EQ(jsonOf(compact), QStringLiteral(R"({"antal_rader":1,"error":"resultatet är för stort"})")) << where;
      // The error object has no "rader", and [] on a const object may not be used with a missing
      // key.
      continue;
    }
    EXPECT_EQ(compact["rader"].size(), size_t(c.shown)) << where;
    EXPECT_EQ(compact.contains("visar"), c.hasShown) << where;
    if (c.hasShown) { EXPECT_EQ(compact["visar"], c.shown) << where; }
    EXPECT_LE(jsonOf(compact).size(), 1400) << where;
  }
  EXPECT_EQ(jsonOf(compactRowsForModel({})), QStringLiteral(R"({"antal_rader":0,"rader":[]})"));
}

TEST(McpRowsForModel, CleansNamesAndTextsAndKeepsNumbersAndColumnOrder) {
  const QString forty = QString(40, QLatin1Char('a'));
  const QString fortyOne = QString(41, QLatin1Char('b'));
  // 38 units, then a surrogate pair across the cut
  const QString pairAtCut = QString(38, QLatin1Char('c')) + QStringLiteral("😀") + QStringLiteral("dd");

  McpRow row = ordered_json::object();
  // Only the markers go and the text between them stays, giving "zcol". Tags such as tool_call are
  // matched in any letter case.
  row["z<|col|>"] = 7;
  row["a"] = 1.5;
  row["<tool_call>name</TOOL_CALL>"] = "<|im<tool_response>x</Tool_Response>|>";
  row["forty"] = forty.toStdString();
  row["fortyOne"] = fortyOne.toStdString();
  row["pair"] = pairAtCut.toStdString();
  row["flag"] = true;
  row["none"] = nullptr;
  row["list"] = ordered_json::array({1, "x"});

  const ordered_json compact = compactRowsForModel({row});
  ASSERT_EQ(compact["rader"].size(), 1u);
  const ordered_json& cleaned = compact["rader"][0];
  QStringList keys;
  for (const auto& [key, value] : cleaned.items()) keys << QString::fromStdString(key);
  // "zcol" ahead of "a" shows that columns keep the query's order.
  EXPECT_EQ(keys, (QStringList{QStringLiteral("zcol"), QStringLiteral("a"), QStringLiteral("name"), QStringLiteral("forty"),
                               QStringLiteral("fortyOne"), QStringLiteral("pair"), QStringLiteral("flag"),
                               QStringLiteral("none"), QStringLiteral("list")}));
  EXPECT_EQ(cleaned["zcol"], 7);
  EXPECT_EQ(cleaned["a"], 1.5);
  EXPECT_EQ(cleaned["name"], "imx");
  EXPECT_EQ(QString::fromStdString(cleaned["forty"].get<std::string>()), forty);
  // 41 units become 39 and an ellipsis, 40 in all, while a text of exactly 40 is untouched.
  EXPECT_EQ(QString::fromStdString(cleaned["fortyOne"].get<std::string>()), QString(39, QLatin1Char('b')) + QChar(0x2026));
  // The emoji fills units 39 and 40, so a cut after 39 would split it. The whole pair is dropped,
  // leaving 38 units and the ellipsis.
  EXPECT_EQ(QString::fromStdString(cleaned["pair"].get<std::string>()), QString(38, QLatin1Char('c')) + QChar(0x2026));
  // Booleans, nulls and lists arrive as their JSON text, unlike numbers.
  EXPECT_EQ(cleaned["flag"], "true");
  EXPECT_EQ(cleaned["none"], "null");
  EXPECT_EQ(cleaned["list"], R"([1,"x"])");
  EXPECT_FALSE(compact.contains("visar"));
}

}  // namespace mcp_rows_for_model_test
