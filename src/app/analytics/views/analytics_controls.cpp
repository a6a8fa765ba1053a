/*
 * Sizes and paints three tappable controls: a mode chip, a square icon button and an action pill.
 * Each one keeps its Props as the only source of its state; the constructor and setProps both end
 * in applyProps, which copies what the button base needs and asks for a repaint. Clicks run the
 * onTap held in Props, while paintEvent takes its colours from the theme again on each paint. The
 * chip and the pill share paintIconAndLabel, and their size hints add up the same paddings and
 * gaps that it subtracts, so the two calculations have to change together.
 */
#include "analytics/views/analytics_controls.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/widgets/view_helpers.h"

namespace {


// A disabled button emits no clicks, so this is what makes a control without an action inert.
// TabFocus lets the keyboard reach an active control without a mouse click taking the focus.
void applyTappable(QAbstractButton* button, bool tappable) {
  button->setEnabled(tappable);
  button->setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
  button->setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The icon and the label side by side, centred in `box` in reading order; the label elided.
void paintIconAndLabel(QPainter& p, const QWidget* view, const QRectF& box, SymbolIcon icon, int iconSize, int gap,
                       const QString& text, const QFont& font, const QColor& color, double horizontalPadding) {
  const QFontMetricsF m(font);
  const double iconPart = icon.isNull() ? 0 : iconSize + gap;
  // Width left for the label. In a chip 100 px wide with an icon it is 100 - 24 - 21 = 55; a box
  // too narrow for padding and icon gives 0 instead of a negative width.
  const double room = qMax(0.0, box.width() - 2 * horizontalPadding - iconPart);
  const QString label = m.elidedText(text, Qt::ElideRight, room);
  const double content = iconPart + qMin(room, m.horizontalAdvance(label));
  // Icon, gap and label are centred as one block: a 40 px label beside a 15 px icon makes 61 px,
  // so in a 100 px box the block starts at 19.5.
  double x = box.left() + (box.width() - content) / 2;
  const Qt::LayoutDirection dir = view->layoutDirection();
  if (!icon.isNull()) {
    // Positions are worked out from left to right and mirrored just before drawing. The mirror
    // axis is the middle of the whole view, so `box` should be centred in the view, as the
    // callers' full rect() is.
    const QRect iconRect = QRectF(x, box.top() + (box.height() - iconSize) / 2, iconSize, iconSize).toAlignedRect();
    material_symbols::paint(p, QRectF(QStyle::visualRect(dir, view->rect(), iconRect)), icon, color, dir);
    x += iconPart;
  }
  // The extra pixel and the outward rounding of toAlignedRect keep a fractional text width from
  // being cut off.
  const QRect textRect = QRectF(x, box.top(), qMin(room, m.horizontalAdvance(label)) + 1, box.height()).toAlignedRect();
  p.setFont(font);
  p.setPen(color);
  p.drawText(QStyle::visualRect(dir, view->rect(), textRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             label);
}

constexpr int kChipIcon = 15;
constexpr int kChipGap = 6;
constexpr double kChipPadding = 12;
constexpr double kChipFontSize = 12;

constexpr int kPillIcon = 17;
constexpr int kPillGap = 7;
constexpr double kPillPadding = 14;
constexpr double kPillFontSize = 13;

}  // namespace

// ---- mode chip ----

AnalyticsModeChip::AnalyticsModeChip(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The lambda reads _props at the time of the click, so this one connection keeps working after
  // setProps replaces the action.
  connect(this, &QAbstractButton::clicked, this, [this] { runCallback(_props.onTap); });
  applyProps();
}

void AnalyticsModeChip::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void AnalyticsModeChip::applyProps() {
  applyTappable(this, bool(_props.onTap));
  setText(_props.label);
  // Selection lives in _props.selected and is changed by the owner; a click does not toggle the
  // button's own checked state.
  setCheckable(false);
  setAccessibleName(_props.label);
  // The label and the icon both affect sizeHint, so the layout has to ask for it again; update()
  // alone would repaint at the old size.
  updateGeometry();
  update();
}

QColor AnalyticsModeChip::fillColor() const {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  return _props.selected ? t.accentTint : t.surface;
}

QColor AnalyticsModeChip::borderColor() const {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  return _props.selected ? t.accent : t.border;
}

QColor AnalyticsModeChip::contentColor() const {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  return _props.selected ? t.accent : t.muted;
}

QSize AnalyticsModeChip::sizeHint() const {
  const QFontMetricsF m(kv_paint::font(this, kChipFontSize, 700));
  const double iconPart = _props.icon.isNull() ? 0 : kChipIcon + kChipGap;
  // A 40 px label with an icon gives 24 + 21 + 40 + 1 = 86. The added pixel leaves the painter 41
  // px of room, so the label is not elided at the hinted width.
  return {qCeil(2 * kChipPadding + iconPart + m.horizontalAdvance(_props.label)) + 1, 32};
}

void AnalyticsModeChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box = rect();
  kv_paint::paintBox(p, box, box.height() / 2, fillColor(), borderColor(), 1);
  paintIconAndLabel(p, this, box, _props.icon, kChipIcon, kChipGap, _props.label, kv_paint::font(this, kChipFontSize, 700),
                    contentColor(), kChipPadding);
}

// ---- square icon button ----

AnalyticsSquareIconButton::AnalyticsSquareIconButton(Props props, QWidget* parent)
    : QAbstractButton(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] { runCallback(_props.onTap); });
  applyProps();
}

