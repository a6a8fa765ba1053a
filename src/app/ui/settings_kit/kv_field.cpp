/*
 * Runs a dropdown trigger and the menu that hangs below it, both driven by the shape the owner
 * hands in. setShape stores the shape and repaints at once, but showing or hiding the menu waits
 * for _sync, which is posted to the event loop. The owner's open flag and _menuShowing may
 * therefore differ until that sync has run. The menu is a child of the overlay host, not of the
 * field, so placeMenu recomputes its geometry when the field or a watched ancestor moves or
 * resizes. Clicks, outside taps and row choices reach the owner through copied callbacks.
 */
#include "ui/settings_kit/kv_field.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QtMath>

#include "ui/kv/kv_paint.h"
#include "ui/settings_kit/kv_tap_group.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// sizeHint, minimumSizeHint and _buildTriggerRow add up the same distances, so a part added to one
// of them has to be added to the others.
constexpr int kPadStart = 14;
constexpr int kPadEnd = 12;
constexpr int kPadV = 10;
constexpr int kIcon = 20;
constexpr int kIconGap = 12;
constexpr int kChevronSize = 20;
constexpr int kChevronGap = 8;
constexpr int kLineGap = 2;
constexpr double kLabelSize = 10.5;
constexpr double kValueSize = 15;

// The outline of `rect` without its bottom edge, the top corners rounded: the frame of an open
// field, which the menu continues below.
QPainterPath openFrame(const QRectF& rect, double radius) {
  QPainterPath path;
  path.moveTo(rect.bottomLeft());
  path.lineTo(rect.left(), rect.top() + radius);
  // Angles count counter-clockwise from three o'clock: from 180, a sweep of -90 runs clockwise
  // from the left edge to the top one. The second corner goes on from 90 to 0 at the right edge.
  path.arcTo(QRectF(rect.left(), rect.top(), 2 * radius, 2 * radius), 180, -90);
  path.lineTo(rect.right() - radius, rect.top());
  path.arcTo(QRectF(rect.right() - 2 * radius, rect.top(), 2 * radius, 2 * radius), 90, -90);
  path.lineTo(rect.bottomRight());
  return path;
}

}  // namespace

KVFieldState::KVFieldState(QWidget* parent) : QAbstractButton(parent), _tapGroup(new KVTapGroup(this)) {
  connect(this, &QAbstractButton::clicked, this, [this] { run(_shape.onToggle); });
  setProperty(keyboard_focus::kCornerRadiusProperty, kRadius);
  // The trigger counts as inside the group. Otherwise a tap on the trigger of an open field would
  // ask the owner to close and to toggle at once.
  _tapGroup->addMember(this);
  _tapGroup->onTapOutside = [this] { run(_shape.onClose); };
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

KVFieldState::~KVFieldState() {
  watchAncestors(false);
  // The outside-tap callback reads _shape, so listening stops before the field's members are
  // destroyed.
  _tapGroup->setListening(false);
  // The overlay goes with the field. The field may be removed from inside a tap on one of the
  // menu's rows, so the menu is emptied and hidden now and deleted at a later turn.
  if (_menu) {
    _menu->hide();
    // Empty properties also drop the select callback, which holds a pointer to this field; the
    // menu outlives the field until its deferred deletion.
    _menu->setProps({});
    _menu->deleteLater();
  }
}

void KVFieldState::setShape(Shape shape) {
  _shape = std::move(shape);
  // Outside taps follow the owner's flag at once, without waiting for the menu to be shown or
  // hidden.
  _tapGroup->setListening(_shape.open);
  setAccessibleName(_shape.label);
  setAccessibleDescription(_shape.valueText);
  updateGeometry();
  update();
  // An existing menu gets its new rows right away, so a changed selection or label shows without a
  // sync. Before the first opening there is no menu to update.
  if (_menu) _buildOverlayMenu();
  if (_shouldShowMenu() != _menuShowing) _scheduleSync();
}

void KVFieldState::_scheduleSync() {
  // One posted call serves the whole turn. If the owner opens and closes again before it runs,
  // _sync finds the flag equal to _menuShowing and does nothing.
  if (_syncPending) return;
  _syncPending = true;
  // Posted to the field: a field that is gone by then takes the sync with it.
  QMetaObject::invokeMethod(this, [this] { _sync(); }, Qt::QueuedConnection);
}

void KVFieldState::_sync() {
  _syncPending = false;
  if (_shouldShowMenu() && !_menuShowing) {
    // Set before the menu is built and placed, because placeMenu hides the menu while this flag is
    // false. The signal goes out last, when flag, filters and geometry agree.
    _menuShowing = true;
    _buildOverlayMenu();
    watchAncestors(true);
    placeMenu();
    Q_EMIT menuShowingChanged(true);
  } else if (!_shouldShowMenu() && _menuShowing) {
    _menuShowing = false;
    watchAncestors(false);
    placeMenu();
    Q_EMIT menuShowingChanged(false);
  }
}

void KVFieldState::_buildOverlayMenu() {
  if (!_menu) {
    // The host is the parent so that the menu can reach beyond the field's own bounds and cover
    // what lies below. It stays hidden until placeMenu has given it a geometry.
    _menu = new KVSimpleMenu({}, ModalOverlay::hostFor(this));
    _menu->hide();
    _tapGroup->addMember(_menu);
  }
  _menu->setProps({.entries = _shape.entries, .onSelect = [this](int index) { selectAt(index); }});
  if (_menuShowing) placeMenu();
}

void KVFieldState::placeMenu() {
  if (!_menu) return;
  QWidget* host = ModalOverlay::hostFor(this);
  // An open field on a hidden page keeps _menuShowing but draws no menu. A field that is its own
  // host has nothing around it to hang the menu in.
  const bool drawn = _menuShowing && isVisible() && host != this;
  if (!drawn) {
    _menu->hide();
    return;
  }
  // The field may have moved to another window since the menu was made. setParent hides the
  // widget, so the visibility check at the end shows and raises it again.
  if (_menu->parentWidget() != host) _menu->setParent(host);
  const int w = _menuWidth > 0 ? qRound(_menuWidth) : _menu->sizeHint().width();
  const int h = _menu->heightForWidth(w);
  // The menu hangs from the trigger's bottom corner at the start of the line.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // For a field 300 wide with its left edge at x 20 in the host, the corner is at 20, or at 320 in
  // a right-to-left layout. There the menu's width is taken off again, so a menu of 300 starts at
  // 20 both ways.
  const QPoint corner = mapTo(host, QPoint(rtl ? width() : 0, height()));
  _menu->setLayoutDirection(layoutDirection());
  _menu->setGeometry(rtl ? corner.x() - w : corner.x(), corner.y(), w, h);
  if (!_menu->isVisible()) {
    _menu->show();
    _menu->raise();
  }
}

// While the menu shows, it follows every move of the trigger, also one of a view around it (a
// scrolling page moves its content).
void KVFieldState::watchAncestors(bool watch) {
  // The old filters always go first, so a repeated call rebuilds the list for the current parents.
  // A widget deleted meanwhile has left a null pointer and is skipped.
  for (const QPointer<QWidget>& w : std::as_const(_watched)) {
    if (w) w->removeEventFilter(this);
  }
  _watched.clear();
  if (!watch) return;
  const QWidget* host = ModalOverlay::hostFor(this);
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    w->installEventFilter(this);
    _watched << w;
    // Moves above the host carry field and menu along together, so the walk ends there.
    if (w == host) break;
  }
}

