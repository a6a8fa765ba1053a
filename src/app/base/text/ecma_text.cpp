/*
 * Trims and splits text by the ECMAScript idea of white space, with isWhitespace as the one test
 * behind every function here. Its members must stay the same as those of kWhitespaceClass, or
 * patterns and these functions would disagree.
 */
#include "base/text/ecma_text.h"

namespace ecma {

bool isWhitespace(QChar c) {
  const char16_t u = c.unicode();
  if (u <= 0x20) return u == 0x20 || (u >= 0x09 && u <= 0x0D);
  switch (u) {
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return u >= 0x2000 && u <= 0x200A;
  }
}

QString trimmed(const QString& text) { return trimmedEnd(trimmedStart(text)); }

QString trimmedStart(const QString& text) {
  qsizetype start = 0;
  while (start < text.size() && isWhitespace(text[start])) ++start;
  return text.mid(start);
}

QString trimmedEnd(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && isWhitespace(text[end - 1])) --end;
  return text.left(end);
}

QStringList splitWhitespace(const QString& text) {
  QStringList words;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && isWhitespace(text[i])) ++i;
    const qsizetype start = i;
    while (i < n && !isWhitespace(text[i])) ++i;
    // Nothing is left to add when the text ends in white space: " a b " gives "a" and "b".
    if (i > start) words.append(text.mid(start, i - start));
  }
  return words;
}

}  // namespace ecma
