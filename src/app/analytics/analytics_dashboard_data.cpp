/*
 * Builds the dashboard record from the cache documents and fills the gaps of one record from
 * another. fromDocs gathers timestamps and ids over all documents, then hands each known document,
 * or null, to its payload reader. Both fromDocs and mergeMissingFrom fill a Fields value and pass
 * it to the constructor, which replaces null lists with empty ones and drops repeated ids. The
 * accessors, hasAnyPayload and pick dereference lists without a test and depend on that step.
 */
#include "analytics/analytics_dashboard_data.h"

#include "analytics/analytics_payload_readers.h"

using namespace analytics_payload;

const QString AnalyticsDashboardData::kOverviewDocId = QStringLiteral("overview_30d");
const QString AnalyticsDashboardData::kBookingsDailyDocId = QStringLiteral("bookings_daily_30d");
const QString AnalyticsDashboardData::kPaymentsDailyDocId = QStringLiteral("payments_daily_30d");
const QString AnalyticsDashboardData::kRevenueByArticleDocId = QStringLiteral("revenue_by_article_30d");
const QString AnalyticsDashboardData::kSalesPerUserDocId = QStringLiteral("sales_per_user_30d");
const QString AnalyticsDashboardData::kRevenueDailyDocId = QStringLiteral("revenue_daily_30d");
const QString AnalyticsDashboardData::kBookingsByStatusDocId = QStringLiteral("bookings_by_status_30d");
const QString AnalyticsDashboardData::kBookingsByCaregiverDocId = QStringLiteral("bookings_by_caregiver_30d");
const QString AnalyticsDashboardData::kNewPatientsDocId = QStringLiteral("new_patients_30d");
const QString AnalyticsDashboardData::kClaimsSummaryDocId = QStringLiteral("claims_summary_30d");

namespace {

// Moves the freshly read entries into their shared container; from here on they can only be read,
// which is what makes sharing them between records sound.
template <typename T>
AnalyticsDashboardData::List<T> share(std::vector<T> items) {
  return std::make_shared<const std::vector<T>>(std::move(items));
}

template <typename T>
void ensureList(AnalyticsDashboardData::List<T>& list) {
  if (!list) list = std::make_shared<const std::vector<T>>();
}

// Ours when it has entries, else the older record's (the same container, not a copy).
template <typename T>
const AnalyticsDashboardData::List<T>& pick(const AnalyticsDashboardData::List<T>& ours,
                                            const AnalyticsDashboardData::List<T>& older) {
  // Needs both lists to be non-null, which the constructor guarantees for every record. It returns
  // a reference to one of the two pointers, so the assignment at the caller copies a pointer and
  // no entries.
  return ours->empty() ? older : ours;
}

// An absent candidate changes nothing and the first present one is taken as it is. For example,
// none, 10:00, 09:00 and 11:00 in turn leave none, 10:00, 09:00 and 09:00.
void keepEarliest(std::optional<PreciseDateTime>& earliest, const std::optional<PreciseDateTime>& candidate) {
  if (!candidate) return;
  earliest = earliest ? _minDateTime(*earliest, *candidate) : *candidate;
}

}  // namespace

const QStringList& AnalyticsDashboardData::docIdsOfTheCache() {
  // Built on the first call from the constants above. A call from another file's static
  // initialiser could come before those constants exist, so call it only once the program is
  // running.
  static const QStringList ids{kOverviewDocId,         kBookingsDailyDocId,       kPaymentsDailyDocId,
                               kRevenueByArticleDocId, kSalesPerUserDocId,        kRevenueDailyDocId,
                               kBookingsByStatusDocId, kBookingsByCaregiverDocId, kNewPatientsDocId,
                               kClaimsSummaryDocId};
  return ids;
}

AnalyticsDashboardData::AnalyticsDashboardData(Fields fields) : _f(std::move(fields)) {
  ensureList(_f.bookingsDaily);
  ensureList(_f.paymentsDaily);
  ensureList(_f.revenueByArticle);
  ensureList(_f.salesByUser);
  ensureList(_f.revenueDaily);
  ensureList(_f.bookingsByStatus);
  ensureList(_f.bookingsByCaregiver);
  ensureList(_f.newPatientsDaily);
  // Keeps the first occurrence of each id, so the order in which mergeMissingFrom appends them
  // survives.
  _f.docIds.removeDuplicates();
}

