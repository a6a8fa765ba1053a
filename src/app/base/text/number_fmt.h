// Numbers in US-English conventions (no locale is passed for them).
#pragma once

#include <QString>

namespace number_fmt {

// The short compact form with at least three significant digits and no trailing zeros:
// 1234 → 1.23K, 15000 → 15K, 2500000 → 2.5M.
QString compactNumberLabel(double value);

// compactNumberLabel from an absolute value of 1000 up; below it the decimal form with at most
// three fraction digits: 12.3456 → 12.346.
QString amountNumberLabel(double value);

}  // namespace number_fmt
