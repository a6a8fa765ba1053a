/*
 * Builds and paints the shared pieces of the tour's cards. TourCardEntrance animates a progress
 * value into TourCardEffect, which redraws the card's pixmap with shadow, opacity and offset, so
 * the card widget itself never changes its geometry. TourButton and TourStepDots look their theme
 * colours up when they paint, whereas TourIconButton, TourHintStrip and the labels keep the
 * colours they were given. showTourStep copies the controller's position and the step's texts into
 * the parts of a card.
 */
#include "onboarding/views/tour_card_parts.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

#include "onboarding/tour_controller.h"
#include "onboarding/tour_steps.h"
#include "ui/kv/kv_motion.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/color_alpha.h"
#include "ui/theme/reduced_motion.h"
#include "ui/widgets/glyph_view.h"

TourCardColors TourCardColors::of(const QWidget* view) {
  const AppTheme& theme = AppTheme::of(view);
  const AppColorScheme& s = theme.colorScheme;
  TourCardColors c;
  // A role the theme leaves unset borrows a related colour. Primary has to be resolved first,
  // since secondary and halo build on it.
  auto role = [&](const QColor& value, const QColor& fallback) { return value.isValid() ? value : fallback; };
  c.primary = role(s.primary, s.onSurface);
  c.onPrimary = role(s.onPrimary, QColor(Qt::white));
  c.secondary = role(s.secondary, c.primary);
  c.surface = s.surface;
  c.onSurface = s.onSurface;
  c.onSurfaceVariant = role(s.onSurfaceVariant, s.onSurface);
  c.outlineVariant = role(s.outlineVariant, s.onSurface);
  c.outline = role(s.outline, s.onSurface);
  c.surfaceContainerHighest = role(s.surfaceContainerHighest, s.surface);
  c.dark = theme.isDark();
  c.halo = withAlpha(c.primary, c.dark ? 0.18 : 0.12);
  return c;
}

TourCardEffect::TourCardEffect(Shadow shadow, QObject* parent) : QGraphicsEffect(parent), _shadow(std::move(shadow)) {}

void TourCardEffect::setProgress(double progress) {
  if (progress == _progress) return;
  _progress = progress;
  update();
}

// Reserves three sigmas of blur around the offset shadow, plus a pixel, and the full rise below. A
// sigma of 8 gives a pad of 25. The area does not depend on the progress, so it stays valid
// through the whole entrance.
QRectF TourCardEffect::boundingRectFor(const QRectF& rect) const {
  const double pad = std::ceil(3 * kv_paint::shadowSigma(_shadow.blur)) + 1;
  return rect.united(rect.translated(_shadow.offset).adjusted(-pad, -pad, pad, pad))
      .adjusted(0, 0, 0, TourCardEntrance::kRise);
}

void TourCardEffect::draw(QPainter* painter) {
  QPoint offset;
  // NoPad yields the card alone, without the margin from boundingRectFor, so the box computed from
  // it matches the card's edges and the shadow lines up.
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  if (pixmap.isNull() || _progress <= 0) return;
  // The pixmap is measured in device pixels: 600 across at a ratio of 2 is a box 300 wide.
  const QRectF box(QPointF(offset), QSizeF(pixmap.size()) / pixmap.devicePixelRatio());
  painter->save();
  // Multiplying keeps an opacity already set on the painter in force.
  painter->setOpacity(painter->opacity() * _progress);
  // At progress 0.5 the card and its shadow are drawn 3 pixels low.
  painter->translate(0, (1 - _progress) * TourCardEntrance::kRise);
  // A negative radius makes a pill: a card 44 high gets a radius of 22.
  const double radius = _shadow.radius < 0 ? box.height() / 2 : _shadow.radius;
  kv_paint::paintShadow(*painter, box, radius, _shadow.color, _shadow.offset, _shadow.blur);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

TourCardEntrance::TourCardEntrance(QWidget* card, TourCardEffect::Shadow shadow)
    : QObject(card), _effect(new TourCardEffect(std::move(shadow), card)), _animation(new QVariantAnimation(this)) {
  // The card takes ownership of the effect and deletes it if another one is installed. That is why
  // _effect is a QPointer and is tested before each use.
  card->setGraphicsEffect(_effect);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  _animation->setDuration(kDurationMs);
  _animation->setEasingCurve(kv_motion::ease());
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (_effect) _effect->setProgress(v.toDouble());
  });
}

