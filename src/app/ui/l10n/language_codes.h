// Language and region codes in canonical form: deprecated codes replaced by their current ones, as
// the IANA language subtag registry lists them. Every comparison of language codes uses these.
#pragma once

#include <QLocale>
#include <QString>

namespace l10n {

// "iw" → "he", "in" → "id", "mo" → "ro", …; any other code unchanged (no case change).
QString canonicalLanguageCode(const QString& code);

// "BU" → "MM", "DD" → "DE", "FX" → "FR", "TP" → "TL", "YD" → "YE", "ZR" → "CD"; any other
// code unchanged.
QString canonicalCountryCode(const QString& code);

// The canonical language code of a locale ("en" for the C locale, which uses English texts).
QString languageCodeOf(const QLocale& locale);

// The locale's country code, or an empty text when it has none.
QString countryCodeOf(const QLocale& locale);

}  // namespace l10n
