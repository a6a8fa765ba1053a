/*
 * Chooses the form of a counted message from ICU's plural rules. choosePluralForm tries the forms
 * for exactly 0, 1 and 2 first, then asks pluralCategory, which takes the language's rules from a
 * cache shared by the whole process.
 */
#include "ui/l10n/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <QHash>
#include <QMutex>
#include <limits>
#include <memory>

namespace l10n {
namespace {

// One rule set per language, built on first use and kept for the process (ICU rule objects are
// safe to share for select()).
const icu::PluralRules& rulesFor(const QString& language) {
  static QMutex mutex;
  static auto* cache = new QHash<QString, std::shared_ptr<const icu::PluralRules>>();
  QMutexLocker lock(&mutex);
  auto it = cache->constFind(language);
  // The reference stays valid after the lock is released, because entries are never removed and
  // the rules live outside the hash's own storage.
  if (it != cache->constEnd()) return **it;
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<const icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(language.toLatin1().constData()), status));
  if (U_FAILURE(status) || !rules) {
    // ICU functions do nothing when handed a status that already reports failure, so it is cleared
    // before the second attempt.
    status = U_ZERO_ERROR;
    rules.reset(icu::PluralRules::createDefaultRules(status));  // "other" for every count
  }
  // Fallback rules are cached too, so a failed language is not tried again.
  cache->insert(language, rules);
  return *rules;
}

PluralForm categoryFromKeyword(const icu::UnicodeString& keyword) {
  if (keyword == u"zero") return PluralForm::Zero;
  if (keyword == u"one") return PluralForm::One;
  if (keyword == u"two") return PluralForm::Two;
  if (keyword == u"few") return PluralForm::Few;
  if (keyword == u"many") return PluralForm::Many;
  return PluralForm::Other;
}

bool defines(quint32 forms, PluralForm form) { return (forms & pluralFormBit(form)) != 0; }

}  // namespace

PluralForm pluralCategory(const QString& language, qint64 count) {
  const icu::PluralRules& rules = rulesFor(language);
  // select() takes an int32_t or a double; a count such as 3000000000 would not survive the
  // narrowing and goes as a double.
  const bool fits = count >= std::numeric_limits<int32_t>::min() && count <= std::numeric_limits<int32_t>::max();
  return categoryFromKeyword(fits ? rules.select(static_cast<int32_t>(count))
                                  : rules.select(static_cast<double>(count)));
}

PluralForm choosePluralForm(const QString& language, qint64 count, quint32 definedForms) {
  static constexpr PluralForm exact[] = {PluralForm::Exact0, PluralForm::Exact1, PluralForm::Exact2};
  static constexpr PluralForm named[] = {PluralForm::Zero, PluralForm::One, PluralForm::Two};
  // The range check also keeps count a valid index into both arrays.
  if (count >= 0 && count <= 2) {
    if (defines(definedForms, exact[count])) return exact[count];
    // In Ukrainian 2 belongs to "few", yet a defined Two form wins here.
    if (defines(definedForms, named[count])) return named[count];
  }
  const PluralForm category = pluralCategory(language, count);
  // Ukrainian 21 is "one" and takes the One form; 5 is "many" and becomes Other when the message
  // defines no Many form.
  return defines(definedForms, category) ? category : PluralForm::Other;
}

}  // namespace l10n
