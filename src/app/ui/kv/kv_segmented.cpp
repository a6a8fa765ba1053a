/*
 * Lays out a row of child buttons in a painted tray and reports the id of the one pressed. The
 * control paints the tray, the raised selected box and the highlight; the buttons paint only icon,
 * label and lock above them, so their hover and focus changes ask the owner to repaint. A button
 * stores just its index and reads its tab from the owner's props, which is why new props must end
 * in a sync or a rebuild. A press never changes the selection here: it runs the callback, and the
 * selection moves when setProps brings another selectedId.
 */
#include "ui/kv/kv_segmented.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QtMath>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_paint.h"
#include "ui/theme/keyboard_focus.h"
#include "ui/theme/kv_tokens.h"

namespace {

// Sizes in logical pixels. sizeHint, minimumSizeHint and paintEvent must add up the same parts, or
// a label would be shortened even at its preferred width.
constexpr int kPadH = 16;
constexpr int kPadV = 8;
constexpr int kIcon = 17;
constexpr int kIconGap = 7;
constexpr int kLock = 13;
constexpr int kLockGap = 6;
constexpr double kFontSize = 13;
constexpr double kLetterSpacing = -0.1;

}  // namespace

// A segment is a button: the pointer, Space, Return and Enter press it; one that does not react is
// disabled (it still hears the pointer come and go, for its reason).
class KvSegmented::Segment : public QAbstractButton {
 public:
  Segment(KvSegmented* owner, int index) : QAbstractButton(owner), _owner(owner), _index(index) {
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
      if (_owner->reacts(_index)) _owner->choose(_index);
    });
    _tooltipTimer.setSingleShot(true);
    _tooltipTimer.setInterval(kTooltipDelayMs);
    // The wait may end after the pointer has gone, so its presence is checked again. The reason
    // appears below the middle of the segment.
    QObject::connect(&_tooltipTimer, &QTimer::timeout, this, [this] {
      if (underMouse() || _hovered) QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), tab().disabledTooltip, this);
    });
    sync();
  }

  // The index must be valid in the owner's current tabs; the reference lasts only as long as those
  // props.
  const KvSegmentTab& tab() const { return _owner->_props.tabs.at(_index); }
  bool hovered() const { return _hovered; }
  bool keyboardFocus() const { return _keyboardFocus && hasFocus(); }

  // Brings the button in line with its tab and the owner's callback. It runs on creation and again
  // when setProps keeps the tabs, because a callback that was added or removed changes what
  // reacts.
  void sync() {
    const bool reacts = _owner->reacts(_index);
    setEnabled(reacts);
    // Three cases: a disabled tab forbids, a reacting one invites a press, and an enabled tab
    // without a callback keeps the plain arrow.
    setCursor(tab().disabled ? Qt::ForbiddenCursor : reacts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(reacts ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleName(tab().label);
    setProperty(keyboard_focus::kCornerRadiusProperty, kSegmentRadius);
    setAccessibleDescription(tab().disabled ? tab().disabledTooltip : QString());
    updateGeometry();
    update();
  }

  // Hides QWidget::font, which isn't virtual: the helper, given a QWidget pointer, reads the
  // widget's own font as its base, so this doesn't call itself.
  QFont font() const { return kv_paint::font(this, kFontSize, 600, kLetterSpacing); }
  QTextOption labelOption(const QString& label) const { return kv_paint::lineOption(label, layoutDirection()); }

  QSize sizeHint() const override {
    const QFont f = font();
    const QFontMetricsF metrics(f);
    // A label 40.2 wide with an icon and no lock needs 16 + 40.2 + 16 + 24 = 96.2, rounded up to
    // 97 so that the label still fits whole.
    double w = kPadH + kv_paint::lineWidth(tab().label, f, labelOption(tab().label)) + kPadH;
    if (!tab().icon.isNull()) w += kIcon + kIconGap;
    if (tab().disabled) w += kLockGap + kLock;
    const double h = kPadV + qMax<double>(kIcon, metrics.height()) + kPadV;
    return {qCeil(w), qCeil(h)};
  }
  QSize minimumSizeHint() const override {
    // Room for about one character beside the fixed parts: 45 for a bare label, 69 with an icon.
    int w = 2 * kPadH + qCeil(kFontSize);
    if (!tab().icon.isNull()) w += kIcon + kIconGap;
    if (tab().disabled) w += kLockGap + kLock;
    return {w, sizeHint().height()};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (tab().disabled) painter.setOpacity(kDisabledOpacity);
    const KvTokens& t = KvTokens::of(this);
    const QColor color = _owner->isSelected(_index) ? t.text : t.mutedText;
    const QFont f = font();
    // Icon, label and lock sit together in the middle, in reading order; the label gives way.
    const double iconPart = tab().icon.isNull() ? 0 : kIcon + kIconGap;
    const double lockPart = tab().disabled ? kLockGap + kLock : 0;
    // What the label may take once padding, icon and lock are served. At width 120 with an icon
    // that is 120 - 32 - 24 = 64; a label 40 wide then starts the group at x = (120 - 24 - 40) / 2
    // = 28.
    const double room = qMax(0.0, width() - 2.0 * kPadH - iconPart - lockPart);
    const QString label = kv_paint::elidedLine(tab().label, f, room, labelOption(tab().label));
    const double labelWidth = qMin(room, kv_paint::lineWidth(label, f, labelOption(label)));
    double x = qMax<double>(kPadH, (width() - iconPart - labelWidth - lockPart) / 2);
    // Positions are computed left to right and mirrored here for a right-to-left layout; the
    // rectangle is also widened to whole pixels.
    const auto visual = [this](const QRectF& r) { return QStyle::visualRect(layoutDirection(), rect(), r.toAlignedRect()); };
    if (!tab().icon.isNull()) {
      material_symbols::paint(painter, visual(QRectF(x, (height() - kIcon) / 2.0, kIcon, kIcon)), tab().icon, color,
                              layoutDirection());
      x += iconPart;
    }
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(QRectF(visual(QRectF(x, 0, labelWidth + 1, height()))), label, labelOption(label));
    x += labelWidth;
    if (tab().disabled) {
      material_symbols::paint(painter, visual(QRectF(x + kLockGap, (height() - kLock) / 2.0, kLock, kLock)), kLockIcon,
                              color, layoutDirection());
    }
  }
  void enterEvent(QEnterEvent* event) override {
    _hovered = true;
    if (tab().disabled && !tab().disabledTooltip.isEmpty()) _tooltipTimer.start();
    // The highlight lies in the owner's painting, so repainting only this button would not show
    // it.
    _owner->update();
    QAbstractButton::enterEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    _hovered = false;
    if (_tooltipTimer.isActive()) _tooltipTimer.stop();
    // Tooltips are shared by the whole application; comparing the text avoids hiding one that
    // another widget has shown.
    if (QToolTip::isVisible() && QToolTip::text() == tab().disabledTooltip) QToolTip::hideText();
    _owner->update();
    QAbstractButton::leaveEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    // Remembers how focus arrived, since hasFocus alone can't tell a Tab from a click.
    _keyboardFocus = kv_paint::isKeyboardFocus(event->reason());
    _owner->update();
    QAbstractButton::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    _keyboardFocus = false;
    _owner->update();
    QAbstractButton::focusOutEvent(event);
  }
  bool event(QEvent* event) override {
    // The reason of a disabled segment is shown by the timer above, not by the toolkit's delay.
    if (event->type() == QEvent::ToolTip) return true;
    return QAbstractButton::event(event);
  }

 private:
  KvSegmented* _owner;
  int _index;
  bool _hovered = false;
  bool _keyboardFocus = false;
  QTimer _tooltipTimer;
};

KvSegmented::KvSegmented(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  rebuildSegments();
}

void KvSegmented::setProps(Props props) {
  // Compared before the move below overwrites the old props. A change of selection or callback
  // alone keeps the buttons, and with them their hover, focus and running tooltip timer.
  const bool sameTabs = props.tabs == _props.tabs && props.expand == _props.expand;
  _props = std::move(props);
  if (sameTabs) {
    for (Segment* s : _segments) s->sync();
    placeSegments();
  } else {
    rebuildSegments();
  }
  update();
}

void KvSegmented::rebuildSegments() {
  for (Segment* s : _segments) {
    s->hide();
    // Deletion is deferred because setProps may be called from the callback of a press, while the
    // pressed button is still emitting its signal.
    s->deleteLater();
  }
  _segments.clear();
  for (int i = 0; i < _props.tabs.size(); ++i) {
    auto* segment = new Segment(this, i);
    _segments << segment;
    segment->show();  // with the control, or now when it shows already
  }
  setSizePolicy(_props.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  // The control's size may stay the same, in which case no resize event would place the new
  // buttons.
  placeSegments();
}

QList<int> KvSegmented::shareByNeed(const QList<int>& needs, int room) {
  const qsizetype n = needs.size();
  QList<int> widths(n, 0);
  if (n == 0) return widths;
  room = qMax(room, 0);
  qint64 total = 0;
  for (const int need : needs) total += qMax(need, 0);
  const bool spare = total <= room;
  // The segments on a common width: with room to spare those that need less (widened to it),
  // short of room those that need more (narrowed to it). The others get what they need.
  QList<bool> common(n, true);
  double level = 0;
  // Every unsettled round takes at least one segment off the common width and none returns, so the
  // loop ends.
  for (bool settled = false; !settled;) {
    qint64 rest = room;
    qsizetype count = 0;
    for (qsizetype i = 0; i < n; ++i) {
      if (common.at(i)) ++count;
      else rest -= qMax(needs.at(i), 0);
    }
    level = count > 0 ? qMax(0.0, double(rest) / double(count)) : 0;
    settled = true;
    for (qsizetype i = 0; i < n; ++i) {
      const int need = qMax(needs.at(i), 0);
      if (common.at(i) && (spare ? need > level : need < level)) {
        common[i] = false;
        settled = false;
      }
    }
  }
  qint64 used = 0;
  for (qsizetype i = 0; i < n; ++i) {
    widths[i] = common.at(i) ? int(level) : qMax(needs.at(i), 0);
    used += widths.at(i);
  }
  // The pixels the common width leaves over go one each to the first segments on it.
  for (qsizetype i = 0; i < n && used < room; ++i) {
    if (!common.at(i)) continue;
    ++widths[i];
    ++used;
  }
  return widths;
}

void KvSegmented::placeSegments() {
  if (_segments.isEmpty()) return;
  const QRect inner = rect().marginsRemoved(QMargins(kInset, kInset, kInset, kInset));
  QList<int> needs;
  for (Segment* s : std::as_const(_segments)) needs << s->sizeHint().width();
  const int gaps = kGap * int(_segments.size() - 1);
  // With three segments in a control 312 wide, the insets leave 304 and two gaps leave 300 to
  // share.
  const QList<int> widths = shareByNeed(needs, inner.width() - gaps);
  int x = inner.left();
  for (qsizetype i = 0; i < _segments.size(); ++i) {
    Segment* s = _segments.at(i);
    const int h = qMin(inner.height(), s->sizeHint().height());
    // Boxes are laid out left to right and mirrored as a whole in the next line, so the first tab
    // stands at the leading edge.
    const QRect box(x, inner.top() + (inner.height() - h) / 2, widths.at(i), h);
    s->setGeometry(QStyle::visualRect(layoutDirection(), rect(), box));
    x += widths.at(i) + kGap;
  }
  update();
}

void KvSegmented::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSegments();
}

void KvSegmented::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::StyleChange) {
    // Label widths depend on font and style, and the order on the direction, so both the hints and
    // the placement are renewed.
    updateGeometry();
    placeSegments();
  }
}

