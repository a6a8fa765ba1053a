// Numbers as the interface language ("en", "sv", "uk", "ar") writes them: its digits (Latin in
// Arabic, as everywhere in the interface), separators and compact suffixes.
#pragma once

#include <QString>

namespace number_fmt {

// The locale's short compact form with at least three significant digits and no trailing zeros:
// in English 1234 → 1.23K, 15000 → 15K, 2500000 → 2.5M; in Swedish 1234 → 1,23 tn.
QString compactNumberLabel(double value, const QString& locale);

// compactNumberLabel from an absolute value of 1000 up; below it the locale's decimal form with at
// most three fraction digits: 12.3456 → 12.346 (Swedish 12,346).
QString amountNumberLabel(double value, const QString& locale);

}  // namespace number_fmt
