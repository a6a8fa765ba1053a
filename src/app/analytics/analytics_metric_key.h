// The key figures of the report tab and their accent colours. The order of the keys is fixed: the
// KPI cards show the first ten in this order.
#pragma once

#include <QColor>
#include <QString>
#include <array>

enum class AnalyticsMetricKey {
  patients,
  newPatients,
  bookings30,
  bookingsNext7,
  cancellations,
  invoices,
  billed,
  collected,
  averageInvoice,
  claims,
  revenue,
  sales,
  bookingsByCaregiver,
  payments,
};

// Every key, in the order above.
inline constexpr std::array<AnalyticsMetricKey, 14> kAllAnalyticsMetricKeys{
    AnalyticsMetricKey::patients,      AnalyticsMetricKey::newPatients,    AnalyticsMetricKey::bookings30,
    AnalyticsMetricKey::bookingsNext7, AnalyticsMetricKey::cancellations,  AnalyticsMetricKey::invoices,
    AnalyticsMetricKey::billed,        AnalyticsMetricKey::collected,      AnalyticsMetricKey::averageInvoice,
    AnalyticsMetricKey::claims,        AnalyticsMetricKey::revenue,        AnalyticsMetricKey::sales,
    AnalyticsMetricKey::bookingsByCaregiver, AnalyticsMetricKey::payments,
};

// The value name of a key ("patients", "bookingsNext7", …) and its text form
// ("AnalyticsMetricKey.patients").
QString analyticsMetricKeyName(AnalyticsMetricKey key);
QString analyticsMetricKeyText(AnalyticsMetricKey key);

// The three colours of one key: the solid colour (bars, chart lines), a light tint (fills behind
// the figure and its icon) and a stronger tint (borders).
struct AnalyticsMetricAccent {
  QColor solid;
  QColor lightTint;
  QColor strongerTint;

  bool operator==(const AnalyticsMetricAccent&) const = default;

  static AnalyticsMetricAccent of(AnalyticsMetricKey key);
};
