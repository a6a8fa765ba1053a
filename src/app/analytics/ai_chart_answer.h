// The one answer format of every AI path: the report agent's charts, the cloud query's answer, the
// AI result sheet and the saved reports. A run without a chart is a chart of type "text"
// whose explanation is the answer.
//
// The JSON form is a map (a cloud document's map, or plain JSON through DocValue::fromJson). Keys
// the writer left out read as their defaults; a value of the wrong kind (a title that is no text,
// a dataset that is no map, a table row that is neither a map nor a list, …) fails with TypeError.
// A table row is written as a map holding its cells under `cells` (the database keeps no list
// directly inside a list); a row that is the list of its cells itself is read as well.
//
// Numbers are held as reals; a whole number is written back as an integer, so 42 stays 42.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cloud/firestore/doc_value.h"

// One series of a chart.
struct AiChartDataset {
  QString label;             // empty when absent
  std::vector<double> data;  // a null element reads 0; empty when absent

  static AiChartDataset fromJson(const DocMap& json);
  // Both `label` and `data`, always.
  DocMap toJson() const;

  bool operator==(const AiChartDataset&) const = default;
};

struct AiChartSpec {
  QString chartType = QStringLiteral("metric");  // "bar", "line", "pie", "metric", "table" or "text"
  QString title;
  std::optional<QStringList> labels;  // category or x-axis labels
  std::optional<std::vector<AiChartDataset>> datasets;
  std::optional<QString> explanation;  // a sentence or two explaining the answer
  std::optional<double> value;         // the single figure of a metric
  std::optional<QString> unit;         // unit of that figure
  std::optional<QStringList> columns;  // table headings
  std::optional<std::vector<QStringList>> rows;  // table rows

  // Labels, headings and cells that are not text are read as their text form.
  static AiChartSpec fromJson(const DocMap& json);
  // `chartType` and `title` always; every other key only when it is present (an empty list is
  // written as such).
  DocMap toJson() const;

  bool operator==(const AiChartSpec&) const = default;
};
