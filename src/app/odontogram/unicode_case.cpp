#include "odontogram/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace unicode_case {

namespace {

icu::UnicodeString toIcu(QStringView text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

}  // namespace

QString toLower(QStringView text) {
  icu::UnicodeString s = toIcu(text);
  s.toLower(icu::Locale::getRoot());
  return fromIcu(s);
}

QString toUpper(QStringView text) {
  icu::UnicodeString s = toIcu(text);
  s.toUpper(icu::Locale::getRoot());
  return fromIcu(s);
}

}  // namespace unicode_case
