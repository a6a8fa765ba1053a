#include "base/text/number_fmt.h"

#include <unicode/numberformatter.h>

#include <cmath>

#include "base/text/icu_text.h"

namespace number_fmt {
namespace {

QString format(const icu::number::LocalizedNumberFormatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return QString::number(value);
  return icu_text::fromIcu(text);
}

// Formatters are immutable and safe to share between threads; they live until the process ends.
const icu::number::LocalizedNumberFormatter& compactFormatter() {
  static const auto* formatter = new icu::number::LocalizedNumberFormatter(
      icu::number::NumberFormatter::withLocale(icu::Locale::getUS())
          .notation(icu::number::Notation::compactShort())
          .precision(icu::number::Precision::integer().withMinDigits(3))
          .roundingMode(UNUM_ROUND_HALFUP));
  return *formatter;
}

const icu::number::LocalizedNumberFormatter& decimalFormatter() {
  static const auto* formatter = new icu::number::LocalizedNumberFormatter(
      icu::number::NumberFormatter::withLocale(icu::Locale::getUS())
          .precision(icu::number::Precision::maxFraction(3))
          .roundingMode(UNUM_ROUND_HALFUP));
  return *formatter;
}

}  // namespace

QString compactNumberLabel(double value) { return format(compactFormatter(), value); }

QString amountNumberLabel(double value) {
  if (std::abs(value) >= 1000) return compactNumberLabel(value);
  return format(decimalFormatter(), value);
}

}  // namespace number_fmt
