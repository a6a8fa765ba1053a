// Conversions between Qt and ICU texts and locales.
#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QString>
#include <cstring>

namespace icu_text {

inline icu::UnicodeString toIcu(const QString& text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

// A locale from a name such as "sv", "en_US" or "en-US".
inline icu::Locale locale(const QString& name) {
  return icu::Locale(QString(name).replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1().constData());
}

// The locale that dates and numbers of the interface language `name` are written in. Arabic is
// written with Latin digits: the interface's counts, clock times and durations use them, and one
// line never mixes two digit systems. The locale's own separators and word order stay.
inline icu::Locale interfaceLocale(const QString& name) {
  icu::Locale loc = locale(name);
  if (std::strcmp(loc.getLanguage(), "ar") == 0) {
    UErrorCode status = U_ZERO_ERROR;
    loc.setKeywordValue("numbers", "latn", status);
  }
  return loc;
}

}  // namespace icu_text
