#include "ui/theme/material_symbols.h"
#include "base/files/resource_bytes.h"
#include "ui/ui_log.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

namespace material_symbols {

namespace {

// Glyphs that point along the reading direction (back and forward, previous and next): from right
// to left they point the other way, whether or not the caller marked them mirrored.
bool pointsAlongReading(char32_t codePoint) {
  switch (codePoint) {
    case 0xE5C4:  // arrow_back
    case 0xE5C8:  // arrow_forward
    case 0xE5CB:  // chevron_left
    case 0xE5CC:  // chevron_right
    case 0xE408:  // navigate_before
    case 0xE409:  // navigate_next
    case 0xE314:  // keyboard_arrow_left
    case 0xE315:  // keyboard_arrow_right
    case 0xE5E0:  // arrow_back_ios
    case 0xE5E1:  // arrow_forward_ios
    case 0xE2EA:  // arrow_back_ios_new
      return true;
    default:
      return false;
  }
}

bool pointsAlongReading(const QString& name) {
  static const QSet<QString> names{
      QStringLiteral("arrow_back"),          QStringLiteral("arrow_forward"),
      QStringLiteral("chevron_left"),        QStringLiteral("chevron_right"),
      QStringLiteral("navigate_before"),     QStringLiteral("navigate_next"),
      QStringLiteral("keyboard_arrow_left"), QStringLiteral("keyboard_arrow_right"),
      QStringLiteral("keyboard_double_arrow_left"), QStringLiteral("keyboard_double_arrow_right"),
      QStringLiteral("arrow_back_ios"),      QStringLiteral("arrow_forward_ios"),
      QStringLiteral("arrow_back_ios_new"),
  };
  return names.contains(name);
}

// Flips what the painter draws next about the vertical centre line of `rect`.
void mirrorAbout(QPainter& painter, const QRectF& rect) {
  painter.translate(rect.center().x(), 0);
  painter.scale(-1, 1);
  painter.translate(-rect.center().x(), 0);
}

// Glyphs by code point come from the font files directly, not from the font database: the filled
// instance has the same family name as the outlined font, and the database would mix them up.
const QRawFont& rawFont(bool filled, int pixelSize) {
  static QHash<qint64, QRawFont> sized;
  static QRawFont base[2];
  static bool tried[2] = {false, false};
  const int which = filled ? 1 : 0;
  if (!tried[which]) {
    tried[which] = true;
    const QString path = filled ? QStringLiteral(":/theme/icons/material-symbols-rounded-filled.ttf")
                                : QStringLiteral(":/theme/icons/material-symbols-rounded.ttf");
    const QByteArray bytes = resourceBytes(path);
    if (!bytes.isEmpty()) base[which] = QRawFont(bytes, 24, QFont::PreferNoHinting);
    if (!base[which].isValid()) qCWarning(lcUi).noquote() << "Icon font could not be read:" << path;
  }
  const qint64 key = (qint64(pixelSize) << 1) | which;
  auto it = sized.find(key);
  if (it == sized.end()) {
    QRawFont font = base[which];
    if (font.isValid()) font.setPixelSize(pixelSize);
    it = sized.insert(key, font);
  }
  return *it;
}

quint32 glyphIndex(const QRawFont& font, char32_t codePoint) {
  if (!font.isValid()) return 0;
  const QString text = QString::fromUcs4(&codePoint, 1);
  const QList<quint32> indexes = font.glyphIndexesForString(text);
  return indexes.size() == 1 ? indexes.first() : 0;
}

}  // namespace

QString family() {
  static QString registered;
  static bool tried = false;
  if (tried || !qGuiApp) return registered;
  tried = true;
  const int id =
      QFontDatabase::addApplicationFontFromData(resourceBytes(QStringLiteral(":/theme/icons/material-symbols-rounded.ttf")));
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    qCWarning(lcUi).noquote() << "Icon font registration failed: material-symbols-rounded.ttf";
    return registered;
  }
  registered = families.first();
  return registered;
}

QFont font(double pixelSize) {
  QFont f(family());
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setStyleStrategy(QFont::NoFontMerging);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

bool hasGlyph(const QString& name) {
  static QHash<QString, bool> known;
  if (auto it = known.constFind(name); it != known.constEnd()) return *it;
  // The name's letters make one glyph where the font's ligatures know the name.
  QTextLayout layout(name, font(24));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  qsizetype glyphs = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) glyphs += run.glyphIndexes().size();
  const bool found = !name.isEmpty() && glyphs == 1;
  known.insert(name, found);
  return found;
}

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  // The bundled font holds only the symbols the sources name as literals (see the build of the icon
  // font); a name made up at run time from parts is not among them.
  if (!hasGlyph(name)) {
    static QSet<QString> reported;
    if (!reported.contains(name)) {
      reported.insert(name);
      qCWarning(lcUi).noquote() << "Icon not in the bundled icon font:" << name;
    }
  }
  painter.save();
  painter.setFont(font(qMin(rect.width(), rect.height())));
  painter.setPen(color);
  // A glyph that points along the reading direction points the other way from right to left (the
  // painter of a widget starts with the widget's direction).
  if (painter.layoutDirection() == Qt::RightToLeft && pointsAlongReading(name)) mirrorAbout(painter, rect);
  // The names are ligatures: the text itself is always laid out from left to right.
  painter.setLayoutDirection(Qt::LeftToRight);
  painter.drawText(rect, Qt::AlignCenter, name);
  painter.restore();
}

void paint(QPainter& painter, const QRectF& rect, SymbolIcon icon, const QColor& color,
           Qt::LayoutDirection direction, bool filled) {
  if (icon.isNull()) return;
  const int size = qMax(1, qRound(qMin(rect.width(), rect.height())));
  const QRawFont& font = rawFont(filled, size);
  const quint32 glyph = glyphIndex(font, icon.codePoint);
  if (glyph == 0) return;
  // Every glyph is drawn in the em square above its baseline, one em wide.
  const QPointF origin(rect.center().x() - size / 2.0, rect.center().y() + size / 2.0);
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes({glyph});
  run.setPositions({QPointF(0, 0)});
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(color);
  if ((icon.mirrored || pointsAlongReading(icon.codePoint)) && direction == Qt::RightToLeft) mirrorAbout(painter, rect);
  painter.drawGlyphRun(origin, run);
  painter.restore();
}

bool hasGlyph(SymbolIcon icon) {
  return !icon.isNull() && glyphIndex(rawFont(false, 24), icon.codePoint) != 0;
}

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
  QPixmap pm(QSize(size, size) * devicePixelRatio);
  pm.setDevicePixelRatio(devicePixelRatio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::TextAntialiasing);
  paint(p, QRectF(0, 0, size, size), name, color);
  return pm;
}

QIcon icon(const QString& name, const QColor& color, const QColor& disabledColor, int size) {
  QIcon icon;
  for (qreal dpr : {1.0, 2.0}) {
    icon.addPixmap(pixmap(name, color, size, dpr), QIcon::Normal);
    icon.addPixmap(pixmap(name, disabledColor, size, dpr), QIcon::Disabled);
  }
  return icon;
}

}  // namespace material_symbols
