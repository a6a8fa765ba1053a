// The name a TrueType font gives the glyph of a code point: the code point through the font's
// character map (a Unicode subtable of format 12 or 4) to its glyph, and the glyph to its name in the
// "post" table (format 2). Enough to check that an icon's code point draws the symbol it is meant to.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

class FontGlyphNames {
 public:
  // None when the file cannot be read or lacks a table it needs.
  static std::optional<FontGlyphNames> load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    FontGlyphNames font;
    font._bytes = file.readAll();
    if (!font.parse()) return std::nullopt;
    return font;
  }

  // Whether the font holds a glyph of that name (an icon is drawn by its name's ligature).
  bool hasGlyph(const QString& name) const { return !name.isEmpty() && _names.contains(name); }

  // Empty when the font maps no glyph to the code point or the glyph has no name of its own.
  QString nameOf(char32_t codePoint) const {
    const std::optional<quint32> glyph = glyphOf(codePoint);
    if (!glyph || *glyph >= static_cast<quint32>(_names.size())) return {};
    return _names.at(static_cast<qsizetype>(*glyph));
  }

 private:
  quint32 u16(qsizetype at) const {
    if (at < 0 || at + 2 > _bytes.size()) return 0;
    return (quint32(quint8(_bytes[at])) << 8) | quint8(_bytes[at + 1]);
  }
  quint32 u32(qsizetype at) const { return (u16(at) << 16) | u16(at + 2); }

  std::optional<qsizetype> table(const char* tag) const {
    const quint32 count = u16(4);
    for (quint32 i = 0; i < count; ++i) {
      const qsizetype record = 12 + 16 * qsizetype(i);
      if (_bytes.mid(record, 4) == QByteArray(tag)) return qsizetype(u32(record + 8));
    }
    return std::nullopt;
  }

  bool parse() {
    const std::optional<qsizetype> cmap = table("cmap");
    const std::optional<qsizetype> post = table("post");
    if (!cmap || !post) return false;
    for (quint32 i = 0, count = u16(*cmap + 2); i < count; ++i) {
      const qsizetype record = *cmap + 4 + 8 * qsizetype(i);
      const quint32 platform = u16(record);
      const quint32 encoding = u16(record + 2);
      const qsizetype at = *cmap + qsizetype(u32(record + 4));
      const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
      if (!unicode) continue;
      if (u16(at) == 12) _format12 = at;
      if (u16(at) == 4) _format4 = at;
    }
    if (!_format12 && !_format4) return false;
    if (u32(*post) != 0x00020000) return false;
    const quint32 glyphs = u16(*post + 32);
    QStringList extra;
    qsizetype at = *post + 34 + 2 * qsizetype(glyphs);
    while (at < _bytes.size()) {
      const int length = quint8(_bytes[at]);
      extra.append(QString::fromLatin1(_bytes.mid(at + 1, length)));
      at += 1 + length;
    }
    for (quint32 g = 0; g < glyphs; ++g) {
      const quint32 index = u16(*post + 34 + 2 * qsizetype(g));
      // Indices below 258 name the standard Macintosh glyphs (".notdef", "space", …): no icon's.
      _names.append(index >= 258 && index - 258 < quint32(extra.size()) ? extra.at(index - 258) : QString());
    }
    return true;
  }

  std::optional<quint32> glyphOf(char32_t codePoint) const {
    if (_format12) {
      const qsizetype at = *_format12;
      for (quint32 i = 0, groups = u32(at + 12); i < groups; ++i) {
        const qsizetype group = at + 16 + 12 * qsizetype(i);
        if (codePoint >= u32(group) && codePoint <= u32(group + 4)) return u32(group + 8) + (codePoint - u32(group));
      }
      return std::nullopt;
    }
    const qsizetype at = *_format4;
    const quint32 segments = u16(at + 6) / 2;
    const qsizetype ends = at + 14;
    const qsizetype starts = ends + 2 * qsizetype(segments) + 2;
    const qsizetype deltas = starts + 2 * qsizetype(segments);
    const qsizetype offsets = deltas + 2 * qsizetype(segments);
    for (quint32 i = 0; i < segments; ++i) {
      const quint32 end = u16(ends + 2 * i);
      const quint32 start = u16(starts + 2 * i);
      if (codePoint < start || codePoint > end) continue;
      const quint32 delta = u16(deltas + 2 * i);
      const qsizetype rangeAt = offsets + 2 * qsizetype(i);
      const quint32 range = u16(rangeAt);
      if (range == 0) return (codePoint + delta) & 0xFFFF;
      const quint32 glyph = u16(rangeAt + qsizetype(range) + 2 * qsizetype(codePoint - start));
      if (glyph == 0) return std::nullopt;
      return (glyph + delta) & 0xFFFF;
    }
    return std::nullopt;
  }

  QByteArray _bytes;
  std::optional<qsizetype> _format12;
  std::optional<qsizetype> _format4;
  QStringList _names;
};
