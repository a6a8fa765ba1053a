// The clinic's analytics dashboard cache as one immutable value: the overview figures, four daily
// series, four ranked lists, the claims summary and the cache's timestamps, read from the documents
// of clinics/{clinicId}/dashboardCache.
//
// The lists are held in shared, unmodifiable containers: copying a record, or filling its gaps from
// an older one with mergeMissingFrom, shares the existing lists instead of copying them, so the
// list a merged record shows is the very object of the record it came from.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "analytics/analytics_records.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"

class AnalyticsDashboardData {
 public:
  template <typename T>
  using List = std::shared_ptr<const std::vector<T>>;

  // The ten cache documents, by document id.
  static const QString kOverviewDocId;             // overview_30d
  static const QString kBookingsDailyDocId;        // bookings_daily_30d
  static const QString kPaymentsDailyDocId;        // payments_daily_30d
  static const QString kRevenueByArticleDocId;     // revenue_by_article_30d
  static const QString kSalesPerUserDocId;         // sales_per_user_30d
  static const QString kRevenueDailyDocId;         // revenue_daily_30d
  static const QString kBookingsByStatusDocId;     // bookings_by_status_30d
  static const QString kBookingsByCaregiverDocId;  // bookings_by_caregiver_30d
  static const QString kNewPatientsDocId;          // new_patients_30d
  static const QString kClaimsSummaryDocId;        // claims_summary_30d
  static const QStringList& docIdsOfTheCache();

  // Everything a record holds. A list left null is held as an empty list.
  struct Fields {
    QString clinicId;
    std::optional<AnalyticsOverview> overview;
    List<AnalyticsDailyCountPoint> bookingsDaily;
    List<AnalyticsDailyAmountPoint> paymentsDaily;
    List<AnalyticsRevenueArticleItem> revenueByArticle;
    List<AnalyticsSalesByUserItem> salesByUser;
    List<AnalyticsRevenueDailyPoint> revenueDaily;
    List<AnalyticsBookingStatusItem> bookingsByStatus;
    List<AnalyticsBookingCaregiverItem> bookingsByCaregiver;
    List<AnalyticsDailyCountPoint> newPatientsDaily;
    std::optional<AnalyticsClaimsSummary> claimsSummary;
    std::optional<PreciseDateTime> generatedAt;
    std::optional<PreciseDateTime> expiresAt;
    QStringList docIds;  // without repeats
  };

  AnalyticsDashboardData() : AnalyticsDashboardData(Fields{}) {}
  explicit AnalyticsDashboardData(Fields fields);

  // Reads the record from the collection's documents (document id -> its fields). Never fails on
  // content: a missing or malformed part comes out absent or empty. An empty map gives an empty
  // record.
  static AnalyticsDashboardData fromDocs(const QString& clinicId, const QMap<QString, DocMap>& docs);

  const QString& clinicId() const { return _f.clinicId; }
  const std::optional<AnalyticsOverview>& overview() const { return _f.overview; }
  // The four daily series are sorted by date, oldest first.
  const std::vector<AnalyticsDailyCountPoint>& bookingsDaily() const { return *_f.bookingsDaily; }
  const std::vector<AnalyticsDailyAmountPoint>& paymentsDaily() const { return *_f.paymentsDaily; }
  const std::vector<AnalyticsRevenueArticleItem>& revenueByArticle() const { return *_f.revenueByArticle; }
  const std::vector<AnalyticsSalesByUserItem>& salesByUser() const { return *_f.salesByUser; }
  const std::vector<AnalyticsRevenueDailyPoint>& revenueDaily() const { return *_f.revenueDaily; }
  const std::vector<AnalyticsBookingStatusItem>& bookingsByStatus() const { return *_f.bookingsByStatus; }
  const std::vector<AnalyticsBookingCaregiverItem>& bookingsByCaregiver() const { return *_f.bookingsByCaregiver; }
  const std::vector<AnalyticsDailyCountPoint>& newPatientsDaily() const { return *_f.newPatientsDaily; }
  const std::optional<AnalyticsClaimsSummary>& claimsSummary() const { return _f.claimsSummary; }
  // The earliest generation and expiry times over the documents that carry one.
  const std::optional<PreciseDateTime>& generatedAt() const { return _f.generatedAt; }
  const std::optional<PreciseDateTime>& expiresAt() const { return _f.expiresAt; }
  // The ids of all documents that were present, also ids outside the ten.
  const QStringList& docIds() const { return _f.docIds; }

  // True when the overview or the claims summary is present or any list has an entry; the
  // timestamps and document ids do not count.
  bool hasAnyPayload() const;

  // A record with this record's clinic id whose every part comes from this record when present
  // (a list when not empty), else from `older`; the document ids are the union, older ones first.
  // Lists are shared with the record they come from, never copied.
  AnalyticsDashboardData mergeMissingFrom(const AnalyticsDashboardData& older) const;

 private:
  Fields _f;
};
