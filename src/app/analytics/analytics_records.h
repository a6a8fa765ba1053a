// The parts of the clinic's analytics dashboard cache, each a plain value read from one cache
// document: the overview figures, daily series, ranked lists and the insurance-claims summary.
// Counts are integers, amounts reals in Swedish kronor.
#pragma once

#include <QString>
#include <QtGlobal>

#include "base/time/precise_date_time.h"

// The key figures of the period (overview_30d); a figure the backend left out reads 0.
struct AnalyticsOverview {
  qint64 windowDays = 0;  // length of the period in days
  qint64 activePatients = 0;
  qint64 bookingsThisPeriod = 0;
  qint64 bookingsNext7d = 0;  // bookings in the coming 7 days
  qint64 invoicesThisPeriod = 0;
  double billedThisPeriod = 0.0;
  double collectedThisPeriod = 0.0;
  qint64 bookingsPrevPeriod = 0;  // bookings of the previous period of equal length
  double billedPrevPeriod = 0.0;
  double collectedPrevPeriod = 0.0;
  qint64 newPatientsThisPeriod = 0;
  double avgInvoiceValue = 0.0;
  qint64 cancelledThisPeriod = 0;

  bool operator==(const AnalyticsOverview&) const = default;
};

// One day of a count series (bookings per day, new patients per day).
struct AnalyticsDailyCountPoint {
  PreciseDateTime date;
  qint64 count = 0;

  bool operator==(const AnalyticsDailyCountPoint&) const = default;
};

// One day of payments.
struct AnalyticsDailyAmountPoint {
  PreciseDateTime date;
  double amount = 0.0;

  bool operator==(const AnalyticsDailyAmountPoint&) const = default;
};

// One day of invoiced revenue.
struct AnalyticsRevenueDailyPoint {
  PreciseDateTime date;
  double billed = 0.0;

  bool operator==(const AnalyticsRevenueDailyPoint&) const = default;
};

// Revenue of one price-list article.
struct AnalyticsRevenueArticleItem {
  QString priceCode;
  QString label;
  double amountExcludingVat = 0.0;

  bool operator==(const AnalyticsRevenueArticleItem&) const = default;
};

// Sales of one user of the clinic.
struct AnalyticsSalesByUserItem {
  QString label;
  double value = 0.0;

  bool operator==(const AnalyticsSalesByUserItem&) const = default;
};

// Bookings in one booking status.
struct AnalyticsBookingStatusItem {
  QString status;
  qint64 count = 0;

  bool operator==(const AnalyticsBookingStatusItem&) const = default;
};

// Bookings of one caregiver.
struct AnalyticsBookingCaregiverItem {
  QString label;
  qint64 bookingsCount = 0;

  bool operator==(const AnalyticsBookingCaregiverItem&) const = default;
};

// Insurance claims of the period: submitted, approved, and rejected with an error.
struct AnalyticsClaimsSummary {
  qint64 submittedCount = 0;
  qint64 validatedCount = 0;
  qint64 errorCount = 0;

  bool operator==(const AnalyticsClaimsSummary&) const = default;
};
