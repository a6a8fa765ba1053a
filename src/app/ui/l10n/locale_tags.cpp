/*
 * Builds language tags from plain codes or from the device's locale, which is read afresh on each
 * call, so a changed locale shows in the next tag.
 */
#include "ui/l10n/locale_tags.h"

#include "ui/l10n/device_locale.h"
#include "ui/l10n/language_codes.h"

namespace locale_tags {

QString deviceLanguageTag() { return twoLetterTag(l10n::languageCodeOf(l10n::deviceLocale())); }

QString twoLetterTag(const QString& tag) {
  const QString trimmed = tag.trimmed();
  if (trimmed.isEmpty()) return trimmed;
  // Without a separator the whole text counts as the language part.
  qsizetype end = trimmed.size();
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == u'-' || trimmed[i] == u'_') {
      end = i;
      break;
    }
  }
  // "sv-SE" ends at 2 and gives "sv"; "fil" ends at 3 and is cut to "fi".
  return trimmed.left(qMin<qsizetype>(end, 2));
}

QString deviceLanguageCountryTag() { return languageCountryTag(l10n::deviceLocale()); }

QString languageCountryTag(const QString& languageCode, const QString& countryCode) {
  const QString language = l10n::canonicalLanguageCode(languageCode);
  const QString country = countryCode.trimmed();
  if (country.isEmpty()) return language;
  // "iw" with " IL " gives "he-IL".
  return language + u'-' + l10n::canonicalCountryCode(country);
}

// The codes arrive canonical already, and canonicalising them again changes nothing.
QString languageCountryTag(const QLocale& locale) {
  return languageCountryTag(l10n::languageCodeOf(locale), l10n::countryCodeOf(locale));
}

}  // namespace locale_tags
