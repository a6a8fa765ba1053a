/*
 * Paints the building blocks of the analytics cards: a surface that can act as a button, a header
 * line with optional subtitle and chevron, and a dashed rule. Colours are looked up from the theme
 * at every paint, so none are stored here. Whether a surface has a tap callback decides its
 * cursor, its focus and whether its press, release and key handlers act. The header works out its
 * row height separately for its size hint, its chevron and its painting, and these must stay in
 * step.
 */
#include "analytics/views/analytics_cards.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QVBoxLayout>
#include <QtMath>
#include <cmath>

#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"

// ---- surface card ----

AnalyticsSurfaceCard::AnalyticsSurfaceCard(QWidget* child, Props props, QWidget* parent)
    : QWidget(parent), _child(child), _props(std::move(props)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(_props.padding);
  layout->setSpacing(0);
  // The layout makes the card the child's parent, and so its owner. Without a child the card is
  // only its padding.
  if (_child) layout->addWidget(_child);
  const bool tappable = bool(_props.onTap);
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A tappable card can be reached with the Tab key, which is what brings key presses to
  // `keyPressEvent`.
  setFocusPolicy(tappable ? Qt::TabFocus : Qt::NoFocus);
  setAttribute(Qt::WA_Hover, tappable);
}

void AnalyticsSurfaceCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  // The half pixel puts the 1 px border on pixel centres, and the extra pixel at the bottom leaves
  // room for the shadow, which is shifted down by 1. A view of 100 by 50 gives a box of 99 by 48.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
  kv_paint::paintShadow(p, box, kRadius, QColor(0, 0, 0, t.isDark ? 40 : 12), QPointF(0, 1), 4);
  kv_paint::paintBox(p, box, kRadius, t.surface, t.border, 1);
  // The ink of a tappable card: a light wash while hovered, a stronger one while pressed.
  if (_props.onTap && (_hovered || _pressed)) {
    QPainterPath clip;
    clip.addRoundedRect(box, kRadius, kRadius);
    // Pressed wins over hovered, and the clip path keeps the wash inside the rounded corners.
    p.fillPath(clip, kvWithOpacity(t.ink, _pressed ? 0.08 : 0.03));
  }
}

void AnalyticsSurfaceCard::mousePressEvent(QMouseEvent* event) {
  if (!_props.onTap || event->button() != Qt::LeftButton) {
    // An ignored press goes on to the parent widget, so a plain card does not swallow clicks meant
    // for what surrounds it.
    event->ignore();
    return;
  }
  _pressed = true;
  update();
  event->accept();
}

void AnalyticsSurfaceCard::mouseReleaseEvent(QMouseEvent* event) {
  // A release counts only after a press that this card accepted.
  if (!_props.onTap || !_pressed) {
    event->ignore();
    return;
  }
  _pressed = false;
  update();
  event->accept();
  // Letting go outside the card cancels the tap.
  if (rect().contains(event->position().toPoint())) {
    // Runs a copy, because the callback may delete this card and with it the stored function. For
    // the same reason the state is reset beforehand and no member is touched after the call.
    const std::function<void()> tap = _props.onTap;
    tap();
  }
}

void AnalyticsSurfaceCard::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QWidget::enterEvent(event);
}

void AnalyticsSurfaceCard::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QWidget::leaveEvent(event);
}

