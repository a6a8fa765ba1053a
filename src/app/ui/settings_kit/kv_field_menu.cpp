/*
 * Draws the list of choices under an open dropdown field and reports which row was tapped.
 * KVSimpleMenu keeps one KVMenuRow per entry inside a scroll area and matches the rows to the
 * entries again on each setProps. A tap runs the row's callback, which calls select with the row's
 * index, and select passes it to the menu's current onSelect. The menu does not hide itself after
 * a choice; that is left to its user. Rows and menu paint their own shapes, and the last row's
 * corners have to fit inside the menu's frame.
 */
#include "ui/settings_kit/kv_field_menu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/kv/kv_color.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/settings_kit/settings_glyph.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"

namespace {

constexpr SymbolIcon kCheckIcon{0xE5CA};  // check
constexpr int kBorder = 1;

QColor primaryOf(const QWidget* context) { return AppTheme::of(context).colorScheme.primary; }

// `rect` with square top corners and the bottom ones rounded by `radius`.
QPainterPath bottomRounded(const QRectF& rect, double radius) {
  // The radius is held to half the shorter side, so the two arcs cannot overlap: a box 100 wide
  // and 10 high with a radius of 12 gets 5.
  const double r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
  QPainterPath path;
  path.moveTo(rect.topLeft());
  path.lineTo(rect.topRight());
  path.lineTo(rect.right(), rect.bottom() - r);
  // From 0 the arc sweeps clockwise from the right edge down to the bottom; the next one goes on
  // from 270 to the left edge.
  path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
  path.lineTo(rect.left() + r, rect.bottom());
  path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
  path.closeSubpath();
  return path;
}

}  // namespace

KVMenuRow::KVMenuRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(10);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  _label = new KvLabel({.fontSize = 14, .maxLines = 1}, this);
  _subtitle = new KvLabel({.fontSize = 12, .color = &KvTokens::mutedText, .maxLines = 2}, this);
  texts->addWidget(_label);
  texts->addWidget(_subtitle);
  row->addLayout(texts, 1);
  _check = new SettingsGlyph({.icon = kCheckIcon, .size = kCheck}, this);
  row->addWidget(_check, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  applyProps();
}

void KVMenuRow::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

void KVMenuRow::applyProps() {
  // Starting from the label's present properties keeps the font size and the one-line limit set in
  // the constructor; text and weight are all that change.
  KvLabel::Props label = _label->props();
  label.text = _props.label;
  label.fontWeight = _props.selected ? 700 : 400;
  _label->setProps(std::move(label));
  _subtitle->setText(_props.subtitle.value_or(QString()));
  // A subtitle that is present but empty is hidden too, so it leaves no blank line under the
  // label.
  _subtitle->setVisible(_props.subtitle.has_value() && !_props.subtitle->isEmpty());
  // These properties are built from scratch, so icon and size have to be given again along with
  // the colour.
  _check->setProps({.icon = kCheckIcon, .color = checkColor(), .size = kCheck});
  _check->setVisible(_props.selected);
  setAccessibleName(_props.label);
  update();
}

QColor KVMenuRow::highlightColor() const { return kvWithOpacity(primaryOf(this), kHighlightOpacity); }
QColor KVMenuRow::checkColor() const { return primaryOf(this); }

void KVMenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  QColor fill = Qt::transparent;
  // Selection wins over hover, so the current choice looks the same under the pointer.
  if (_props.selected) {
    fill = highlightColor();
  } else if (_hovered) {
    fill = t.raisedSurface;
  }
  if (fill.alpha() > 0) {
    // The last row follows the menu's rounded bottom corners.
    if (_props.divider) {
      painter.fillRect(rect(), fill);
    } else {
      // The row lies inside the border, so its radius is smaller by the border's width and its
      // curve runs parallel to the frame's.
      painter.fillPath(bottomRounded(rect(), KVSimpleMenu::kRadius - kBorder), fill);
    }
  }
  // Drawn after the fill, which would otherwise cover it.
  if (_props.divider) painter.fillRect(QRectF(0, height() - 1, width(), 1), t.line);
}

void KVMenuRow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The check mark is drawn in the primary colour of the theme where the row is now.
  if (event->type() == QEvent::PaletteChange) _check->setProps({.icon = kCheckIcon, .color = checkColor(), .size = kCheck});
}

void KVMenuRow::enterEvent(QEnterEvent* event) {
  _hovered = true;
  update();
  QWidget::enterEvent(event);
}

void KVMenuRow::leaveEvent(QEvent* event) {
  _hovered = false;
  _pressed = false;
  update();
  QWidget::leaveEvent(event);
}

void KVMenuRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Accepting the press keeps it from passing to the parent widget, and the matching release
    // comes to this row.
    _pressed = true;
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void KVMenuRow::mouseReleaseEvent(QMouseEvent* event) {
  if (!_pressed || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  _pressed = false;
  event->accept();
  // Releasing outside the row cancels the tap, so a press can be taken back by dragging away.
  if (!rect().contains(event->position().toPoint()) || !_props.onTap) return;
  // The callback may rebuild or remove the menu: it is copied, and nothing is touched after it.
  const std::function<void()> onTap = _props.onTap;
  onTap();
}

KVSimpleMenu::KVSimpleMenu(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  auto* frame = new QVBoxLayout(this);
  // The margin keeps the scroll area off the outline, which the menu paints on itself beneath its
  // children.
  frame->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  frame->setSpacing(0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  // The list is stretched to the viewport's width, so labels wrap or shorten instead of scrolling
  // sideways.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _scroll->viewport()->setAutoFillBackground(false);
  _list = new QWidget();
  _column = new QVBoxLayout(_list);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _column->setAlignment(Qt::AlignTop);
  // The scroll area takes ownership of the list here, which is why it was made without a parent.
  _scroll->setWidget(_list);
  _list->setAutoFillBackground(false);  // the scroll area turned it on: the menu's surface shows through
  frame->addWidget(_scroll);
  applyProps();
}

void KVSimpleMenu::setProps(Props props) {
  _props = std::move(props);
  applyProps();
}

// Rows are reused in place; a row that is no longer needed goes at a later turn, since the tap that
// led here may still be running inside it.
void KVSimpleMenu::applyProps() {
  const qsizetype count = _props.entries.size();
  // Surplus rows go from the end, so the rows that stay keep their positions and the index in
  // their callback remains right.
  while (_rows.size() > count) {
    KVMenuRow* row = _rows.takeLast();
    _column->removeWidget(row);
    row->hide();
    row->deleteLater();
  }
  for (qsizetype i = 0; i < count; ++i) {
    const KVMenuEntry& entry = _props.entries.at(i);
    // The callback holds the position and not the entry, and looks up onSelect when tapped, so it
    // uses the menu's latest properties. With three entries, rows 0 and 1 get a divider and row 2
    // does not.
    KVMenuRow::Props props{.label = entry.label, .subtitle = entry.subtitle, .selected = entry.selected,
                           .divider = i + 1 < count, .onTap = [this, i] { select(int(i)); }};
    if (i < _rows.size()) {
      _rows.at(i)->setProps(std::move(props));
    } else {
      auto* row = new KVMenuRow(std::move(props), _list);
      _rows << row;
      _column->addWidget(row);
    }
  }
  updateGeometry();
  update();
}

void KVSimpleMenu::select(int index) {
  if (!_props.onSelect) return;
  // The callback may call setProps on this menu and so replace the stored function during its own
  // call; the copy stays valid.
  const std::function<void(int)> onSelect = _props.onSelect;
  onSelect(index);
}

int KVSimpleMenu::heightForWidth(int width) const {
  // The rows get the width between the side borders: 278 of 280. Four rows of 40 then make 4 * 40
  // + 2 = 162 in height, and beyond kMaxHeight the list scrolls. An empty menu is 2 high, just its
  // borders.
  const int inner = qMax(0, width - 2 * kBorder);
  int rows = 0;
  for (const KVMenuRow* row : _rows) {
    rows += row->hasHeightForWidth() ? row->heightForWidth(inner) : row->sizeHint().height();
  }
  return qMin(kMaxHeight, rows + 2 * kBorder);
}

QSize KVSimpleMenu::sizeHint() const {
  int width = 0;
  for (const KVMenuRow* row : _rows) width = qMax(width, row->sizeHint().width());
  // Room for the scroll bar is counted even when the list is short, so the widest row still fits
  // once the bar appears.
  width += 2 * kBorder + _scroll->verticalScrollBar()->sizeHint().width();
  return {width, heightForWidth(width)};
}

void KVSimpleMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const KvTokens& t = KvTokens::of(this);
  // The sides and the bottom are inset by half a pixel for a sharp one-pixel line. The top stays
  // at 0, where the menu meets the trigger.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0, -0.5, -0.5);
  const QPainterPath shape = bottomRounded(box, kRadius);
  painter.fillPath(shape, t.surface);
  // The sides and the bottom continue the open field's frame; a thin line parts the menu from it.
  QPen frame(primaryOf(this), 1);
  painter.strokePath(shape, frame);
  // The closed outline has also stroked the top edge, so this line is painted last, over it, and
  // leaves the two side borders as they are.
  painter.fillRect(QRectF(kBorder, 0, width() - 2 * kBorder, 1), t.line);
}

void KVSimpleMenu::mousePressEvent(QMouseEvent* event) {
  // A press on the menu's own frame stays in the menu.
  event->accept();
}
