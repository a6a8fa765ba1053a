/*
 * Splits the raw bytes of an INI file into entries that point back into those bytes. The function
 * entries pulls logical lines from nextLine, which carries the position between calls, and keeps
 * the current section while it cuts each line at its "=". valueBytes searches that list and copies
 * out the undecoded value, while escapedKey does the reverse of unescapedKey, which decodes keys
 * and section names.
 */
#include "base/prefs/ini_entries.h"

#include <optional>

namespace ini_entries {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// QSettings' reading of a key: the bytes as UTF-8, then %XX (two hex digits) and %UXXXX (four) as
// characters and '\' as '/'; a '%' that does not begin such a number stands for itself.
QString unescapedKey(QByteArrayView raw) {
  const QString decoded = QString::fromUtf8(raw);
  const qsizetype size = decoded.size();
  QString key;
  qsizetype i = 0;
  while (i < size) {
    const QChar c = decoded.at(i);
    if (c == QLatin1Char('\\')) {
      key += QLatin1Char('/');
      ++i;
      continue;
    }
    // A "%" at the very end stands for itself; this test also makes the look at i + 1 below valid.
    if (c != QLatin1Char('%') || i == size - 1) {
      key += c;
      ++i;
      continue;
    }
    qsizetype digits = 2;
    qsizetype first = i + 1;
    if (decoded.at(i + 1) == QLatin1Char('U')) {
      ++first;
      digits = 4;
    }
    bool ok = false;
    // Too few characters left leave ok false, so the "%" is kept and what follows is read as plain
    // text. In "a%2Fb" first is 2, the code is 0x2F and reading goes on at 4, giving "a/b".
    const ushort code = first + digits > size ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
    if (!ok) {
      key += QLatin1Char('%');
      ++i;
      continue;
    }
    key += QChar(code);
    i = first + digits;
  }
  return key;
}

struct Line {
  qsizetype start = 0;
  qsizetype end = 0;  // one past the last byte
  qsizetype equals = -1;
};

// The next line from `pos` as QSettings reads it; `pos` moves past it.
std::optional<Line> nextLine(const QByteArray& data, qsizetype& pos) {
  const qsizetype size = data.size();
  while (pos < size) {
    Line line;
    line.start = pos;
    while (line.start < size && isSpace(data[line.start])) ++line.start;
    bool inQuotes = false;
    qsizetype i = line.start;
    bool comment = false;
    while (i < size) {
      const char c = data[i++];
      if (c == '=') {
        // Only the first "=" splits the line: "a=b=c" has the key "a" and the value "b=c".
        if (!inQuotes && line.equals < 0) line.equals = i - 1;
      } else if (c == '\n' || c == '\r') {
        if (i == line.start + 1) {
          ++line.start;
        } else if (!inQuotes) {
          --i;
          break;
        }
      } else if (c == '\\') {
        if (i < size) {
          // The escaped byte is consumed unseen, so an escaped quote does not toggle inQuotes and
          // an escaped line end does not end the entry; a two-byte line end counts as one.
          const char escaped = data[i++];
          if (i < size) {
            const char after = data[i];
            if ((escaped == '\n' && after == '\r') || (escaped == '\r' && after == '\n')) ++i;
          }
        }
      } else if (c == '"') {
        inQuotes = !inQuotes;
      } else if (c == ';') {
        if (i == line.start + 1) {
          // A comment line: skipped with the white space after it.
          while (i < size && data[i] != '\n' && data[i] != '\r') ++i;
          while (i < size && isSpace(data[i])) ++i;
          line.start = i;
          comment = true;
          break;
        }
        if (!inQuotes) {
          // Steps back so that the next call starts at the ";" and skips the rest as a comment
          // line: "a=1;x" ends at 3.
          --i;
          break;
        }
      }
    }
    pos = i;
    if (comment) continue;
    line.end = i;
    // Trailing white space leaves an empty line here, and the loop then ends with no entry.
    if (line.end > line.start) return line;
  }
  return std::nullopt;
}

}  // namespace

QList<Entry> entries(const QByteArray& file) {
  QList<Entry> out;
  QString section = QStringLiteral("General");
  qsizetype pos = 0;
  while (const std::optional<Line> line = nextLine(file, pos)) {
    if (file[line->start] == '[') {
      const qsizetype close = file.indexOf(']', line->start);
      // Without a "]" inside this line, the name runs to the line's end.
      const qsizetype last = (close < 0 || close >= line->end) ? line->end : close;
      section = unescapedKey(QByteArrayView(file).sliced(line->start + 1, last - line->start - 1).trimmed());
      if (section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) section = QStringLiteral("General");
      continue;
    }
    if (line->equals < 0) continue;
    qsizetype keyEnd = line->equals;
    while (keyEnd > line->start && (file[keyEnd - 1] == ' ' || file[keyEnd - 1] == '\t')) --keyEnd;
    Entry entry;
    entry.section = section;
    entry.key = unescapedKey(QByteArrayView(file).sliced(line->start, keyEnd - line->start));
    // Offsets count from the start of the file: " a = 1" gives begin 1, valueBegin 4 and end 6, so
    // the value keeps its leading space.
    entry.begin = line->start;
    entry.valueBegin = line->equals + 1;
    entry.end = line->end;
    out.append(entry);
  }
  return out;
}

std::optional<QByteArray> valueBytes(const QByteArray& file, const QString& key) {
  // Later matches overwrite earlier ones, which makes the last entry win.
  std::optional<QByteArray> found;
  for (const Entry& entry : entries(file))
    if (entry.section == QLatin1String("General") && entry.key == key)
      found = file.mid(entry.valueBegin, entry.end - entry.valueBegin);
  return found;
}

QByteArray escapedKey(const QString& key) {
  static const char hex[] = "0123456789ABCDEF";
  QByteArray out;
  for (const QChar qc : key) {
    const char16_t c = qc.unicode();
    if (c == '/') {
      out += '\\';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.') {
      out += char(c);
    } else if (c <= 0xFF) {
      // "%" itself lands here as "%25", so it cannot be mistaken for an escape when read back.
      out += '%';
      out += hex[c / 16];
      out += hex[c % 16];
    } else {
      // Works per UTF-16 unit: U+20AC becomes "%U20AC", and a surrogate pair becomes two such
      // escapes.
      out += "%U";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
    }
  }
  return out;
}

}  // namespace ini_entries
