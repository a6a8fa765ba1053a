// Small helpers for the analytics tests: cache documents written as JSON, and instants.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>

#include "base/time/precise_date_time.h"
#include "analytics/analytics_dashboard_data.h"
#include "cloud/firestore/doc_value.h"

namespace analytics_test {

// The path of one document of a clinic's dashboard cache.
inline QString cacheDocPath(const QString& clinicId, const QString& docId) {
  return QStringLiteral("clinics/%1/dashboardCache/%2").arg(clinicId, docId);
}

// A document (or any map) from JSON text.
inline DocMap doc(const char* json) { return DocValue::fromJson(nlohmann::ordered_json::parse(json)).toMap(); }

// The instant of an ISO-8601 text with a zone.
inline PreciseDateTime at(const char* iso) { return *PreciseDateTime::fromIsoString(QString::fromUtf8(iso)); }

// A cache document holding `payload` (JSON text), optionally with a generation time.
inline DocMap cacheDoc(const char* payloadJson, std::optional<PreciseDateTime> generatedAt = std::nullopt) {
  DocMap d{{QStringLiteral("payload"), DocValue::fromJson(nlohmann::ordered_json::parse(payloadJson))}};
  if (generatedAt) d.insert(QStringLiteral("generatedAt"), DocValue(*generatedAt));
  return d;
}

// Booking days 1..n of May 2024, one booking more each day.
inline DocMap bookingDays(int n) {
  DocList days;
  for (int day = 1; day <= n; ++day)
    days.emplace_back(DocMap{{QStringLiteral("date"), QStringLiteral("2024-05-%1").arg(day, 2, 10, QLatin1Char('0'))},
                             {QStringLiteral("bookingsCount"), day}});
  return DocMap{{QStringLiteral("payload"), DocMap{{QStringLiteral("days"), DocValue(std::move(days))}}}};
}

// All ten cache documents, with the given overview and three booking days.
inline QMap<QString, DocMap> fullCache(DocMap overview) {
  using Data = AnalyticsDashboardData;
  return {
      {Data::kOverviewDocId, std::move(overview)},
      {Data::kBookingsDailyDocId, bookingDays(3)},
      {Data::kPaymentsDailyDocId, cacheDoc(R"({"days": [{"date": "2024-05-01", "amount": 5}]})")},
      {Data::kRevenueByArticleDocId, cacheDoc(R"({"items": [{"priceCode": "A1", "amountExcludingVat": 9}]})")},
      {Data::kSalesPerUserDocId, cacheDoc(R"({"items": [{"label": "Anna", "value": 3}]})")},
      {Data::kRevenueDailyDocId, cacheDoc(R"({"days": [{"date": "2024-05-01", "billed": 7}]})")},
      {Data::kBookingsByStatusDocId, cacheDoc(R"({"items": [{"status": "DONE", "count": 2}]})")},
      {Data::kBookingsByCaregiverDocId, cacheDoc(R"({"items": [{"label": "Dr B", "bookingsCount": 2}]})")},
      {Data::kNewPatientsDocId, cacheDoc(R"({"days": [{"date": "2024-05-02", "count": 1}]})")},
      {Data::kClaimsSummaryDocId, cacheDoc(R"({"submittedCount": 4, "validatedCount": 3, "errorCount": 1})")},
  };
}

}  // namespace analytics_test