QList<QWidget*> KvSegmented::segments() const {
  QList<QWidget*> out;
  for (Segment* s : _segments) out << s;
  return out;
}

bool KvSegmented::isSelected(int index) const {
  // An id that matches no tab selects nothing; tabs with equal ids would all count as selected.
  return index >= 0 && index < _props.tabs.size() && _props.tabs.at(index).id == _props.selectedId;
}

bool KvSegmented::reacts(int index) const {
  return bool(_props.onChanged) && index >= 0 && index < _props.tabs.size() && !_props.tabs.at(index).disabled;
}

bool KvSegmented::isHighlighted(int index) const {
  // The bound on _segments is checked separately because between new props and the rebuild the two
  // lists can differ in length.
  if (!reacts(index) || isSelected(index) || index >= _segments.size()) return false;
  return _segments.at(index)->hovered() || _segments.at(index)->keyboardFocus();
}

void KvSegmented::choose(int index) {
  if (!reacts(index)) return;
  // The callback may call setProps, which replaces the stored function; the copy keeps the running
  // one alive.
  const std::function<void(const QString&)> onChanged = _props.onChanged;
  onChanged(_props.tabs.at(index).id);
}

QSize KvSegmented::sizeHint() const {
  // Two insets plus the gaps between segments: 8 + 4 = 12 for three, before their own widths. The
  // qMax keeps an empty control from counting a negative gap.
  int w = 2 * kInset + kGap * int(qMax<qsizetype>(0, _segments.size() - 1));
  int h = 0;
  for (Segment* s : _segments) {
    const QSize hint = s->sizeHint();
    w += hint.width();
    h = qMax(h, hint.height());
  }
  return {w, h + 2 * kInset};
}

QSize KvSegmented::minimumSizeHint() const {
  // Expanded, the segments give way to whatever width the row has; else each keeps its minimum.
  QSize s = sizeHint();
  s.setWidth(2 * kInset + kGap * int(qMax<qsizetype>(0, _segments.size() - 1)));
  if (!_props.expand)
    for (Segment* segment : _segments) s.rwidth() += segment->minimumSizeHint().width();
  return s;
}

void KvSegmented::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  kv_paint::paintBox(painter, rect(), kRadius, t.raisedSurface, t.line, 1);
  for (int i = 0; i < _segments.size(); ++i) {
    const QRectF box = _segments.at(i)->geometry();
    if (isSelected(i)) {
      // The shadow goes first so that the surface covers its middle and only the soft rim remains
      // visible.
      kv_paint::paintShadow(painter, box, kSegmentRadius, QColor::fromRgba(kSelectedShadow), QPointF(0, 1), 3);
      kv_paint::paintBox(painter, box, kSegmentRadius, t.surface, Qt::transparent, 0);
    } else if (isHighlighted(i)) {
      kv_paint::paintBox(painter, box, kSegmentRadius, kvWithOpacity(t.surface, 0.6), Qt::transparent, 0);
    }
  }
}