void TourCardEntrance::play() {
  // Stopping first matters for the reduced-motion branch too: an animation still running would
  // overwrite the progress of 1 set there.
  _animation->stop();
  if (reduced_motion::enabled()) {
    if (_effect) _effect->setProgress(1);
    return;
  }
  if (_effect) _effect->setProgress(0);
  _animation->start();
}

namespace {

QFont tourButtonFont(const QWidget* w, double size) { return kv_paint::font(w, size, 600); }

}  // namespace

TourButton::TourButton(Props props, QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) {
      // The callback may call setProps, which replaces _props.onTap, or delete the button. Running
      // a local copy keeps the callable alive until it returns.
      const std::function<void()> tap = _props.onTap;
      tap();
    }
  });
  setProps(std::move(props));
}

void TourButton::setProps(Props props) {
  _props = std::move(props);
  setText(_props.label);
  setAccessibleName(_props.label);
  // Label, icon, padding or font size may have changed, so the layout has to ask for the size hint
  // again.
  updateGeometry();
  update();
}

QFont TourButton::labelFont() const { return tourButtonFont(this, _props.fontSize); }

// Adds the padding on both sides and, with an icon, its size and a gap of 8; paintEvent uses the
// same gap, so the two must change together. With the default props, a label 70 wide gives 98, or
// 122 with an icon. A text height of 17 plus padding makes 33, which minHeight lifts to 36.
QSize TourButton::sizeHint() const {
  const QFontMetricsF fm(labelFont());
  double w = fm.horizontalAdvance(_props.label) + 2 * _props.paddingX;
  if (!_props.icon.isNull()) w += _props.iconSize + 8;
  const double h = std::max<double>(_props.minHeight, fm.height() + 2 * _props.paddingY);
  return {std::max(_props.minWidth, int(std::ceil(w))), int(std::ceil(h))};
}

void TourButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TourButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TourButton::paintEvent(QPaintEvent*) {
  const TourCardColors c = TourCardColors::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor fill = Qt::transparent;
  QColor border = Qt::transparent;
  QColor content = c.onSurface;
  switch (_props.kind) {
    case Kind::filled:
      fill = c.primary;
      content = c.onPrimary;
      break;
    case Kind::outlined:
      border = c.outlineVariant;
      break;
    case Kind::text: break;
  }
  kv_paint::paintBox(p, box, _props.radius, fill, border, 1);
  if (_hovered || isDown()) {
    p.setPen(Qt::NoPen);
    // The tint uses the content colour, so it shows on a filled button as well as on a transparent
    // one. Pressed takes precedence over hovered.
    p.setBrush(withAlpha(content, isDown() ? 0.12 : 0.08));
    p.drawRoundedRect(box, _props.radius, _props.radius);
  }
  const QFont font = labelFont();
  const QFontMetricsF fm(font);
  const double textWidth = fm.horizontalAdvance(_props.label);
  const double iconPart = _props.icon.isNull() ? 0 : _props.iconSize + 8;
  const double contentWidth = textWidth + iconPart;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Icon and text are centred as one group. In a button 122 wide with a 70 wide label and a 16
  // pixel icon, x is 14: the icon starts at 14 and the text at 38. Right to left, the text starts
  // at 14 and the icon at 92.
  double x = (width() - contentWidth) / 2;
  const double cy = height() / 2.0;
  QRectF iconBox;
  QRectF textBox;
  if (!rtl) {
    iconBox = QRectF(x, cy - _props.iconSize / 2.0, _props.iconSize, _props.iconSize);
    textBox = QRectF(x + iconPart, 0, textWidth + 1, height());
  } else {
    textBox = QRectF(x, 0, textWidth + 1, height());
    iconBox = QRectF(x + textWidth + 8, cy - _props.iconSize / 2.0, _props.iconSize, _props.iconSize);
  }
  if (!_props.icon.isNull()) material_symbols::paint(p, iconBox, _props.icon, content, layoutDirection());
  p.setFont(font);
  p.setPen(content);
  p.drawText(textBox, _props.label, kv_paint::lineOption(_props.label, layoutDirection(), Qt::AlignCenter));
}

TourIconButton::TourIconButton(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(_props.tooltip);
  setAccessibleName(_props.tooltip);
  setFixedSize(_props.side, _props.side);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_props.onTap) {
      // The local copy outlives the button, should the callback delete it.
      const std::function<void()> tap = _props.onTap;
      tap();
    }
  });
}

void TourIconButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TourIconButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void TourIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  p.setPen(Qt::NoPen);
  if (_props.fill.alpha() > 0) {
    p.setBrush(_props.fill);
    p.drawEllipse(box);
  }
  if (_hovered || isDown()) {
    // Drawn over the optional fill and before the glyph, so the disc never dims the icon.
    p.setBrush(withAlpha(_props.color, 0.10));
    p.drawEllipse(box);
  }
  const double s = _props.iconSize;
  material_symbols::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s), _props.icon,
                          _props.color, layoutDirection());
}

TourStepDots::TourStepDots(int dotSize, int gap, QColor laterColor, QWidget* parent)
    : QWidget(parent), _dotSize(dotSize), _gap(gap), _later(std::move(laterColor)) {
  // The dots are only an indicator, so mouse events pass to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TourStepDots::setSteps(int current, int count) {
  if (current == _current && count == _count) return;
  _current = current;
  _count = count;
  updateGeometry();
  update();
}

// With current at 2, dots 0 and 1 are faded, dot 2 is solid and the rest take the later colour.
QColor TourStepDots::dotColor(int i) const {
  const QColor primary = TourCardColors::of(this).primary;
  if (i == _current) return primary;
  if (i < _current) return withAlpha(primary, 0.4);
  return _later;
}

QSize TourStepDots::sizeHint() const {
  return {_count * (_dotSize + _gap), _dotSize};
}

void TourStepDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double total = _count * (_dotSize + _gap);
  // Each dot owns a slot of its size plus one gap, and half a gap in front centres it there. Five
  // dots of 6 with a gap of 4 need 50 pixels and start at 2, 12, 22, 32 and 42.
  double x = (width() - total) / 2 + _gap / 2.0;
  const double y = (height() - _dotSize) / 2.0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int i = 0; i < _count; ++i) {
    // Only the position is mirrored for right-to-left layouts; the colour still follows the step
    // index, so with five dots step 0 is drawn in slot 4.
    const int slot = rtl ? _count - 1 - i : i;
    p.setBrush(dotColor(i));
    p.drawEllipse(QRectF(x + slot * (_dotSize + _gap), y, _dotSize, _dotSize));
  }
}

TourHintStrip::TourHintStrip(const QString& text, const TourCardColors& colors, QWidget* parent)
    : QWidget(parent), _fill(colors.halo) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(8);
  row->addWidget(new GlyphView(tour_icons::kClick, colors.primary, 17, this));
  auto* label = tourLabel(text, 12.5, 700, colors.primary, this);
  label->setWordWrap(true);
  // The label takes all the spare width, so its text wraps between the two fixed glyphs.
  row->addWidget(label, 1);
  row->addWidget(new GlyphView(tour_icons::kArrowForward, colors.primary, 16, this));
}

void TourHintStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_fill);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

// Position and total come from the controller, but the texts come from the step passed in, so the
// two agree only if it is the current step. The index counts from zero: index 0 of 8 is announced
// as 1 of 8 and hides the back button.
bool showTourStep(const TourStepParts& parts, const TourStep& step, const TourController& tour,
                  const AppLocalizations& l10n) {
  const int index = tour.index();
  const int total = tour.totalSteps();
  parts.eyebrow->setText(l10n.tourViews_eyebrow(index + 1, total).toUpper());
  parts.title->setText(tourStepTitle(l10n, step.id));
  parts.body->setText(tourStepBody(l10n, step.id));
  // The presence of an action tab decides, not its content.
  const bool action = step.actionTab.has_value();
  parts.hint->setVisible(action);
  parts.back->setVisible(index > 0);
  parts.dots->setSteps(index, total);
  return action;
}

// Rises quickly and slows towards the end. The curve is built once, on the first call, and its
// last point has to be (1, 1) for the ring to finish at full progress.
double tourRingEase(double t) {
  static const QEasingCurve curve = [] {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return c;
  }();
  return curve.valueForProgress(t);
}

QLabel* tourLabel(const QString& text, double size, int weight, const QColor& color, QWidget* parent,
                  double letterSpacing) {
  auto* label = new QLabel(text, parent);
  // Text containing angle brackets is shown literally instead of being detected as rich text.
  label->setTextFormat(Qt::PlainText);
  // Spacing letters apart would break the joins of a cursive script.
  label->setFont(kv_paint::font(parent, size, weight, text.isRightToLeft() ? 0 : letterSpacing));
  // The colour is fixed in the label's own palette, so a later theme change does not reach it; the
  // owner has to set it again or rebuild the label.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  label->setPalette(pal);
  // Inside a button the label would take the button's text role; it keeps its own colour.
  label->setForegroundRole(QPalette::WindowText);
  return label;
}
