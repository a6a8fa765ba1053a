// Conversions between Qt and ICU texts and locales.
#pragma once

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <QString>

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

}  // namespace icu_text
