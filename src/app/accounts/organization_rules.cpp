#include "accounts/organization_rules.h"

#include "base/text/ecma_text.h"

QString normalizeOrganizationId(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (QChar c : text) {
    if (c >= u'0' && c <= u'9') digits.append(c);
  }
  return digits;
}

bool isValidOrganizationId(const QString& text) { return normalizeOrganizationId(text).size() == 10; }

std::optional<qint64> positiveDentistCountFrom(const QString& text) {
  const QString trimmed = ecma::trimmed(text);
  // A whole number in decimal: an optional sign and ASCII digits only (QString::toLongLong would
  // also take blanks around the digits, which the trim above already decided about).
  int start = 0;
  if (!trimmed.isEmpty() && (trimmed.front() == u'+' || trimmed.front() == u'-')) start = 1;
  if (trimmed.size() <= start) return std::nullopt;
  for (int i = start; i < trimmed.size(); ++i) {
    if (trimmed[i] < u'0' || trimmed[i] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 value = trimmed.toLongLong(&ok, 10);
  if (!ok || value < 1) return std::nullopt;
  return value;
}
