// Icons of the rounded Material Symbols font, drawn by name ("mail", "lock", "language", …), where
// the font's ligatures turn a name into its glyph, or by code point (`SymbolIcon`), outlined or
// filled.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// A glyph of the icon font by its code point. A glyph marked mirrored ("exit", "reply", …) points
// the other way in a right-to-left layout; so do the back, forward, previous and next arrows and
// chevrons, marked or not.
struct SymbolIcon {
  char32_t codePoint = 0;
  bool mirrored = false;

  constexpr bool isNull() const { return codePoint == 0; }
  bool operator==(const SymbolIcon&) const = default;
};

namespace material_symbols {

// The font's family once it is registered (empty when the bundled file could not be loaded).
QString family();

// The icon font at `pixelSize` logical pixels.
QFont font(double pixelSize);

// Draws the named glyph centred in `rect` in `color`; a back, forward, previous or next arrow or
// chevron points the other way when the painter's layout direction is right-to-left.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// Draws `icon` centred in `rect` at the size of the rect's shorter side, filled or outlined, and
// mirrored when the glyph is marked so and `direction` is right-to-left. A null icon draws nothing.
void paint(QPainter& painter, const QRectF& rect, SymbolIcon icon, const QColor& color,
           Qt::LayoutDirection direction, bool filled = false);

// Whether the glyph of `icon` exists in the font (the outlined and the filled files hold the same
// glyphs).
bool hasGlyph(SymbolIcon icon);

// Whether the font turns `name` into one glyph. The bundled font holds the symbols whose name
// appears as a string literal in the sources (or whose code point appears as a hexadecimal
// literal): a name put together at run time must also appear whole somewhere.
bool hasGlyph(const QString& name);

// The named glyph as a square pixmap of `size` logical pixels at the device pixel ratio.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// An icon with the glyph in `color` for the normal state and `disabledColor` for the disabled one.
QIcon icon(const QString& name, const QColor& color, const QColor& disabledColor, int size = 20);

}  // namespace material_symbols
