/*
 * Converts chart answers between their C++ form and the map form that is stored. Reading goes key
 * by key through small helpers that treat an absent or null key as missing and throw TypeError on
 * a wrong kind, so a bad map never yields a half-read chart. Writing leaves out the optional
 * fields that are not set. The two directions mirror each other, except that rows stored as bare
 * lists are written back as maps.
 */
#include "analytics/ai_chart_answer.h"

#include <cmath>

#include "analytics/analytics_payload_readers.h"
#include "base/errors/format_error.h"
#include "cloud/firestore/doc_fields.h"

namespace {

// Does not return, which lets the callers use the value as the right kind straight after their
// check.
[[noreturn]] void wrongKind(const QString& what, const QString& expected, const DocValue& got) {
  throw TypeError(QStringLiteral("chart: %1 is %2, not %3").arg(what, got.typeName(), expected));
}

// The list under `key`, null when absent or null.
const DocList* optList(const DocMap& json, const QString& key) {
  // The returned pointer leads into the map, so the map must outlive its use.
  const DocValue* value = json.find(key);
  if (value == nullptr || value->isNull()) return nullptr;
  if (!value->isList()) wrongKind(key, QStringLiteral("List"), *value);
  return &value->toList();
}

double numberOf(const DocValue& value, const QString& what) {
  // A null element becomes 0 rather than being dropped, so [1, null, 3] keeps three values and
  // each stays beside its label.
  if (value.isNull()) return 0.0;
  if (!value.isNumber()) wrongKind(what, QStringLiteral("num"), value);
  return value.toDouble();
}

QStringList textsOf(const DocList& list) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(list.size()));
  for (const DocValue& item : list) out.append(analytics_payload::_toText(item, QStringLiteral("null")));
  return out;
}

std::optional<QStringList> optTexts(const DocMap& json, const QString& key) {
  const DocList* list = optList(json, key);
  // Keeps a missing list apart from an empty one, so that toJson can write the empty one back.
  if (list == nullptr) return std::nullopt;
  return textsOf(*list);
}

DocValue numberValue(double d) {
  // Whole numbers within the exact range of a real are written as integers.
  constexpr double kExact = 9007199254740992.0;  // 2^53
  // The bound also keeps the cast in range, since converting a larger real to qint64 could be
  // undefined. 42.0 is written as 42, while 0.5, 1e17 and NaN stay reals.
  if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= kExact) return DocValue(static_cast<qint64>(d));
  return DocValue(d);
}

DocValue textsValue(const QStringList& texts) {
  DocList out;
  out.reserve(static_cast<size_t>(texts.size()));
  for (const QString& text : texts) out.emplace_back(text);
  return DocValue(std::move(out));
}

// A table row: a map holding its cells under `cells`, or (as written before) the list of cells
// itself. The database keeps no list directly inside a list.
const QString kRowCells = QStringLiteral("cells");

QStringList rowCells(const DocValue& row) {
  if (row.isList()) return textsOf(row.toList());
  if (!row.isMap()) wrongKind(QStringLiteral("a row"), QStringLiteral("Map"), row);
  const DocList* cells = optList(row.toMap(), kRowCells);
  // A row map without cells reads as an empty row and does not fail.
  return cells == nullptr ? QStringList() : textsOf(*cells);
}

}  // namespace

AiChartDataset AiChartDataset::fromJson(const DocMap& json) {
  AiChartDataset d;
  d.label = doc_fields::optText(json, QStringLiteral("label")).value_or(QString());
  if (const DocList* data = optList(json, QStringLiteral("data"))) {
    d.data.reserve(data->size());
    // One element of a wrong kind fails the whole dataset, and with it the chart that holds it.
    for (const DocValue& item : *data) d.data.push_back(numberOf(item, QStringLiteral("data element")));
  }
  return d;
}

DocMap AiChartDataset::toJson() const {
  DocList out;
  out.reserve(data.size());
  for (double d : data) out.push_back(numberValue(d));
  return DocMap{{QStringLiteral("label"), label}, {QStringLiteral("data"), DocValue(std::move(out))}};
}

AiChartSpec AiChartSpec::fromJson(const DocMap& json) {
  AiChartSpec s;
  s.chartType = doc_fields::optText(json, QStringLiteral("chartType")).value_or(QStringLiteral("metric"));
  s.title = doc_fields::optText(json, QStringLiteral("title")).value_or(QString());
  s.labels = optTexts(json, QStringLiteral("labels"));
  if (const DocList* datasets = optList(json, QStringLiteral("datasets"))) {
    // Set before the loop so that an empty list still counts as present; rows below are handled
    // the same way.
    s.datasets.emplace();
    for (const DocValue& item : *datasets) {
      if (!item.isMap()) wrongKind(QStringLiteral("a dataset"), QStringLiteral("Map"), item);
      s.datasets->push_back(AiChartDataset::fromJson(item.toMap()));
    }
  }
  s.explanation = doc_fields::optText(json, QStringLiteral("explanation"));
  // Null has to be ruled out here because numberOf would read it as 0, and a chart without a
  // figure would then show one.
  if (const DocValue* value = json.find(QStringLiteral("value")); value != nullptr && !value->isNull())
    s.value = numberOf(*value, QStringLiteral("value"));
  s.unit = doc_fields::optText(json, QStringLiteral("unit"));
  s.columns = optTexts(json, QStringLiteral("columns"));
  if (const DocList* rows = optList(json, QStringLiteral("rows"))) {
    s.rows.emplace();
    for (const DocValue& row : *rows) s.rows->push_back(rowCells(row));
  }
  return s;
}

DocMap AiChartSpec::toJson() const {
  DocMap out{{QStringLiteral("chartType"), chartType}, {QStringLiteral("title"), title}};
  if (labels) out.insert(QStringLiteral("labels"), textsValue(*labels));
  if (datasets) {
    DocList list;
    for (const AiChartDataset& d : *datasets) list.emplace_back(d.toJson());
    out.insert(QStringLiteral("datasets"), DocValue(std::move(list)));
  }
  if (explanation) out.insert(QStringLiteral("explanation"), *explanation);
  if (value) out.insert(QStringLiteral("value"), numberValue(*value));
  if (unit) out.insert(QStringLiteral("unit"), *unit);
  if (columns) out.insert(QStringLiteral("columns"), textsValue(*columns));
  if (rows) {
    DocList list;
    // Each row is wrapped in a map of its own: the row ["A", "1"] is written as {"cells": ["A",
    // "1"]}, which rowCells reads back.
    for (const QStringList& row : *rows) list.emplace_back(DocMap{{kRowCells, textsValue(row)}});
    out.insert(QStringLiteral("rows"), DocValue(std::move(list)));
  }
  return out;
}