bool KVFieldState::eventFilter(QObject* watched, QEvent* event) {
  if (_menuShowing && _watched.contains(qobject_cast<QWidget*>(watched))) {
    switch (event->type()) {
      // An ancestor was put elsewhere, so the chain above it is a different one and has to be
      // collected anew before placing.
      case QEvent::ParentChange:
        watchAncestors(true);
        placeMenu();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        placeMenu();
        break;
      default:
        break;
    }
  }
  // The events are only observed; they go on to the ancestor as usual.
  return QAbstractButton::eventFilter(watched, event);
}

void KVFieldState::run(const std::function<void()>& callback) {
  if (!callback) return;
  // The owner may hand the field new properties, or remove it, from the callback.
  const std::function<void()> copy = callback;
  copy();
}

void KVFieldState::selectAt(int index) {
  if (!_shape.onSelect) return;
  // The owner's reaction often ends in setShape, which replaces _shape.onSelect while it is still
  // running; the copy keeps the called function alive. The index is not checked here but in the
  // callback that KVField supplies.
  const std::function<void(int)> onSelect = _shape.onSelect;
  onSelect(index);
}

QFont KVFieldState::labelFont() const { return kv_paint::font(this, kLabelSize, 700, 0.6); }
QFont KVFieldState::valueFont() const { return kv_paint::font(this, kValueSize, 600, -0.1); }

KVFieldState::TriggerRow KVFieldState::_buildTriggerRow() const {
  const QFontMetricsF labelMetrics(labelFont());
  const QFontMetricsF valueMetrics(valueFont());
  const double lines = labelMetrics.height() + kLineGap + valueMetrics.height();
  const double top = (height() - lines) / 2;
  // Positions are worked out left to right; paintEvent mirrors them. At a width of 300 with an
  // icon, the texts start at 14 + 20 + 12 = 46, the chevron at 300 - 12 - 20 = 268, and the texts
  // get 268 - 8 - 46 = 214.
  TriggerRow row;
  double x = kPadStart;
  if (!_shape.icon.isNull()) {
    row.icon = QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon);
    x += kIcon + kIconGap;
  }
  const double chevronX = width() - kPadEnd - kChevronSize;
  row.chevron = QRectF(chevronX, (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize);
  const double textWidth = qMax(0.0, chevronX - kChevronGap - x);
  row.label = QRectF(x, top, textWidth, labelMetrics.height());
  row.value = QRectF(x, top + labelMetrics.height() + kLineGap, textWidth, valueMetrics.height());
  return row;
}

