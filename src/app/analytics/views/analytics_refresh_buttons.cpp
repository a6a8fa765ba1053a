/*
 * Draws two refresh buttons and a top bar that holds the square one, and keeps them in step with
 * their props. New props replace the old ones whole, and enabled state, focus and cursor are
 * derived again from the busy flag and the callback. The turning of the icon comes from an
 * animation handed in through the props: the buttons only read its value and repaint on its steps.
 * The bar adds two animations of its own, one for the height of the progress line and one for the
 * stripe that slides along it.
 */
#include "analytics/views/analytics_refresh_buttons.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/view_helpers.h"

namespace {

constexpr int kBarRowHeight = 72;
constexpr int kBarPadding = 20;
constexpr int kIndeterminateMs = 1400;


// Reads the animation's value as a fraction of a full turn: 0.25 gives 90 degrees. Without an
// animation the icon stands upright.
double angleOf(const QVariantAnimation* spin) {
  if (!spin) return 0;
  return spin->currentValue().toDouble() * 360.0;
}

// Repaints `view` on every step of `spin`, replacing the previous watch.
void watchSpin(QWidget* view, QPointer<QVariantAnimation>& watched, QMetaObject::Connection& connection,
               QVariantAnimation* spin) {
  // The same animation keeps its connection, so repeated props don't stack up repaints.
  if (watched == spin) return;
  QObject::disconnect(connection);
  watched = spin;
  // With `view` as the context object the connection ends with the view. A null `spin` leaves the
  // view watching nothing.
  if (spin) connection = QObject::connect(spin, &QVariantAnimation::valueChanged, view, [view] { view->update(); });
}

// The refresh glyph centred in `rect`, turned by `degrees`.
void paintTurningIcon(QPainter& p, const QRectF& rect, double degrees, const QColor& color,
                      Qt::LayoutDirection direction) {
  // The rotation turns around the painter's origin, so the origin is moved to the icon's centre
  // first and back afterwards. The restore matters to callers that go on drawing, such as the
  // desktop button with its label.
  p.save();
  p.translate(rect.center());
  p.rotate(degrees);
  p.translate(-rect.center());
  material_symbols::paint(p, rect, AnalyticsRefreshButton::kRefreshIcon, color, direction);
  p.restore();
}

}  // namespace

// ---- square button ----

AnalyticsRefreshButton::AnalyticsRefreshButton(Props props, QWidget* parent)
    : QAbstractButton(parent), _props(std::move(props)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The handler reads _props at the time of the click, so setProps needs no new connection.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_props.busy) runCallback(_props.onRefresh);
  });
  applyProps();
}

void AnalyticsRefreshButton::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void AnalyticsRefreshButton::applyProps() {
  // Active takes both a callback and an idle state: a busy button is disabled even with a
  // callback, and an idle one without a callback is too.
  const bool active = bool(_props.onRefresh) && !_props.busy;
  setEnabled(active);
  // Tab reaches an active button, while a click on it leaves the focus where it was.
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Watched whether active or not, so the icon can turn while the button is busy and disabled.
  watchSpin(this, _watched, _spinConnection, _props.spin);
  update();
}

double AnalyticsRefreshButton::iconAngle() const { return angleOf(_watched); }

bool AnalyticsRefreshButton::event(QEvent* event) {
  // The catalogue is reachable once the button sits in the application's view.
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    // Without a catalogue the texts stay as they are, and the next of these events tries again.
    if (const AppLocalizations* l10n = AppLocalizations::of(this)) {
      setToolTip(l10n->analytics_refreshReport());
      setAccessibleName(l10n->analytics_refreshReport());
    }
  }
  return QAbstractButton::event(event);
}

// The enabled state has no part in the drawing: a busy button differs only by the angle of its
// icon.
void AnalyticsRefreshButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const QRectF box(0, 0, kSide, kSide);
  kv_paint::paintBox(p, box, kRadius, t.surface, t.border, 1);
  const double glyph = 20;
  paintTurningIcon(p, QRectF((kSide - glyph) / 2, (kSide - glyph) / 2, glyph, glyph), iconAngle(), t.navy,
                   layoutDirection());
}

// ---- desktop button ----

namespace {
constexpr int kDesktopIcon = 18;
constexpr int kDesktopGap = 8;
constexpr QMargins kDesktopPadding(14, 9, 16, 9);
constexpr double kDesktopFontSize = 13;
constexpr int kDesktopWeight = 600;
}  // namespace

AnalyticsDesktopRefreshButton::AnalyticsDesktopRefreshButton(Props props, QWidget* parent)
    : QAbstractButton(parent), _props(std::move(props)) {
  // Maximum makes the size hint the upper limit of the width; the layout may go below it, and the
  // label is then cut.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!_props.busy) runCallback(_props.onRefresh);
  });
  applyProps();
}

