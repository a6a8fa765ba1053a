// Lenient readers of the dashboard cache documents. The backend has written these documents in
// several shapes over time, so every alternative key is accepted, numbers may arrive as integers,
// reals or text, and a malformed part reads as absent or empty: nothing here throws on content.
//
// A document is the field map of one cache document; its figures sit in the map `payload`, beside
// `generatedAt` and `expiresAt`. A null document pointer stands for a document that is not there.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "analytics/analytics_records.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"

namespace analytics_payload {

// The document's `payload` when it is a map; null when the document or its map is absent.
const DocMap* _readPayload(const DocMap* document);
// The value's map, or null when it is no map. (Document maps always have text keys.)
const DocMap* _asMap(const DocValue* value);
// The first of `keys` in the payload that holds a list; null when none does or the payload is absent.
const DocList* _readListVariant(const DocMap* payload, const QStringList& keys);
// The value of the first of `keys` that the map holds with a non-null value; none otherwise.
DocValue _firstValue(const DocMap& map, const QStringList& keys);

// An integer as it is; another number truncated toward zero; anything else (none included) in its
// text form parsed as a decimal integer, 0 when that fails. So the text "12.5" reads 0.
qint64 _toInt(const DocValue& value);
// A real as it is; an integer converted; anything else (none included) in its text form parsed as
// a real number, 0.0 when that fails.
double _toDouble(const DocValue& value);
// Text as it is; any other value in its text form (12 gives "12"); `fallback` when none.
QString _toText(const DocValue& value, const QString& fallback = {});

// A database timestamp (or a date-time) as its instant; a text as an ISO-8601 date-time, where a
// text without a zone is local time; none for an invalid text or any other value.
std::optional<PreciseDateTime> _readSavedReportDateTime(const DocValue& value);
// The earlier of the two; the second when they are equal.
PreciseDateTime _minDateTime(const PreciseDateTime& a, const PreciseDateTime& b);

// One reader per cache document. The daily series come out sorted by date, oldest first, without
// the entries whose date cannot be read; ranked lists keep the payload's order.
std::optional<AnalyticsOverview> _readOverview(const DocMap* document);
std::vector<AnalyticsDailyCountPoint> _readBookingsDaily(const DocMap* document);
std::vector<AnalyticsDailyAmountPoint> _readPaymentsDaily(const DocMap* document);
std::vector<AnalyticsRevenueDailyPoint> _readRevenueDaily(const DocMap* document);
std::vector<AnalyticsDailyCountPoint> _readNewPatientsDaily(const DocMap* document);
std::vector<AnalyticsBookingStatusItem> _readBookingsByStatus(const DocMap* document);
std::vector<AnalyticsBookingCaregiverItem> _readBookingsByCaregiver(const DocMap* document);
std::vector<AnalyticsSalesByUserItem> _readSalesByUser(const DocMap* document);
std::vector<AnalyticsRevenueArticleItem> _readRevenueByArticle(const DocMap* document);
std::optional<AnalyticsClaimsSummary> _readClaimsSummary(const DocMap* document);

}  // namespace analytics_payload
