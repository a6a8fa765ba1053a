/*
 * Changes letter case through ICU and finds text without regard to case, reporting the place in
 * the original. The constructor folds the text character by character and notes for each folded
 * unit where its character began; find folds the needle, searches the folded text and maps the hit
 * back through those notes.
 */
#include "odontogram/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace unicode_case {

namespace {

icu::UnicodeString toIcu(QStringView text) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

QString folded(QStringView text) {
  icu::UnicodeString s = toIcu(text);
  s.foldCase(U_FOLD_CASE_DEFAULT);
  return fromIcu(s);
}

}  // namespace

QString toLower(QStringView text) {
  icu::UnicodeString s = toIcu(text);
  // The root locale keeps the result independent of the user's language, such as Turkish with its
  // dotless i.
  s.toLower(icu::Locale::getRoot());
  return fromIcu(s);
}

QString toUpper(QStringView text) {
  icu::UnicodeString s = toIcu(text);
  s.toUpper(icu::Locale::getRoot());
  return fromIcu(s);
}

CaseFoldedText::CaseFoldedText(QStringView text) : _originalSize(text.size()) {
  _folded.reserve(text.size());
  _origin.reserve(text.size());
  const auto* units = reinterpret_cast<const UChar*>(text.utf16());
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype start = i;
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    i += length;
    // Case folding is context-free, so each character folds on its own (to at most three).
    UChar buffer[8];
    UErrorCode error = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(buffer, 8, units + start, int32_t(length), U_FOLD_CASE_DEFAULT, &error);
    // A character that cannot be folded is kept as it is, with an origin for each unit, so both
    // lists stay equally long.
    if (U_FAILURE(error) || n <= 0) {
      _folded.append(QStringView(text).mid(start, length));
      for (qsizetype k = 0; k < length; ++k) _origin.append(start);
      continue;
    }
    _folded.append(QStringView(reinterpret_cast<const char16_t*>(buffer), n));
    // Straße folds to strasse with the origins 0, 1, 2, 3, 4, 4, 5.
    for (int32_t k = 0; k < n; ++k) _origin.append(start);
  }
}

std::optional<TextRange> CaseFoldedText::find(QStringView needle) const {
  const QString wanted = folded(needle);
  if (wanted.isEmpty()) return std::nullopt;
  const qsizetype size = _folded.size();
  for (qsizetype at = _folded.indexOf(wanted); at >= 0; at = _folded.indexOf(wanted, at + 1)) {
    const qsizetype end = at + wanted.size();
    // Only matches that begin and end on whole characters of the original map back to it.
    if (at > 0 && _origin[at - 1] == _origin[at]) continue;
    // In Straße, "stras" would stop inside the ß and is refused, while "strass" maps back to the
    // first five characters.
    if (end < size && _origin[end - 1] == _origin[end]) continue;
    const qsizetype originalEnd = end < size ? _origin[end] : _originalSize;
    return TextRange{_origin[at], originalEnd - _origin[at]};
  }
  return std::nullopt;
}

}  // namespace unicode_case