void AnalyticsDesktopRefreshButton::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void AnalyticsDesktopRefreshButton::applyProps() {
  const bool active = bool(_props.onRefresh) && !_props.busy;
  setEnabled(active);
  setFocusPolicy(active ? Qt::TabFocus : Qt::NoFocus);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setText(_props.label);
  setAccessibleName(_props.label);
  watchSpin(this, _watched, _spinConnection, _props.spin);
  // The width hint depends on the label, so the layout has to ask for it again.
  updateGeometry();
  update();
}

double AnalyticsDesktopRefreshButton::iconAngle() const { return angleOf(_watched); }

// Around the label there are 14 + 18 + 8 + 16 = 56 px, so a label 70 px wide gives 126. The height
// is at least 9 + 18 + 9 = 36, more with a taller font. Rounding up keeps a fraction of a pixel
// from cutting the label.
QSize AnalyticsDesktopRefreshButton::sizeHint() const {
  const QFontMetricsF m(kv_paint::font(this, kDesktopFontSize, kDesktopWeight));
  const double w = kDesktopPadding.left() + kDesktopIcon + kDesktopGap + m.horizontalAdvance(_props.label) +
                   kDesktopPadding.right();
  const double h = kDesktopPadding.top() + qMax<double>(kDesktopIcon, m.height()) + kDesktopPadding.bottom();
  return {qCeil(w), qCeil(h)};
}

// Room for the icon and the side padding only: 14 + 18 + 16 = 48 px.
QSize AnalyticsDesktopRefreshButton::minimumSizeHint() const {
  return {kDesktopPadding.left() + kDesktopIcon + kDesktopPadding.right(), sizeHint().height()};
}

void AnalyticsDesktopRefreshButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const KvTokens& t = KvTokens::of(this);
  const QRectF box = rect();
  kv_paint::paintBox(p, box, kRadius, _hovered && isEnabled() ? t.raisedSurface : t.surface, t.line, 1);

  const QFont font = kv_paint::font(this, kDesktopFontSize, kDesktopWeight);
  const QFontMetricsF m(font);
  // At 126 px this leaves 70 for the label. At the minimum of 48 the sum is -8, which the lower
  // limit turns into 0.
  const double room =
      qMax(0.0, box.width() - kDesktopPadding.left() - kDesktopPadding.right() - kDesktopIcon - kDesktopGap);
  const QString label = m.elidedText(_props.label, Qt::ElideRight, room);
  const QRect iconRect(kDesktopPadding.left(), qRound((box.height() - kDesktopIcon) / 2), kDesktopIcon, kDesktopIcon);
  // Rectangles are laid out left to right and mirrored here: in a button 126 px wide the icon at x
  // 14 moves to 94 in a right-to-left layout.
  paintTurningIcon(p, QRectF(QStyle::visualRect(layoutDirection(), rect(), iconRect)), iconAngle(), t.text,
                   layoutDirection());
  // QRect::right() is the last pixel inside the rectangle, 31 for the icon, so the + 1 is needed
  // for the text to start at 14 + 18 + 8 = 40.
  const QRect textRect(iconRect.right() + 1 + kDesktopGap, 0, qCeil(room), height());
  p.setFont(font);
  p.setPen(t.text);
  p.drawText(QStyle::visualRect(layoutDirection(), rect(), textRect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             label);
}

