/*
 * Maps each key figure to its accent colours and its text names. The switches have no default
 * branch, so a compiler that checks enumeration switches can report a key that was added without a
 * case; the return after each switch only catches values outside the enumeration and answers as
 * for patients.
 */
#include "analytics/analytics_metric_key.h"

namespace {

// Arguments are in 0xAARRGGBB form. fromRgba is needed because the QColor constructor taking a
// QRgb ignores the alpha byte, which would make both tints opaque.
AnalyticsMetricAccent accent(QRgb solid, QRgb light, QRgb stronger) {
  return {QColor::fromRgba(solid), QColor::fromRgba(light), QColor::fromRgba(stronger)};
}

}  // namespace

AnalyticsMetricAccent AnalyticsMetricAccent::of(AnalyticsMetricKey key) {
  // Within a case the three values share one RGB and differ only in alpha, so a colour change has
  // to be made in all three. 0x1A is 26 of 255, about 10 per cent, and 0x38 is 56 of 255, about 22
  // per cent. Some keys share an accent, so a colour alone does not identify a key.
  switch (key) {
    case AnalyticsMetricKey::patients:
    case AnalyticsMetricKey::revenue:
      return accent(0xFFC8533A, 0x1AC8533A, 0x38C8533A);
    case AnalyticsMetricKey::newPatients:
    case AnalyticsMetricKey::sales:
      return accent(0xFF8A5CB8, 0x1A8A5CB8, 0x388A5CB8);
    case AnalyticsMetricKey::bookings30:
      return accent(0xFF3F6AA8, 0x1A3F6AA8, 0x383F6AA8);
    case AnalyticsMetricKey::bookingsNext7:
    case AnalyticsMetricKey::bookingsByCaregiver:
      return accent(0xFF3A8FA8, 0x1A3A8FA8, 0x383A8FA8);
    case AnalyticsMetricKey::cancellations:
      return accent(0xFFB84A3A, 0x1AB84A3A, 0x38B84A3A);
    case AnalyticsMetricKey::invoices:
      // Alphas differ from the cases above: 0x1F is about 12 per cent and 0x42 about 26 per cent.
      return accent(0xFFD68B3E, 0x1FD68B3E, 0x42D68B3E);
    case AnalyticsMetricKey::billed:
    case AnalyticsMetricKey::averageInvoice:
      return accent(0xFF2A4360, 0x1A2A4360, 0x332A4360);
    case AnalyticsMetricKey::collected:
    case AnalyticsMetricKey::claims:
    case AnalyticsMetricKey::payments:
      return accent(0xFF5E8A52, 0x1F5E8A52, 0x3D5E8A52);
  }
  return accent(0xFFC8533A, 0x1AC8533A, 0x38C8533A);
}

// The names repeat the enumerators by hand, so renaming a key means changing its case as well.
QString analyticsMetricKeyName(AnalyticsMetricKey key) {
  switch (key) {
    case AnalyticsMetricKey::patients: return QStringLiteral("patients");
    case AnalyticsMetricKey::newPatients: return QStringLiteral("newPatients");
    case AnalyticsMetricKey::bookings30: return QStringLiteral("bookings30");
    case AnalyticsMetricKey::bookingsNext7: return QStringLiteral("bookingsNext7");
    case AnalyticsMetricKey::cancellations: return QStringLiteral("cancellations");
    case AnalyticsMetricKey::invoices: return QStringLiteral("invoices");
    case AnalyticsMetricKey::billed: return QStringLiteral("billed");
    case AnalyticsMetricKey::collected: return QStringLiteral("collected");
    case AnalyticsMetricKey::averageInvoice: return QStringLiteral("averageInvoice");
    case AnalyticsMetricKey::claims: return QStringLiteral("claims");
    case AnalyticsMetricKey::revenue: return QStringLiteral("revenue");
    case AnalyticsMetricKey::sales: return QStringLiteral("sales");
    case AnalyticsMetricKey::bookingsByCaregiver: return QStringLiteral("bookingsByCaregiver");
    case AnalyticsMetricKey::payments: return QStringLiteral("payments");
  }
  return QStringLiteral("patients");
}

QString analyticsMetricKeyText(AnalyticsMetricKey key) {
  return QStringLiteral("AnalyticsMetricKey.") + analyticsMetricKeyName(key);
}
