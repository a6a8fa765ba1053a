/*
 * Formats numbers through ICU with one cached formatter per locale and form. The two public
 * functions choose a form, fetch its formatter from formatterFor() and hand it to format(), which
 * turns the ICU result into a QString. The cache is the state they share; its mutex covers lookup
 * and creation, not the formatting itself.
 */
#include "base/text/number_fmt.h"

#include <unicode/numberformatter.h>

#include <QHash>
#include <QMutex>
#include <cmath>
#include <memory>

#include "base/text/icu_text.h"

namespace number_fmt {
namespace {

QString format(const icu::number::LocalizedNumberFormatter& formatter, double value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
  // A failure in either ICU call ends up in status; the fallback is Qt's locale-independent text
  // with at most six significant digits.
  if (U_FAILURE(status)) return QString::number(value);
  return icu_text::fromIcu(text);
}

enum class Form { compact, decimal };

// Formatters are immutable and safe to share between threads; one per locale and form, kept
// until the process ends.
const icu::number::LocalizedNumberFormatter& formatterFor(const QString& locale, Form form) {
  static QMutex mutex;
  // Entries are never removed and the map holds pointers, so a returned reference stays valid
  // after the lock is released and when the hash grows.
  static auto* cache = new QHash<QString, std::shared_ptr<const icu::number::LocalizedNumberFormatter>>();
  const QString key = locale + (form == Form::compact ? QStringLiteral("|c") : QStringLiteral("|d"));
  QMutexLocker lock(&mutex);
  if (auto it = cache->constFind(key); it != cache->constEnd()) return **it;
  const icu::Locale loc = icu_text::interfaceLocale(locale);
  auto formatter = std::make_shared<const icu::number::LocalizedNumberFormatter>(
      form == Form::compact ? icu::number::NumberFormatter::withLocale(loc)
                                  .notation(icu::number::Notation::compactShort())
                                  .precision(icu::number::Precision::integer().withMinDigits(3))
                                  .roundingMode(UNUM_ROUND_HALFUP)
                            : icu::number::NumberFormatter::withLocale(loc)
                                  .precision(icu::number::Precision::maxFraction(3))
                                  .roundingMode(UNUM_ROUND_HALFUP));
  cache->insert(key, formatter);
  return *formatter;
}

}  // namespace

QString compactNumberLabel(double value, const QString& locale) {
  return format(formatterFor(locale, Form::compact), value);
}

QString amountNumberLabel(double value, const QString& locale) {
  // The unrounded value decides: 999.9996 stays in the decimal form and reads 1,000 in English,
  // not 1K.
  if (std::abs(value) >= 1000) return compactNumberLabel(value, locale);
  return format(formatterFor(locale, Form::decimal), value);
}

}  // namespace number_fmt
