#include "jobs/text_chunker.h"

namespace text_chunker {

namespace {

constexpr qsizetype kMergeGroupLength = 5000;
constexpr qsizetype kMergeSeparatorLength = 2;
constexpr qsizetype kTurnGroupLength = 2500;
constexpr qsizetype kTurnSeparatorLength = 1;

// The white space of a sentence break: what a JavaScript-style "\s" matches (QChar::isSpace
// misses the byte-order mark and counts the information separators U+001C..U+001F).
bool isBreakSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == u' ') return true;
  if (u < 0x80) return false;
  return u == 0x00A0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
         u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

bool isSentenceEnd(QChar c) { return c == u'.' || c == u'!' || c == u'?'; }

// The text split at every run of white space that follows a sentence end; the white space goes.
QList<QStringView> sentences(const QString& text) {
  QList<QStringView> pieces;
  const QStringView all(text);
  qsizetype start = 0;
  qsizetype i = 1;
  while (i < all.size()) {
    if (isBreakSpace(all[i]) && isSentenceEnd(all[i - 1])) {
      qsizetype end = i;
      while (i < all.size() && isBreakSpace(all[i])) ++i;
      pieces << all.mid(start, end - start);
      start = i;
      // The next piece starts after the white space; a sentence end right there is looked at
      // from the following character on.
      ++i;
      continue;
    }
    ++i;
  }
  pieces << all.mid(start);
  return pieces;
}

bool isBlank(const QString& text) {
  for (QChar c : text)
    if (!c.isSpace()) return false;
  return true;
}

QList<QStringList> groupByLength(const QStringList& items, qsizetype limit, qsizetype separator) {
  QList<QStringList> groups;
  QStringList current;
  qsizetype currentLength = 0;
  for (const QString& item : items) {
    if (current.isEmpty()) {
      current << item;
      currentLength = item.size();
    } else if (currentLength + separator + item.size() <= limit) {
      current << item;
      currentLength += separator + item.size();
    } else {
      groups << current;
      current = QStringList{item};
      currentLength = item.size();
    }
  }
  if (!current.isEmpty()) groups << current;
  return groups;
}

}  // namespace

QStringList chunkBySentence(const QString& text, qsizetype maxLength) {
  QStringList chunks;
  QString buffer;
  auto emitBuffer = [&] {
    if (!isBlank(buffer)) chunks << buffer.trimmed();
    buffer.clear();
  };
  for (QStringView piece : sentences(text)) {
    if (piece.size() > maxLength) {
      emitBuffer();
      qsizetype at = 0;
      while (at < piece.size()) {
        qsizetype n = qMin(maxLength, piece.size() - at);
        // A slice that would end between the halves of a surrogate pair ends one unit earlier.
        if (at + n < piece.size() && n > 1 && piece[at + n - 1].isHighSurrogate() &&
            piece[at + n].isLowSurrogate())
          --n;
        chunks << piece.mid(at, n).toString();
        at += n;
      }
      continue;
    }
    if (!buffer.isEmpty() && buffer.size() + 1 + piece.size() > maxLength) emitBuffer();
    if (!buffer.isEmpty()) buffer += u' ';
    buffer += piece;
  }
  emitBuffer();
  if (chunks.isEmpty()) chunks << text;
  return chunks;
}

QList<QStringList> binByLength(const QStringList& texts) {
  return groupByLength(texts, kMergeGroupLength, kMergeSeparatorLength);
}

QList<QStringList> chunkTurnLines(const QStringList& lines) {
  return groupByLength(lines, kTurnGroupLength, kTurnSeparatorLength);
}

}  // namespace text_chunker
