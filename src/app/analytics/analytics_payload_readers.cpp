/*
 * Reads cached analytics documents into typed records. Every reader goes to the map under
 * "payload" first, then picks fields by a list of accepted names and converts them leniently: an
 * unreadable number becomes 0 and a missing list gives an empty vector. Daily series also need a
 * readable date for each entry and come out sorted, while item lists keep the payload's order. The
 * single-record readers return none when the map they need is absent. Helpers pass pointers into
 * the document, so it has to stay alive and unchanged during a read.
 */
#include "analytics/analytics_payload_readers.h"

#include <algorithm>
#include <QLocale>
#include <cmath>
#include <limits>

#include "cloud/firestore/doc_fields.h"

namespace analytics_payload {

namespace {

// Accepted names of the list, tried in this order by _readListVariant.
const QStringList kDayKeys{QStringLiteral("days"), QStringLiteral("points")};
const QStringList kItemKeys{QStringLiteral("items"), QStringLiteral("rows")};

QStringList keys(std::initializer_list<const char16_t*> names) {
  QStringList out;
  for (const char16_t* name : names) out.append(QString::fromUtf16(name));
  return out;
}

// The order of `names` is their priority. A field that is null or absent under all names reads as
// 0, so the caller cannot tell it from a real zero.
qint64 intOf(const DocMap& map, std::initializer_list<const char16_t*> names) {
  return _toInt(_firstValue(map, keys(names)));
}

double doubleOf(const DocMap& map, std::initializer_list<const char16_t*> names) {
  return _toDouble(_firstValue(map, keys(names)));
}

// `fallback` replaces only a null or absent value; an empty string counts as a value and is
// returned as it is.
QString textOf(const DocMap& map, std::initializer_list<const char16_t*> names, const QString& fallback = {}) {
  return _toText(_firstValue(map, keys(names)), fallback);
}

// The map entries of the payload's list under one of `listKeys`, in the payload's order.
std::vector<const DocMap*> entries(const DocMap* document, const QStringList& listKeys) {
  // Holds pointers to the document's own maps rather than copies, valid only as long as the
  // document is.
  std::vector<const DocMap*> out;
  const DocList* list = _readListVariant(_readPayload(document), listKeys);
  if (list == nullptr) return out;
  out.reserve(list->size());
  for (const DocValue& item : *list)
    if (const DocMap* map = _asMap(&item)) out.push_back(map);
  return out;
}

// A daily series: entries without a readable `date` are dropped, the rest sorted oldest first.
template <typename Point, typename Build>
std::vector<Point> readDaily(const DocMap* document, Build build) {
  std::vector<Point> out;
  for (const DocMap* entry : entries(document, kDayKeys)) {
    const std::optional<PreciseDateTime> date = _readSavedReportDateTime(entry->value(QStringLiteral("date")));
    // A point without a date has no place on the time axis; its figure is left out, not moved to
    // another day.
    if (!date) continue;
    out.push_back(build(*date, *entry));
  }
  // Stable, so two entries with the same date both stay and keep their payload order.
  std::stable_sort(out.begin(), out.end(), [](const Point& a, const Point& b) { return a.date < b.date; });
  return out;
}

// Unlike readDaily it drops no map entry and does not sort. The order matters further on: rankings
// take the first items and the sales figure is the first item's value.
template <typename Item, typename Build>
std::vector<Item> readItems(const DocMap* document, Build build) {
  std::vector<Item> out;
  for (const DocMap* entry : entries(document, kItemKeys)) out.push_back(build(*entry));
  return out;
}

}  // namespace

// Null when there is no document, no "payload" field, or one that is not a map; the helpers that
// follow accept that null.
const DocMap* _readPayload(const DocMap* document) {
  if (document == nullptr) return nullptr;
  return _asMap(document->find(QStringLiteral("payload")));
}

const DocMap* _asMap(const DocValue* value) {
  if (value == nullptr || !value->isMap()) return nullptr;
  // Points into `value`, so the caller must not use it after that value is gone.
  return &value->toMap();
}

const DocList* _readListVariant(const DocMap* payload, const QStringList& keys) {
  if (payload == nullptr) return nullptr;
  for (const QString& key : keys) {
    const DocValue* value = payload->find(key);
    // The first key holding a list wins, even if that list is empty. A value of another type is
    // skipped: with "days" as text and "points" as a list, "points" is read.
    if (value != nullptr && value->isList()) return &value->toList();
  }
  return nullptr;
}

// Null counts as absent here, but a value that cannot be converted still wins: for "value" names A
// and B with A = "abc" and B = 5, A is returned and reads as 0.
DocValue _firstValue(const DocMap& map, const QStringList& keys) {
  for (const QString& key : keys) {
    const DocValue* value = map.find(key);
    if (value != nullptr && !value->isNull()) return *value;
  }
  return {};
}

// Reals are cut towards zero: 12.7 gives 12 and -3.9 gives -3. Other types go through their text,
// which must be a whole decimal number: " 42 " gives 42, while "12.5" gives 0.
qint64 _toInt(const DocValue& value) {
  if (value.isInteger()) return value.toInt();
  if (value.isDouble()) {
    // A non-finite real has no integer value; one beyond the 64-bit range is clamped to it.
    const double d = std::trunc(value.toDouble());
    // Precedes the range checks because NaN fails both comparisons and would reach the cast, which
    // is undefined for it.
    if (!std::isfinite(d)) return 0;
    // The literal rounds to 2^63 as a double, one above the largest qint64, so the comparison must
    // include equality: casting 2^63 itself would be undefined.
    if (d >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  bool ok = false;
  // A null value becomes the text "null", which does not parse and so ends as 0.
  const qint64 parsed = _toText(value, QStringLiteral("null")).trimmed().toLongLong(&ok, 10);
  return ok ? parsed : 0;
}

// Text is parsed with a decimal point whatever the interface language: "12.5" gives 12.5, "12,5"
// gives 0.
double _toDouble(const DocValue& value) {
  if (value.isNumber()) return value.toDouble();
  bool ok = false;
  const double parsed = _toText(value, QStringLiteral("null")).trimmed().toDouble(&ok);
  return ok ? parsed : 0.0;
}

QString _toText(const DocValue& value, const QString& fallback) {
  switch (value.type()) {
    case DocValue::Type::Null:
      return fallback;
    case DocValue::Type::String:
      return value.toString();
    case DocValue::Type::Double: {
      // Shortest form that reads back as the same number; a whole number keeps its ".0".
      const double d = value.toDouble();
      QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
      // 12 becomes "12.0", and 0.1 stays as it is. 1e+20 keeps its exponent form, since a suffix
      // after the exponent would spoil the number, and "nan" or "inf" gets none either.
      if (std::isfinite(d) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
      return text;
    }
    default:
      return doc_fields::textForm(value);
  }
}

// Accepts a stored timestamp or ISO 8601 text. Any other type, a number included, gives none, and
// readDaily then drops the entry.
std::optional<PreciseDateTime> _readSavedReportDateTime(const DocValue& value) {
  if (value.isTimestamp()) return value.toTime();
  if (value.isString()) return PreciseDateTime::fromIsoString(value.toString(), PreciseDateTime::TextForm::Iso8601);
  return std::nullopt;
}

PreciseDateTime _minDateTime(const PreciseDateTime& a, const PreciseDateTime& b) { return a < b ? a : b; }

// None means there are no figures at all; once the "kpis" map exists, each missing figure reads as
// 0 instead.
std::optional<AnalyticsOverview> _readOverview(const DocMap* document) {
  const DocMap* payload = _readPayload(document);
  if (payload == nullptr) return std::nullopt;
  const DocMap* kpis = _asMap(payload->find(QStringLiteral("kpis")));
  if (kpis == nullptr) return std::nullopt;
  AnalyticsOverview o;
  // The window length lies beside "kpis" in the payload, not inside it.
  o.windowDays = intOf(*payload, {u"windowDays"});
  o.activePatients = intOf(*kpis, {u"activePatients"});
  // Where two names are given, the second is read only if the first is null or absent; the two are
  // never added.
  o.bookingsThisPeriod = intOf(*kpis, {u"bookingsThisPeriod", u"bookingsLast30d"});
  o.bookingsNext7d = intOf(*kpis, {u"bookingsNext7d"});
  o.invoicesThisPeriod = intOf(*kpis, {u"invoicesThisPeriod", u"invoicesLast30d"});
  o.billedThisPeriod = doubleOf(*kpis, {u"billedThisPeriod", u"billedLast30d"});
  o.collectedThisPeriod = doubleOf(*kpis, {u"collectedThisPeriod", u"collectedLast30d"});
  o.bookingsPrevPeriod = intOf(*kpis, {u"bookingsPrevPeriod"});
  o.billedPrevPeriod = doubleOf(*kpis, {u"billedPrevPeriod"});
  o.collectedPrevPeriod = doubleOf(*kpis, {u"collectedPrevPeriod"});
  o.newPatientsThisPeriod = intOf(*kpis, {u"newPatientsThisPeriod"});
  o.avgInvoiceValue = doubleOf(*kpis, {u"avgInvoiceValue"});
  o.cancelledThisPeriod = intOf(*kpis, {u"cancelledThisPeriod"});
  return o;
}

std::vector<AnalyticsDailyCountPoint> _readBookingsDaily(const DocMap* document) {
  return readDaily<AnalyticsDailyCountPoint>(document, [](const PreciseDateTime& date, const DocMap& e) {
    return AnalyticsDailyCountPoint{date, intOf(e, {u"bookingsCount", u"value"})};
  });
}

std::vector<AnalyticsDailyAmountPoint> _readPaymentsDaily(const DocMap* document) {
  return readDaily<AnalyticsDailyAmountPoint>(document, [](const PreciseDateTime& date, const DocMap& e) {
    return AnalyticsDailyAmountPoint{date, doubleOf(e, {u"amount", u"value"})};
  });
}

// Prefers "billed" to "amount", the only difference in shape from the payments series.
std::vector<AnalyticsRevenueDailyPoint> _readRevenueDaily(const DocMap* document) {
  // `invoiceCount` is sent as well; nothing shows it.
  return readDaily<AnalyticsRevenueDailyPoint>(document, [](const PreciseDateTime& date, const DocMap& e) {
    return AnalyticsRevenueDailyPoint{date, doubleOf(e, {u"billed", u"amount"})};
  });
}

std::vector<AnalyticsDailyCountPoint> _readNewPatientsDaily(const DocMap* document) {
  return readDaily<AnalyticsDailyCountPoint>(document, [](const PreciseDateTime& date, const DocMap& e) {
    return AnalyticsDailyCountPoint{date, intOf(e, {u"count", u"value"})};
  });
}

std::vector<AnalyticsBookingStatusItem> _readBookingsByStatus(const DocMap* document) {
  return readItems<AnalyticsBookingStatusItem>(document, [](const DocMap& e) {
    // "UNKNOWN" stands in for a missing status, so the entry's count is kept rather than lost.
    return AnalyticsBookingStatusItem{textOf(e, {u"status"}, QStringLiteral("UNKNOWN")), intOf(e, {u"count"})};
  });
}

std::vector<AnalyticsBookingCaregiverItem> _readBookingsByCaregiver(const DocMap* document) {
  // `caregiverId` and `totalMinutes` are sent as well; nothing shows them.
  return readItems<AnalyticsBookingCaregiverItem>(document, [](const DocMap& e) {
    return AnalyticsBookingCaregiverItem{textOf(e, {u"label"}), intOf(e, {u"bookingsCount"})};
  });
}

std::vector<AnalyticsSalesByUserItem> _readSalesByUser(const DocMap* document) {
  return readItems<AnalyticsSalesByUserItem>(document, [](const DocMap& e) {
    return AnalyticsSalesByUserItem{textOf(e, {u"label", u"user"}), doubleOf(e, {u"value", u"amount"})};
  });
}

std::vector<AnalyticsRevenueArticleItem> _readRevenueByArticle(const DocMap* document) {
  // `quantity` and the VAT amount are sent as well; nothing shows them.
  return readItems<AnalyticsRevenueArticleItem>(document, [](const DocMap& e) {
    // The label tries its own names, then the description, then the price code. An empty label
    // string stops that search, which is why the ranked-item builder checks for an empty label
    // again.
    return AnalyticsRevenueArticleItem{
        textOf(e, {u"priceCode", u"price_code"}),
        textOf(e, {u"label", u"priceDescription", u"price_description", u"priceCode", u"price_code"}),
        doubleOf(e, {u"amountExcludingVat", u"amount_excluding_vat"})};
  });
}

std::optional<AnalyticsClaimsSummary> _readClaimsSummary(const DocMap* document) {
  // The submitted and approved amounts are sent as well; nothing shows them.
  const DocMap* payload = _readPayload(document);
  // Only the payload is required, without a "kpis" map; counts it lacks read as 0.
  if (payload == nullptr) return std::nullopt;
  return AnalyticsClaimsSummary{intOf(*payload, {u"submittedCount"}), intOf(*payload, {u"validatedCount"}),
                                intOf(*payload, {u"errorCount"})};
}

}  // namespace analytics_payload
