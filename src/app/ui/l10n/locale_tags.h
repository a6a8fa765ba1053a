// Language tags of the device locale for the cloud services (upload metadata, summaries).
#pragma once

#include <QLocale>
#include <QString>

namespace locale_tags {

// twoLetterTag of the device locale's canonical language code.
QString deviceLanguageTag();

// The text trimmed; empty stays empty; otherwise the part before the first "-" or "_", cut to its
// first two characters ("zh_Hant_TW" → "zh", "fil" → "fi"). No case change.
QString twoLetterTag(const QString& tag);

// languageCountryTag of the device locale.
QString deviceLanguageCountryTag();

// "<language>-<country>" when the country code is not blank, else "<language>"; both codes in
// canonical form ("en" with "ZR" → "en-CD"), the country trimmed.
QString languageCountryTag(const QString& languageCode, const QString& countryCode);
QString languageCountryTag(const QLocale& locale);

}  // namespace locale_tags