void AnalyticsSurfaceCard::keyPressEvent(QKeyEvent* event) {
  // Keys fire on the press, without the pressed wash, and a handled key does not reach the base
  // class.
  if (_props.onTap && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    const std::function<void()> tap = _props.onTap;
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- card header ----

namespace {
constexpr double kTitleSize = 15;
constexpr double kSubtitleSize = 12.5;
constexpr int kSubtitleGap = 3;
constexpr int kChevronGap = 8;
}  // namespace

AnalyticsCardHeader::AnalyticsCardHeader(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont AnalyticsCardHeader::titleFont() const { return kv_paint::font(this, kTitleSize, 700, -0.1); }
QFont AnalyticsCardHeader::subtitleFont() const { return kv_paint::font(this, kSubtitleSize, 400); }

QSize AnalyticsCardHeader::sizeHint() const {
  const QFontMetricsF title(titleFont());
  // The title row is as high as the taller of title and chevron; the subtitle adds its gap and its
  // own height below that.
  double h = qMax<double>(title.height(), _props.chevron ? kChevronSize : 0);
  double w = title.horizontalAdvance(_props.title);
  if (_props.subtitle) {
    const QFontMetricsF sub(subtitleFont());
    h += kSubtitleGap + sub.height();
    w = qMax(w, sub.horizontalAdvance(*_props.subtitle));
  }
  if (_props.chevron) w += kChevronGap + kChevronSize;
  // The space below the header is part of its height, so a column can place the next view directly
  // after it with no spacing of its own.
  return {qCeil(w), qCeil(h) + kGapBelow};
}

// No minimum width, since both texts are cut with an ellipsis when room runs out.
QSize AnalyticsCardHeader::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRect AnalyticsCardHeader::chevronRect() const {
  if (!_props.chevron) return {};
  const QFontMetricsF title(titleFont());
  const int rowHeight = qCeil(qMax<double>(title.height(), kChevronSize));
  // Worked out for left to right, at the right edge and centred on the title row; `visualRect`
  // then mirrors it for right-to-left layouts.
  const QRect logical(width() - kChevronSize, (rowHeight - kChevronSize) / 2, kChevronSize, kChevronSize);
  return QStyle::visualRect(layoutDirection(), rect(), logical);
}

void AnalyticsCardHeader::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const QFont tf = titleFont();
  const QFontMetricsF tm(tf);
  // The subtitle uses this width too, so both lines end at the same place before the chevron. It
  // stays at 0 when the header is narrower than the chevron and its gap.
  const int room = qMax(0, width() - (_props.chevron ? kChevronSize + kChevronGap : 0));
  const int rowHeight = qCeil(qMax<double>(tm.height(), _props.chevron ? kChevronSize : 0));
  p.setFont(tf);
  p.setPen(t.ink);
  p.drawText(QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, room, rowHeight)),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, tm.elidedText(_props.title, Qt::ElideRight, room));
  if (_props.subtitle) {
    const QFont sf = subtitleFont();
    const QFontMetricsF sm(sf);
    p.setFont(sf);
    p.setPen(t.muted);
    p.drawText(QStyle::visualRect(layoutDirection(), rect(), QRect(0, rowHeight + kSubtitleGap, room, qCeil(sm.height()))),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               sm.elidedText(*_props.subtitle, Qt::ElideRight, room));
  }
  if (_props.chevron) material_symbols::paint(p, QRectF(chevronRect()), kChevron, t.muted, layoutDirection());
}

// ---- dashed divider ----

AnalyticsDashedDivider::AnalyticsDashedDivider(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(int(kDashHeight));
}

QList<double> AnalyticsDashedDivider::dashStarts(double width) {
  QList<double> starts;
  // The number of whole pitches that fit gives the number of dashes; a width below one pitch gives
  // none.
  const int n = width > 0 ? int(std::floor(width / kPitch)) : 0;
  if (n <= 0) return starts;
  // Returns before the division by n - 1, which would be by zero.
  if (n == 1) return {0.0};
  // Stretches the spacing so that the last dash ends exactly at the right edge: its start is (n -
  // 1) * step = width - kDashWidth. With three dashes the middle one starts at half of that.
  const double step = (width - kDashWidth) / (n - 1);
  starts.reserve(n);
  for (int i = 0; i < n; ++i) starts.append(i * step);
  return starts;
}

void AnalyticsDashedDivider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor color = AnalyticsDashboardTheme::of(this).border;
  for (double x : dashStarts(width())) p.fillRect(QRectF(x, 0, kDashWidth, kDashHeight), color);
}
