// Drawing helpers shared by the kit's views: their typeface, soft shadows and the Gaussian blur.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextOption>

class QPainter;
class QWidget;

namespace kv_paint {

// The interface typeface (with the bundled fallbacks for other scripts) at `size` logical pixels.
QFont font(const QWidget* context, double size, int weight, double letterSpacing = 0);

// How a line of `text` is laid out and drawn in a view of `uiDirection`: its characters ordered in
// the direction the text takes itself (its first strong character's, else `uiDirection`: a
// Swedish answer reads left to right in the Arabic interface, "42" follows the interface), the line
// placed by `alignment` as the interface reads (Qt::AlignLeft is the interface's leading edge). No
// wrapping. Draw with QPainter::drawText(box, text, option).
QTextOption lineOption(const QString& text, Qt::LayoutDirection uiDirection,
                       Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// The width of `text` on one line laid out with `option` (its direction included).
double lineWidth(const QString& text, const QFont& font, const QTextOption& option);

// `text` fitted to `width` on one line laid out with `option`: whole when it fits, else cut after
// its last whole character (in reading order) that leaves room for an ellipsis. The ellipsis
// stands at the end of the line in the option's paragraph direction (at the left of a
// right-to-left line), also when the cut falls inside a run of the other direction or inside an
// isolated part, so that a mixed-direction text loses its end and keeps its start. Empty when not
// even the ellipsis fits.
QString elidedLine(const QString& text, const QFont& font, double width, const QTextOption& option);

// The same for a line drawn with lineOption(text, uiDirection).
QString elidedLine(const QString& text, const QFont& font, double width, Qt::LayoutDirection uiDirection);

// Whether focus that came for `reason` was moved there with the keyboard (and so deserves a
// visible mark; a click or a window coming to the front does not).
inline bool isKeyboardFocus(Qt::FocusReason reason) {
  return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// The Gaussian deviation of a shadow described by its blur radius.
double shadowSigma(double blurRadius);

// A soft shadow of the rounded rectangle `box`, moved by `offset`: the box filled with `color`
// and blurred. The box itself is painted over it afterwards.
void paintShadow(QPainter& painter, const QRectF& box, double radius, const QColor& color, QPointF offset,
                 double blurRadius);

// The rounded rectangle filling `rect`, with a border of `borderWidth` drawn inside its edge (none
// when the width is zero or the colour is transparent).
void paintBox(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border,
              double borderWidth = 1);

// `image` blurred with a Gaussian of deviation `sigma` pixels in both directions; the edges are
// continued outward. Pure function, safe on any thread.
QImage gaussianBlur(const QImage& image, double sigma);

}  // namespace kv_paint
