/*
 * Pins how AiChartSpec is read from a decoded JSON map and written back. Each test gives fromJson
 * a map and then looks at single fields, at the exact text that toJson yields through jsonText, or
 * at the exception thrown. Text lists accept mixed scalars, while a container or single field of
 * the wrong kind is refused.
 */
#include <gtest/gtest.h>

#include "analytics/ai_chart_answer.h"
#include "analytics_fixtures.h"
#include "base/errors/format_error.h"
#include "cloud/firestore/doc_fields.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace ai_chart_answer_test {

using analytics_test::doc;

namespace {

// Comparing text instead of maps also pins key order and number format: the 42.0 held in value has
// to come out as 42.
std::string jsonText(const DocMap& map) { return doc_fields::toJson(DocValue(map)).dump(); }

}  // namespace

TEST(AiChartSpec, EmptyMapIsAnUntitledMetricAndWritesBackOnlyTheTwoKeys) {
  const AiChartSpec chart = AiChartSpec::fromJson(DocMap{});
  EXPECT_EQ(chart.chartType, "metric");
  EXPECT_EQ(chart.title, "");
  EXPECT_EQ(chart, AiChartSpec{});
  // Each of these converts to whether it holds a value, so an empty list or a 0 would already fail
  // here.
  EXPECT_FALSE(chart.labels || chart.datasets || chart.explanation || chart.value || chart.unit || chart.columns || chart.rows);
  EXPECT_EQ(jsonText(chart.toJson()), R"({"chartType":"metric","title":""})");
}

TEST(AiChartSpec, NumbersAndTextsAreReadLeniently) {
  const AiChartSpec chart = AiChartSpec::fromJson(doc(R"({
      "chartType": "bar", "labels": [1, "Feb", 2.5, null],
      "datasets": [{"data": [1, null, 2.5]}, {"label": "B"}],
      "columns": ["Day", 2], "rows": [[1, "x", true], {"cells": ["y", 2]}, {}]})"));
  // The null becomes the word "null" and is not dropped, so four entries stay four.
  EXPECT_EQ(chart.labels, (QStringList{"1", "Feb", "2.5", "null"}));
  ASSERT_TRUE(chart.datasets);
  ASSERT_EQ(chart.datasets->size(), 2u);
  // A null number reads as 0.0 and keeps its place, so the series still has three points; the
  // missing label becomes empty text.
  EXPECT_EQ(chart.datasets->at(0), (AiChartDataset{"", {1.0, 0.0, 2.5}}));
  EXPECT_EQ(chart.datasets->at(1), (AiChartDataset{"B", {}}));
  EXPECT_EQ(chart.columns, (QStringList{"Day", "2"}));
  // A row as written before (the list of its cells) and as written now (a map holding them).
  EXPECT_EQ(chart.rows, (std::vector<QStringList>{{"1", "x", "true"}, {"y", "2"}, {}}));
}

TEST(AiChartSpec, ValuesOfTheWrongKindFail) {
  // One bad element fails the whole spec, even after a good one as in [["a"], "b"]. Digits in
  // quotes are not parsed into a number, though numbers in text lists do become text.
  for (const char* json : {
           R"({"datasets": [[1, 2]]})",
           R"({"datasets": [{"data": [1]}, "B"]})",
           R"({"rows": [["a"], "b"]})",
           R"({"rows": [{"cells": "a"}]})",
           R"({"rows": {"a": 1}})",
           R"({"labels": "Jan"})",
           R"({"chartType": 3})",
           R"({"value": "42"})",
           R"({"datasets": [{"data": ["1"]}]})",
       }) {
    SCOPED_TRACE(json);
    EXPECT_THROW(AiChartSpec::fromJson(doc(json)), TypeError);
  }
}

TEST(AiChartSpec, FullSpecRoundTrips) {
  const char* full = R"({"chartType":"table","title":"Bookings","labels":["Mon","Tue"],)"
                     R"("datasets":[{"label":"Booked","data":[3,4.5]},{"label":"","data":[]}],)"
                     R"("explanation":"Tuesdays are busier.","value":42,"unit":"SEK",)"
                     R"("columns":["Day","Count"],"rows":[{"cells":["Mon","3"]},{"cells":[]}]})";
  const AiChartSpec chart = AiChartSpec::fromJson(doc(full));
  EXPECT_EQ(chart.value, 42.0);
  EXPECT_EQ(jsonText(chart.toJson()), full);
  EXPECT_EQ(AiChartSpec::fromJson(chart.toJson()), chart);

  // Empty lists are kept apart from absent ones.
  const AiChartSpec empties = AiChartSpec::fromJson(doc(R"({"chartType":"text","title":"t","labels":[],"rows":[]})"));
  EXPECT_EQ(jsonText(empties.toJson()), R"({"chartType":"text","title":"t","labels":[],"rows":[]})");
}

}  // namespace ai_chart_answer_test
