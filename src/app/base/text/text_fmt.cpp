/*
 * Splits, shortens, chunks and inspects text for display and export. The functions keep no state
 * besides two patterns compiled on first use. The name helpers start from whitespaceWords(), and
 * the shortening functions rely on clip() to keep surrogate pairs whole; clipMiddle() applies the
 * same test to its tail.
 */
#include "base/text/text_fmt.h"

#include <QRegularExpression>

#include "base/text/ecma_text.h"

namespace text_fmt {
namespace {

constexpr qsizetype kChunkUnits = 1800;
constexpr qsizetype kClipMiddleLimit = 3200;
// Two kept ends and the 25-unit marker make 2 × 1587 + 25 = 3199 units, so a clipped text stays
// within kClipMiddleLimit.
constexpr qsizetype kClipMiddleKeep = 1587;

// A letter-case-insensitive pattern for an ASCII word that, like ECMAScript's non-unicode "i"
// flag, matches only the ASCII upper- and lower-case letters (PCRE2's caseless mode would also
// take "ſ" for "s").
QString asciiCaseless(QLatin1StringView word) {
  QString out;
  for (QChar c : QString(word)) {
    // Only letters become a class, so "h[1-6]" turns into "[hH][1-6]" and its digit range
    // survives.
    if (c.isLetter()) {
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    } else {
      out += c;
    }
  }
  return out;
}

QRegularExpression htmlOpeningTag() {
  static const char* const kTags[] = {"p",  "br", "div", "span",   "h[1-6]", "ul", "ol", "li",
                                      "strong", "b", "em", "i", "u", "a"};
  QStringList alternatives;
  for (const char* tag : kTags) alternatives << asciiCaseless(QLatin1StringView(tag));
  // The closing word boundary keeps "<b" from matching in "<body>"; "</p>" does not match because
  // a tag name must follow "<" directly.
  return QRegularExpression(QStringLiteral("<(?:") + alternatives.join(QLatin1Char('|')) + QLatin1Char(')') +
                            ecma::kWordBoundary);
}

}  // namespace

QStringList whitespaceWords(const std::optional<QString>& text) { return ecma::splitWhitespace(text.value_or(QString())); }

NameParts splitFullName(const QString& text) {
  const QStringList words = whitespaceWords(text);
  if (words.isEmpty()) return {};
  return {words.first(), words.mid(1).join(QLatin1Char(' '))};
}

QString initials(const QString& text) {
  const QStringList words = whitespaceWords(text);
  if (words.isEmpty()) return QStringLiteral("?");
  QString out;
  for (const QString& word : words.mid(0, 2)) out += word.at(0);
  return out.toUpper();
}

QString clip(const QString& text, qsizetype n) {
  if (n >= text.size()) return text;
  if (n <= 0) return QString();
  // A low surrogate at n means the cut would fall inside a pair, so it moves one unit back. The
  // two checks above keep the index n within the text.
  return text.left(text.at(n).isLowSurrogate() ? n - 1 : n);
}

QString ellipsize(const QString& text, qsizetype n) {
  if (text.size() > n) return clip(text, n) + QChar(0x2026);
  return text;
}

QString ellipsizeToLength(const QString& text, qsizetype n) {
  if (n < 1) return QString();
  if (text.size() <= n) return text;
  if (n == 1) return QString(QChar(0x2026));
  return ellipsize(text, n - 1);
}

QString clipMiddle(const QString& text) {
  if (text.size() <= kClipMiddleLimit) return text;
  qsizetype tailStart = text.size() - kClipMiddleKeep;
  // The tail moves forward instead, dropping the half pair, so the result can only get shorter.
  if (text.at(tailStart).isLowSurrogate()) ++tailStart;
  return clip(text, kClipMiddleKeep) + QStringLiteral("\n[\u2026 avsnitt utel\u00E4mnat \u2026]\n") + text.mid(tailStart);
}

QStringList chunkText(const QString& text) {
  QStringList chunks;
  if (text.isEmpty()) return chunks;
  QString current;
  auto close = [&] {
    const QString trimmed = ecma::trimmed(current);
    if (!trimmed.isEmpty()) chunks.append(trimmed);
    current.clear();
  };
  qsizetype i = 0;
  while (i < text.size()) {
    const bool space = ecma::isWhitespace(text.at(i));
    const qsizetype start = i;
    while (i < text.size() && ecma::isWhitespace(text.at(i)) == space) ++i;
    const QStringView run = QStringView(text).mid(start, i - start);
    // Closing before the append keeps joined runs within 1800 units. The test for an empty current
    // lets a longer word in whole; the next run then closes it.
    if (!current.isEmpty() && current.size() + run.size() > kChunkUnits) close();
    current += run;
  }
  close();
  // Reached without chunks only when the text is all white space, which is then sliced as it is:
  // 4000 spaces give 1800, 1800 and 400 units.
  if (chunks.isEmpty()) {
    for (qsizetype pos = 0; pos < text.size(); pos += kChunkUnits) chunks.append(text.mid(pos, kChunkUnits));
  }
  return chunks;
}

QString stripHtmlTags(const QString& text) {
  static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
  return QString(text).remove(tag);
}

bool looksLikeHtml(const QString& text) {
  static const QRegularExpression tag = htmlOpeningTag();
  return tag.match(ecma::trimmedStart(text)).hasMatch();
}

QString normalizeHtmlInline(const QString& text) { return QString(text).remove(QLatin1Char('\n')); }

PendingTailTextParts splitPendingTailText(const QString& text) { return {text, QString()}; }

}  // namespace text_fmt
