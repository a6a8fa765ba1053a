// Text helpers of the screens and exports. Lengths and positions count UTF-16 units; white space
// is that of ECMAScript's \s (which includes the no-break spaces).
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct NameParts {
  QString first;
  QString last;
  bool operator==(const NameParts&) const = default;
};

struct PendingTailTextParts {
  QString settled;
  QString pendingTail;
  bool operator==(const PendingTailTextParts&) const = default;
};

namespace text_fmt {

// The text (empty when absent) trimmed and split at every run of white space.
QStringList whitespaceWords(const std::optional<QString>& text);
// The first word and the remaining words joined by single spaces.
NameParts splitFullName(const QString& text);
// The first unit of each of the first two words, upper-cased; "?" without words.
QString initials(const QString& text);
// At most n units, never splitting a surrogate pair.
QString clip(const QString& text, qsizetype n);
// clip(text, n) followed by "…" when the text is longer than n.
QString ellipsize(const QString& text, qsizetype n);
// At most n units in all, the ellipsis included.
QString ellipsizeToLength(const QString& text, qsizetype n);
// Texts over 3200 units keep their first and last 1587 units around an omission marker.
QString clipMiddle(const QString& text);
// Paragraphs of at most 1800 units for justified PDF text, cut at white space only (a longer
// word stands alone).
QStringList chunkText(const QString& text);
// The text without anything that looks like a tag ("<…>").
QString stripHtmlTags(const QString& text);
// True when the text holds an opening tag of common inline or block HTML elements.
bool looksLikeHtml(const QString& text);
// The text without line feeds.
QString normalizeHtmlInline(const QString& text);
// The whole text as settled, with an empty pending tail.
PendingTailTextParts splitPendingTailText(const QString& text);

}  // namespace text_fmt