QSize KVFieldState::sizeHint() const {
  const QFontMetricsF labelMetrics(labelFont());
  const QFontMetricsF valueMetrics(valueFont());
  // The label is measured in upper case, as it is painted, since capitals usually run wider.
  const double text = qMax(labelMetrics.horizontalAdvance(_shape.label.toUpper()), valueMetrics.horizontalAdvance(_shape.valueText));
  const double iconPart = _shape.icon.isNull() ? 0 : kIcon + kIconGap;
  const double w = kPadStart + iconPart + text + kChevronGap + kChevronSize + kPadEnd;
  const double h = kPadV + labelMetrics.height() + kLineGap + valueMetrics.height() + kPadV;
  // The spare pixel keeps rounding from cutting a text that should just fit. With an icon and a
  // text of 100, the width is 14 + 32 + 100 + 8 + 20 + 12 + 1 = 187.
  return {qCeil(w) + 1, qCeil(h)};
}

QSize KVFieldState::minimumSizeHint() const {
  const int iconPart = _shape.icon.isNull() ? 0 : kIcon + kIconGap;
  // The texts are elided when painted, so 40 pixels are enough for them: 94 in all without an
  // icon, 126 with one.
  return {kPadStart + iconPart + 40 + kChevronGap + kChevronSize + kPadEnd, sizeHint().height()};
}

void KVFieldState::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const KvTokens& t = KvTokens::of(this);
  const QColor primary = AppTheme::of(this).colorScheme.primary;
  // The owner's flag counts here, not _menuShowing, so the trigger may look open slightly before
  // the menu appears.
  const bool open = _shouldShowMenu();
  if (open) {
    // Half a pixel inward, the one-pixel pen falls on whole pixels. The bottom is not inset, so
    // the sides run down to the menu.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    QPainterPath fill = openFrame(box, kRadius);
    // The fill is closed, while the stroke below uses a fresh open path and so draws no line along
    // the bottom.
    fill.closeSubpath();
    painter.fillPath(fill, t.surface);
    painter.strokePath(openFrame(box, kRadius), QPen(primary, 1));
  } else {
    const bool focused = _keyboardFocus && hasFocus();
    kv_paint::paintBox(painter, rect(), kRadius, t.surface, focused ? primary : t.line, 1);
  }

  const TriggerRow row = _buildTriggerRow();
  const auto visual = [this](const QRectF& r) { return QRectF(QStyle::visualRect(layoutDirection(), rect(), r.toAlignedRect())); };
  if (!_shape.icon.isNull()) {
    material_symbols::paint(painter, visual(row.icon), _shape.icon, t.mutedText, layoutDirection());
  }
  const QFont label = labelFont();
  painter.setFont(label);
  painter.setPen(t.mutedText);
  const QString labelText = kv_paint::elidedLine(_shape.label.toUpper(), label, row.label.width(), layoutDirection());
  painter.drawText(visual(row.label), labelText, kv_paint::lineOption(labelText, layoutDirection()));
  const QFont value = valueFont();
  painter.setFont(value);
  painter.setPen(t.text);
  const QString valueText = kv_paint::elidedLine(_shape.valueText, value, row.value.width(), layoutDirection());
  painter.drawText(visual(row.value), valueText, kv_paint::lineOption(valueText, layoutDirection()));
  // The chevron points down, and up (half a turn) while the field is open.
  const QRectF chevron = visual(row.chevron);
  painter.save();
  if (open) {
    // Moving the origin to the chevron's centre and back makes it turn in place rather than around
    // the widget's corner.
    painter.translate(chevron.center());
    painter.rotate(180);
    painter.translate(-chevron.center());
  }
  material_symbols::paint(painter, chevron, kChevron, open ? primary : t.mutedText, layoutDirection());
  painter.restore();
}

void KVFieldState::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // The menu is as wide as the trigger. Until the first resize this is 0, and placeMenu falls back
  // to the menu's own size hint.
  _menuWidth = width();
  placeMenu();
}

void KVFieldState::moveEvent(QMoveEvent* event) {
  QAbstractButton::moveEvent(event);
  placeMenu();
}

void KVFieldState::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  placeMenu();
}

void KVFieldState::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  // isVisible() is already false here, so the menu is hidden although the owner still counts the
  // field as open; showEvent brings it back.
  placeMenu();
}

void KVFieldState::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::FontChange) updateGeometry();
  if (!_menuShowing) return;
  // The event filter sees the ancestors' parent changes, not the field's own, which arrive here.
  if (event->type() == QEvent::ParentChange) watchAncestors(true);
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::LayoutDirectionChange) placeMenu();
}

void KVFieldState::focusInEvent(QFocusEvent* event) {
  _keyboardFocus = kv_paint::isKeyboardFocus(event->reason());
  update();
  QAbstractButton::focusInEvent(event);
}

void KVFieldState::focusOutEvent(QFocusEvent* event) {
  _keyboardFocus = false;
  update();
  QAbstractButton::focusOutEvent(event);
}
