// Icons of the rounded Material Symbols font, drawn by name ("mail", "lock", "language", …): the
// font's ligatures turn a name into its glyph.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace material_symbols {

// The font's family once it is registered (empty when the bundled file could not be loaded).
QString family();

// The icon font at `pixelSize` logical pixels.
QFont font(double pixelSize);

// Draws the named glyph centred in `rect` in `color`.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// The named glyph as a square pixmap of `size` logical pixels at the device pixel ratio.
QPixmap pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// An icon with the glyph in `color` for the normal state and `disabledColor` for the disabled one.
QIcon icon(const QString& name, const QColor& color, const QColor& disabledColor, int size = 20);

}  // namespace material_symbols