void AnalyticsSquareIconButton::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void AnalyticsSquareIconButton::applyProps() {
  applyTappable(this, bool(_props.onTap));
  // The size is constant, so a change of Props needs a repaint but no new layout pass.
  update();
}

void AnalyticsSquareIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  kv_paint::paintBox(p, QRectF(0, 0, kSide, kSide), kRadius, t.surface, t.border, 1);
  const double glyph = 18;
  // The 18 px glyph sits 7 px from each edge of the 32 px box.
  material_symbols::paint(p, QRectF((kSide - glyph) / 2, (kSide - glyph) / 2, glyph, glyph), _props.icon, _props.color,
                          layoutDirection(), _props.filledIcon);
}

// ---- action pill ----

AnalyticsActionPill::AnalyticsActionPill(Props props, QWidget* parent) : QAbstractButton(parent), _props(std::move(props)) {
  // Horizontally the pill may grow past its hint or shrink to minimumSizeHint, and the label is
  // then elided.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Makes Qt repaint when the pointer enters or leaves, which the hover shade in paintEvent
  // depends on.
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] { runCallback(_props.onTap); });
  applyProps();
}

void AnalyticsActionPill::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void AnalyticsActionPill::applyProps() {
  applyTappable(this, bool(_props.onTap));
  setText(_props.label);
  setAccessibleName(_props.label);
  updateGeometry();
  update();
}

QSize AnalyticsActionPill::sizeHint() const {
  const QFontMetricsF m(kv_paint::font(this, kPillFontSize, 700));
  const double iconPart = _props.icon.isNull() ? 0 : kPillIcon + kPillGap;
  return {qCeil(2 * kPillPadding + iconPart + m.horizontalAdvance(_props.label)) + 1, 40};
}

QSize AnalyticsActionPill::minimumSizeHint() const {
  // Room for the padding and the icon alone, 28 + 17 = 45 px. At that width paintIconAndLabel has
  // no room left for the label.
  return {qCeil(2 * kPillPadding) + (_props.icon.isNull() ? 0 : kPillIcon), 40};
}

void AnalyticsActionPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Set before anything is drawn, so that box, icon and label fade together.
  p.setOpacity(drawnOpacity());
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const QRectF box = rect();
  const QColor fill = _props.primary ? t.accent : t.surface;
  const QColor border = _props.primary ? t.accent : t.border;
  const QColor content = _props.primary ? QColor(Qt::white) : t.ink;
  kv_paint::paintBox(p, box, kRadius, fill, border, 1);
  // A translucent black layer darkens the box under the pointer, more strongly on the accent fill;
  // a disabled pill does not react.
  if (underMouse() && isEnabled()) kv_paint::paintBox(p, box, kRadius, QColor(0, 0, 0, _props.primary ? 20 : 8), Qt::transparent, 0);
  paintIconAndLabel(p, this, box, _props.icon, kPillIcon, kPillGap, _props.label, kv_paint::font(this, kPillFontSize, 700),
                    content, kPillPadding);
}
