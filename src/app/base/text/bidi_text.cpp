/*
 * Works out the base direction of mixed-direction text, and adds or strips the invisible controls
 * that keep its runs apart. firstStrong passes over whatever isolated wraps, so a line built by
 * joinIsolated takes its direction from text outside the wrapped parts, such as the mark that
 * startingIn puts in front. Nothing is kept between calls.
 */
#include "base/text/bidi_text.h"

#include <algorithm>

namespace {

bool isIsolateStart(char32_t c) { return c == 0x2066 || c == 0x2067 || c == 0x2068; }  // LRI, RLI, FSI
bool isDirectionalControl(char32_t c) {
  return (c >= 0x2066 && c <= 0x2069) || (c >= 0x202A && c <= 0x202E) || c == 0x200E || c == 0x200F;
}

}  // namespace

namespace bidi_text {

std::optional<Qt::LayoutDirection> firstStrong(QStringView text) {
  int isolates = 0;
  // Decoding to code points lets a letter stored as a surrogate pair be classified as one
  // character.
  for (const char32_t c : text.toUcs4()) {
    if (isIsolateStart(c)) {
      ++isolates;
    } else if (c == kPopIsolate) {
      // A pop with nothing open is ignored, so the depth never goes negative; an isolate that is
      // never closed hides the rest of the text.
      if (isolates > 0) --isolates;
    } else if (isolates == 0) {
      switch (QChar::direction(c)) {
        case QChar::DirL:
          return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
          return Qt::RightToLeft;
        default:
          break;
      }
    }
  }
  return std::nullopt;
}

Qt::LayoutDirection paragraphDirection(QStringView text, Qt::LayoutDirection fallback) {
  return firstStrong(text).value_or(fallback == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

QString isolated(const QString& run) {
  if (run.isEmpty()) return run;
  return QChar(kFirstStrongIsolate) + run + QChar(kPopIsolate);
}

QString startingIn(Qt::LayoutDirection direction, const QString& text) {
  return QChar(direction == Qt::RightToLeft ? u'\u200F' : u'\u200E') + text;
}

QString joinIsolated(const QStringList& parts, const QString& separator) {
  QStringList shown;
  for (const QString& part : parts)
    if (!part.isEmpty()) shown << isolated(part);
  return shown.join(separator);
}

// Keeps a stack of closers: after RLE then FSI it holds PDF, PDI, and the result is PDI, PDF. Each
// control is a single UTF-16 unit, so no decoding is needed.
QString closingControls(QStringView text) {
  QString open;  // the closer of each open isolate or embedding, outermost first
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (isIsolateStart(u)) {
      open.append(QChar(kPopIsolate));
    } else if (u == kPopIsolate) {
      // Closes the innermost isolate and the embeddings opened inside it; none when none is open.
      const qsizetype at = open.lastIndexOf(QChar(kPopIsolate));
      if (at >= 0) open.truncate(at);
    } else if (u == 0x202A || u == 0x202B || u == 0x202D || u == 0x202E) {  // LRE, RLE, LRO, RLO
      open.append(QChar(kPopFormatting));
    } else if (u == kPopFormatting) {
      // Closes the innermost embedding unless an isolate was opened after it.
      if (!open.isEmpty() && open.back() == QChar(kPopFormatting)) open.chop(1);
    }
  }
  std::reverse(open.begin(), open.end());
  return open;
}

// Drops the left-to-right and right-to-left marks as well, so it also takes off what startingIn
// adds.
QString withoutControls(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text)
    if (!isDirectionalControl(c.unicode())) out.append(c);
  return out;
}

}  // namespace bidi_text