AnalyticsDashboardData AnalyticsDashboardData::fromDocs(const QString& clinicId, const QMap<QString, DocMap>& docs) {
  Fields f;
  f.clinicId = clinicId;
  // Runs over every document given, so one outside the ten still contributes its id and can set
  // the earliest times. QMap iterates in key order, which leaves the ids sorted.
  for (auto it = docs.cbegin(); it != docs.cend(); ++it) {
    keepEarliest(f.generatedAt, _readSavedReportDateTime(it.value().value(QStringLiteral("generatedAt"))));
    keepEarliest(f.expiresAt, _readSavedReportDateTime(it.value().value(QStringLiteral("expiresAt"))));
    f.docIds.append(it.key());
  }
  // Gives a pointer into `docs`, without copying the document, or null when the id is absent. The
  // pointers are used only within this call, while `docs` stays unchanged.
  const auto doc = [&docs](const QString& id) -> const DocMap* {
    const auto it = docs.constFind(id);
    return it == docs.cend() ? nullptr : &it.value();
  };
  f.overview = _readOverview(doc(kOverviewDocId));
  f.bookingsDaily = share(_readBookingsDaily(doc(kBookingsDailyDocId)));
  f.paymentsDaily = share(_readPaymentsDaily(doc(kPaymentsDailyDocId)));
  f.revenueByArticle = share(_readRevenueByArticle(doc(kRevenueByArticleDocId)));
  f.salesByUser = share(_readSalesByUser(doc(kSalesPerUserDocId)));
  f.revenueDaily = share(_readRevenueDaily(doc(kRevenueDailyDocId)));
  f.bookingsByStatus = share(_readBookingsByStatus(doc(kBookingsByStatusDocId)));
  f.bookingsByCaregiver = share(_readBookingsByCaregiver(doc(kBookingsByCaregiverDocId)));
  f.newPatientsDaily = share(_readNewPatientsDaily(doc(kNewPatientsDocId)));
  f.claimsSummary = _readClaimsSummary(doc(kClaimsSummaryDocId));
  return AnalyticsDashboardData(std::move(f));
}

// Presence is what counts for the overview and the claims summary: one that was read counts even
// if all its figures are zero.
bool AnalyticsDashboardData::hasAnyPayload() const {
  return _f.overview || _f.claimsSummary || !_f.bookingsDaily->empty() || !_f.paymentsDaily->empty() ||
         !_f.revenueByArticle->empty() || !_f.salesByUser->empty() || !_f.revenueDaily->empty() ||
         !_f.bookingsByStatus->empty() || !_f.bookingsByCaregiver->empty() || !_f.newPatientsDaily->empty();
}

// Neither record is changed. The two clinic ids are not compared, so the caller must pass an older
// record of the same clinic.
AnalyticsDashboardData AnalyticsDashboardData::mergeMissingFrom(const AnalyticsDashboardData& older) const {
  const Fields& o = older._f;
  Fields f;
  f.clinicId = _f.clinicId;
  f.overview = _f.overview ? _f.overview : o.overview;
  // A list is taken whole and never mixed entry by entry: with 3 entries here and 30 in the older
  // record, the result has 3.
  f.bookingsDaily = pick(_f.bookingsDaily, o.bookingsDaily);
  f.paymentsDaily = pick(_f.paymentsDaily, o.paymentsDaily);
  f.revenueByArticle = pick(_f.revenueByArticle, o.revenueByArticle);
  f.salesByUser = pick(_f.salesByUser, o.salesByUser);
  f.revenueDaily = pick(_f.revenueDaily, o.revenueDaily);
  f.bookingsByStatus = pick(_f.bookingsByStatus, o.bookingsByStatus);
  f.bookingsByCaregiver = pick(_f.bookingsByCaregiver, o.bookingsByCaregiver);
  f.newPatientsDaily = pick(_f.newPatientsDaily, o.newPatientsDaily);
  f.claimsSummary = _f.claimsSummary ? _f.claimsSummary : o.claimsSummary;
  // A time of this record wins even when the older one is earlier; the minimum taken in fromDocs
  // applies only among the documents of one reading.
  f.generatedAt = _f.generatedAt ? _f.generatedAt : o.generatedAt;
  f.expiresAt = _f.expiresAt ? _f.expiresAt : o.expiresAt;
  f.docIds = o.docIds;
  // Repeats are left to the constructor: older ids a, b followed by ours b, c come out as a, b, c.
  f.docIds.append(_f.docIds);
  return AnalyticsDashboardData(std::move(f));
}