void AnalyticsDesktopRefreshButton::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void AnalyticsDesktopRefreshButton::leaveEvent(QEvent* event) {
  _hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---- compact top bar ----

AnalyticsAppBar::AnalyticsAppBar(Props props, QWidget* parent)
    : QWidget(parent), _props(props), _button(new AnalyticsRefreshButton({props.busy, props.onRefresh, props.spin}, this)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _lineTransition.setDuration(kTransitionMs);
  _lineTransition.setEasingCurve(QEasingCurve::OutCubic);
  // Each step resizes the bar as well as the line, so the content below moves with it. The
  // explicit update is needed because the height is rounded up: a line going from 1.3 to 1.8 px
  // keeps the bar at 74 and causes no resize.
  connect(&_lineTransition, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _lineHeight = v.toDouble();
    setFixedHeight(kBarRowHeight + qCeil(_lineHeight));
    update();
  });
  // The stripe stops moving once the line has collapsed.
  connect(&_lineTransition, &QVariantAnimation::finished, this, [this] {
    // The transition also finishes after the line has opened, and the stripe must go on then;
    // hence the check of the busy flag.
    if (!_props.busy) _indeterminate.stop();
  });
  _indeterminate.setStartValue(0.0);
  _indeterminate.setEndValue(1.0);
  _indeterminate.setDuration(kIndeterminateMs);
  // Loops until it is stopped; its value from 0 to 1 is the stripe's position in paintEvent.
  _indeterminate.setLoopCount(-1);
  connect(&_indeterminate, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // Comes last because it uses the animations set up above. The first state is shown at once,
  // without a transition.
  setBusy(props.busy, false);
}

// The old busy flag is read before the props are replaced. The button gets every change, but the
// line moves only when the flag flips, so repeated props don't restart its transition.
void AnalyticsAppBar::setProps(Props props) {
  const bool wasBusy = _props.busy;
  _props = std::move(props);
  _button->setProps({_props.busy, _props.onRefresh, _props.spin});
  if (wasBusy != _props.busy) setBusy(_props.busy, true);
}

void AnalyticsAppBar::setBusy(bool busy, bool animate) {
  const double target = busy ? kProgressHeight : 0;
  if (busy) {
    // Does nothing if the stripe is still running, so a refresh that begins while the line is
    // collapsing carries on from the same position.
    _indeterminate.start();
  }
  _lineTransition.stop();
  if (!animate) {
    // No transition runs on this path, so the work of its two handlers is done here: setting the
    // height and, when idle, stopping the stripe.
    _lineHeight = target;
    if (!busy) _indeterminate.stop();
    setFixedHeight(kBarRowHeight + qCeil(_lineHeight));
    update();
    return;
  }
  // Starts from the height shown now rather than from an end point, so a change halfway through
  // turns around without a jump.
  _lineTransition.setStartValue(_lineHeight);
  _lineTransition.setEndValue(target);
  _lineTransition.start();
}

QSize AnalyticsAppBar::sizeHint() const { return {360, kBarRowHeight + qCeil(_lineHeight)}; }

// The button at the end of the row; the texts take the room before it.
void AnalyticsAppBar::placeButton() {
  // Centred in the 72 px row and not in the whole widget, so the button keeps its place while the
  // progress line grows below it.
  const QRect buttonRect(width() - kBarPadding - AnalyticsRefreshButton::kSide,
                         (kBarRowHeight - AnalyticsRefreshButton::kSide) / 2, AnalyticsRefreshButton::kSide,
                         AnalyticsRefreshButton::kSide);
  _button->setGeometry(QStyle::visualRect(layoutDirection(), rect(), buttonRect));
}

void AnalyticsAppBar::resizeEvent(QResizeEvent*) { placeButton(); }

void AnalyticsAppBar::changeEvent(QEvent* event) {
  // A change of direction doesn't resize the bar, so the button has to be moved to the other side
  // here.
  if (event->type() == QEvent::LayoutDirectionChange) placeButton();
  QWidget::changeEvent(event);
}

void AnalyticsAppBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  p.fillRect(rect(), t.background);

  const AppLocalizations* l10n = AppLocalizations::of(this);
  // Without a catalogue both texts are empty and only the background and the line are drawn.
  const QString eyebrow = l10n ? l10n->analytics_headerEyebrow().toUpper() : QString();
  const QString title = l10n ? l10n->analytics_headerTitle() : QString();
  // Leaves out both side paddings, the button and a gap of 12 px before it; a very narrow bar
  // gives 0 and not a negative width.
  const int room = qMax(0, width() - 2 * kBarPadding - AnalyticsRefreshButton::kSide - 12);
  const QFont eyebrowFont = kv_paint::font(this, 11, 700, 1.2);
  const QFont titleFont = kv_paint::font(this, 22, 800, -0.4);
  const QFontMetricsF em(eyebrowFont);
  const QFontMetricsF tm(titleFont);
  // Centres the two lines and the 2 px between them in the row: with heights of 14 and 28, top is
  // (72 - 14 - 2 - 28) / 2 = 14 and the title starts at 30.
  const double top = (kBarRowHeight - em.height() - 2 - tm.height()) / 2;
  const QRect eyebrowRect(kBarPadding, qRound(top), room, qCeil(em.height()));
  const QRect titleRect(kBarPadding, qRound(top + em.height() + 2), room, qCeil(tm.height()));
  p.setFont(eyebrowFont);
  p.setPen(t.muted);
  p.drawText(QStyle::visualRect(layoutDirection(), rect(), eyebrowRect), Qt::AlignLeft | Qt::AlignVCenter,
             em.elidedText(eyebrow, Qt::ElideRight, room));
  p.setFont(titleFont);
  p.setPen(t.ink);
  p.drawText(QStyle::visualRect(layoutDirection(), rect(), titleRect), Qt::AlignLeft | Qt::AlignVCenter,
             tm.elidedText(title, Qt::ElideRight, room));

  // The progress line: a stripe of the accent sliding along the raised surface.
  if (_lineHeight > 0) {
    const QRectF line(0, kBarRowHeight, width(), _lineHeight);
    p.fillRect(line, t.subtle);
    const double phase = _indeterminate.currentValue().toDouble();
    const double stripe = width() * 0.35;
    // The stripe starts just outside one edge and ends just outside the other, so the loop
    // restarts out of sight. At a width of 400 it is 140 wide and x runs from -140 to 400, with
    // 130 at half time. Right to left, the mirrored x starts at 400 and ends at -140.
    double x = -stripe + phase * (width() + stripe);
    if (layoutDirection() == Qt::RightToLeft) x = width() - x - stripe;
    // The intersection cuts off the part of the stripe beyond the edges of the line.
    p.fillRect(QRectF(x, line.top(), stripe, line.height()).intersected(line), t.accent);
  }
}
