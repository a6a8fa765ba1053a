/*
 * Paints one row of text and rules from left to right, computing each x from the widget's left
 * edge or its width. Words come from the catalogue and default colours from the theme at paint
 * time, so neither is cached. `mesialIsRight` alone decides which word goes to which end, while
 * `quadrant` decides only the tag; nothing here checks that the two agree, so the caller has to
 * pass a matching pair.
 */
#include "odontogram/views/direction_compass.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "ui/theme/app_theme.h"
#include "ui/theme/text_style.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"

namespace {
constexpr double kSide = 4;
constexpr double kAfterTag = 8;
constexpr double kWordGap = 4;
constexpr double kMidlineGap = 6;
}  // namespace

DirectionCompass::DirectionCompass(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DirectionCompass::setProps(Props props) {
  // A repaint is enough: the size hints depend on the font alone, not on the props.
  _props = std::move(props);
  update();
}

QString DirectionCompass::quadrantTag(const AppLocalizations& l10n, Quadrant quadrant) {
  switch (Quadrant::Value(quadrant)) {
    case Quadrant::upperRight: return l10n.odo_quadrantUpperRight();
    case Quadrant::upperLeft: return l10n.odo_quadrantUpperLeft();
    case Quadrant::lowerLeft: return l10n.odo_quadrantLowerLeft();
    case Quadrant::lowerRight: return l10n.odo_quadrantLowerRight();
  }
  return {};
}

QString DirectionCompass::leftWord() const {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  return _props.mesialIsRight ? l10n.odo_directionDistal() : l10n.odo_directionMesial();
}

QString DirectionCompass::rightWord() const {
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  return _props.mesialIsRight ? l10n.odo_directionMesial() : l10n.odo_directionDistal();
}

QFont DirectionCompass::_font(double letterSpacing) const {
  return TextStyle{.fontSize = 9, .fontWeight = 800, .letterSpacing = letterSpacing}.font(font());
}

QSize DirectionCompass::sizeHint() const {
  // Only the height follows the font. The width is a nominal 240, since the expanding policy lets
  // the layout stretch the ruler.
  return {240, static_cast<int>(std::ceil(QFontMetricsF(_font(0.6)).height()))};
}

QSize DirectionCompass::minimumSizeHint() const { return {0, sizeHint().height()}; }

void DirectionCompass::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont words = _font(0.6);
  const QFont midline = _font(0.4);
  const QFontMetricsF wm(words), mm(midline);
  const double h = height();
  // Drawing at a point places the baseline, so the ascent is added to the top of the vertically
  // centred line.
  const double baseline = (h - wm.height()) / 2 + wm.ascent();

  const AppColorScheme& scheme = AppTheme::of(this).colorScheme;
  const QColor textColor = _props.textColor.value_or(
      scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface);
  const QColor lineColor = _props.lineColor.value_or(scheme.outlineVariant);
  p.setPen(textColor);
  p.setFont(words);
  double x = kSide;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const QString tag = quadrantTag(l10n, _props.quadrant);
  p.drawText(QPointF(x, baseline), tag);
  x += wm.horizontalAdvance(tag) + kAfterTag;

  const QString left = leftWord(), right = rightWord();
  const QString mid = l10n.odo_midline();
  p.drawText(QPointF(x, baseline), left);
  const double lineStart = x + wm.horizontalAdvance(left) + kWordGap;
  const double rightX = width() - kSide - wm.horizontalAdvance(right);
  p.drawText(QPointF(rightX, baseline), right);
  const double lineEnd = rightX - kWordGap;

  // The two lines share what is left equally, so "midline" sits in the middle of the span.
  const double midWidth = mm.horizontalAdvance(mid) + 2 * kMidlineGap;
  // With `lineStart` 80, `lineEnd` 200 and a 40 px word, `midWidth` is 52 and each line gets 34
  // px. The word then runs from 120 to 160 and the second line from 166 to 200. When space runs
  // out the clamp gives zero-length lines instead of negative rectangles.
  const double lineLength = std::max(0.0, (lineEnd - lineStart - midWidth) / 2);
  const double midX = lineStart + lineLength + kMidlineGap;
  p.setFont(midline);
  p.drawText(QPointF(midX, (h - mm.height()) / 2 + mm.ascent()), mid);

  // Rounding down keeps the 1 px lines on a whole pixel row: a height of 11 gives y = 5.
  const double y = std::floor(h / 2);
  p.fillRect(QRectF(lineStart, y, lineLength, 1), lineColor);
  p.fillRect(QRectF(lineEnd - lineLength, y, lineLength, 1), lineColor);
}
