/*
 * Lays report cards out in rows of twelve columns and, in editing mode, wraps the cards so that
 * they can be dragged, dropped on and closed. New cells enter through the grid's setProps, which
 * rebuilds the wrappers around the card views and keeps the previous wrappers until no drag runs.
 * A press and move on a cell starts a QDrag that carries the card's name. The cell or tail zone
 * under the drop decodes that name and calls back through the grid to its owner, so the order of
 * cells changes only when the owner sets new props. Because a callback may come back into
 * setProps, callbacks are copied before they are called and widgets are deleted later, not at
 * once.
 */
#include "analytics/views/analytics_report_layout.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLayoutItem>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "analytics/analytics_log.h"
#include "analytics/views/analytics_dashboard_theme.h"
#include "ui/kv/kv_paint.h"
#include "ui/l10n/app_localizations.h"

namespace {

constexpr int kHighlightMs = 120;

// Blends linearly, `t` = 0 giving `from` and 1 giving `to`. Alpha is blended too, so a transparent
// `from` fades in.
QColor mix(const QColor& from, const QColor& to, double t) {
  const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(float(lerp(from.redF(), to.redF())), float(lerp(from.greenF(), to.greenF())),
                          float(lerp(from.blueF(), to.blueF())), float(lerp(from.alphaF(), to.alphaF())));
}

// Runs the highlight animation of `animation` towards on (1) or off (0) from where it stands.
void animateTowards(QVariantAnimation* animation, bool on) {
  // Read before the end points are replaced, because the current value is interpolated from them.
  // A highlight turned off at 0.4 runs from 0.4 down to 0 instead of jumping to 1 first.
  const double now = animation->currentValue().isValid() ? animation->currentValue().toDouble() : (on ? 0.0 : 1.0);
  animation->stop();
  animation->setStartValue(now);
  animation->setEndValue(on ? 1.0 : 0.0);
  animation->start();
}

// Both end points start at 0, so the owner paints as not highlighted until animateTowards first
// runs. The owner is the animation's parent and is repainted at each change of value.
QVariantAnimation* makeHighlightAnimation(QWidget* owner) {
  auto* animation = new QVariantAnimation(owner);
  animation->setDuration(kHighlightMs);
  animation->setStartValue(0.0);
  animation->setEndValue(0.0);
  QObject::connect(animation, &QVariantAnimation::valueChanged, owner, [owner] { owner->update(); });
  return animation;
}

double progressOf(const QVariantAnimation* animation) {
  const QVariant v = animation->currentValue();
  return v.isValid() ? v.toDouble() : 0.0;
}

// The height a layout would give `w` at `width` (its size hint within its minimum and maximum).
int heightFor(QWidget* w, int width) {
  // The temporary item does not own the widget, so it can go out of scope freely. It treats an
  // explicitly hidden widget as empty and reports a height of 0, so a view has to be shown before
  // its height means anything.
  if (w == nullptr) return 0;
  const QWidgetItem item(w);
  return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

// The cells of a row of several cards: widths in proportion to their spans, `gap` apart, aligned
// at the top and placed from the reading direction's start.
class SpanRowLayout : public QLayout {
 public:
  SpanRowLayout(int gap, QWidget* parent) : QLayout(parent), _gap(gap) { setContentsMargins(0, 0, 0, 0); }
  ~SpanRowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  // addChildWidget makes the widget a child of the layout's parent. `_items` and `_spans` must
  // stay the same length and order, and a span of at least 1 keeps the sum that widths() divides
  // by above zero.
  void addSpanned(QWidget* widget, int span) {
    addChildWidget(widget);
    _items.append(new QWidgetItem(widget));
    _spans.append(std::max(1, span));
    invalidate();
  }

  void addItem(QLayoutItem* item) override {
    _items.append(item);
    _spans.append(1);
  }
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  // Drops the span together with the item to keep the lists parallel, and hands the item to the
  // caller to delete. The null for an index out of range is what ends the destructor's loop.
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= _items.size()) return nullptr;
    _spans.removeAt(index);
    return _items.takeAt(index);
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // The row is as high as its tallest cell, each measured at the width that its span gives it.
  int heightForWidth(int width) const override {
    const QList<int> w = widths(width);
    int h = 0;
    for (int i = 0; i < _items.size(); ++i) h = std::max(h, itemHeight(i, w[i]));
    return h;
  }
  QSize sizeHint() const override {
    int w = _gap * std::max(0, int(_items.size()) - 1);
    int h = 0;
    for (QLayoutItem* item : _items) {
      w += item->sizeHint().width();
      h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
  }
  // Asks for no more than the gaps, so the cards' own size hints never stop the row from becoming
  // narrower.
  QSize minimumSize() const override { return {_gap * std::max(0, int(_items.size()) - 1), 0}; }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    const QList<int> w = widths(rect.width());
    const Qt::LayoutDirection dir = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = rect.left();
    for (int i = 0; i < _items.size(); ++i) {
      const QRect cell(x, rect.top(), w[i], itemHeight(i, w[i]));
      // Cells are computed left to right and mirrored here. In a row from 0 to 999, a first cell
      // 300 wide at x = 0 lands at x = 700 when the direction is right to left.
      _items[i]->setGeometry(QStyle::visualRect(dir, rect, cell));
      x += w[i] + _gap;
    }
  }

 private:
  // Rounds the running end of each cell rather than its width, so the widths add up to `room`
  // exactly. For three spans of 4, a total of 1040 and a gap of 20, `room` is 1000 and the ends
  // are 333, 667 and 1000, which gives widths of 333, 334 and 333.
  QList<int> widths(int total) const {
    QList<int> out;
    const int room = std::max(0, total - _gap * std::max(0, int(_items.size()) - 1));
    int sum = 0;
    for (int s : _spans) sum += s;
    int done = 0;
    int cumulative = 0;
    for (int s : _spans) {
      cumulative += s;
      const int end = sum > 0 ? int(qRound(double(room) * cumulative / sum)) : 0;
      out.append(end - done);
      done = end;
    }
    return out;
  }
  int itemHeight(int index, int width) const {
    QLayoutItem* item = _items[index];
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
  }

  QList<QLayoutItem*> _items;
  QList<int> _spans;
  int _gap;
};

// While a drag runs, sees every drag move in the application and hands its global position to the
// dragged cell's auto-scroll.
class DragMoveWatch : public QObject {
 public:
  explicit DragMoveWatch(DraggableReportCell* cell) : _cell(cell) { qApp->installEventFilter(this); }
  ~DragMoveWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application filter also sees events of objects that are not widgets, and only a widget
    // can map the position to global coordinates. The method returns false in any case, so the
    // drop targets still get their moves.
    if (event->type() == QEvent::DragMove && watched->isWidgetType() && _cell) {
      const auto* move = static_cast<QDragMoveEvent*>(event);
      _cell->autoScroll(static_cast<QWidget*>(watched)->mapToGlobal(move->position().toPoint()));
    }
    return false;
  }

 private:
  // Guarded, because the cell can be deleted while the drag is still running.
  QPointer<DraggableReportCell> _cell;
};

QAbstractScrollArea* enclosingScrollArea(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
  }
  return nullptr;
}

}  // namespace

// ---- payload, rows and auto-scroll ----

QMimeData* analyticsReportBlockMimeData(AnalyticsReportBlock block) {
  // Made without a parent: the caller owns it until it passes it on, as startDrag does to its
  // QDrag.
  auto* data = new QMimeData;
  data->setData(kAnalyticsReportBlockMimeType, analyticsReportBlockName(block).toUtf8());
  return data;
}

std::optional<AnalyticsReportBlock> analyticsReportBlockFromMimeData(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(kAnalyticsReportBlockMimeType)) return std::nullopt;
  return analyticsReportBlockFromName(QString::fromUtf8(data->data(kAnalyticsReportBlockMimeType)));
}

// Greedy and in order, so a later small card never moves up to fill an earlier row. Spans 4, 4, 6,
// 12 give the rows {0, 1}, {2}, {3}: 4 + 4 + 6 passes 12, and so does 6 + 12.
std::vector<std::vector<int>> analyticsReportFlowRows(const std::vector<int>& spans, bool compact) {
  std::vector<std::vector<int>> rows;
  std::vector<int> current;
  int sum = 0;
  for (int i = 0; i < int(spans.size()); ++i) {
    const int width = compact ? 12 : std::clamp(spans[size_t(i)], 1, 12);
    if (!current.empty() && sum + width > 12) {
      rows.push_back(std::move(current));
      // A moved-from vector has no guaranteed content, so it is cleared before it is filled again.
      current.clear();
      sum = 0;
    }
    current.push_back(i);
    sum += width;
  }
  if (!current.empty()) rows.push_back(std::move(current));
  return rows;
}

std::optional<int> analyticsReportAutoScrollOffset(int pointerY, int top, int height, int offset, int minimum,
                                                   int maximum) {
  int next = 0;
  // With `top` 100 and `height` 600, a pointer at 150 is above 196 and scrolls back, one at 650 is
  // below 604 and scrolls on, and 196 to 604 gives none. In an area less than 192 high the two
  // zones overlap and the top one wins.
  if (pointerY < top + kAnalyticsReportAutoScrollEdge) {
    next = offset - kAnalyticsReportAutoScrollStep;
  } else if (pointerY > top + height - kAnalyticsReportAutoScrollEdge) {
    next = offset + kAnalyticsReportAutoScrollStep;
  } else {
    return std::nullopt;
  }
  // std::clamp needs its lower bound not to exceed the upper one, hence the inner max. An offset
  // of 10 near the top edge becomes -10 and is held at a `minimum` of 0.
  return std::clamp(next, minimum, std::max(minimum, maximum));
}

// ---- flow grid ----

AnalyticsReportFlowGrid::AnalyticsReportFlowGrid(Props props, QWidget* parent) : QWidget(parent) {
  // The outer layout holds a single child, `_content`, which rebuild swaps as a whole.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setProps(std::move(props));
}

AnalyticsReportFlowGrid::~AnalyticsReportFlowGrid() = default;

namespace {

// The controls of a card that Tab reaches, the card itself first, in the order it makes them.
QList<QWidget*> focusStops(QWidget* view) {
  // Tests the Tab bit of the policy, so Qt::StrongFocus counts as well. Visibility is not tested,
  // so the index of a control does not shift while its view is hidden.
  const auto takes = [](const QWidget* w) { return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); };
  QList<QWidget*> stops;
  if (takes(view)) stops << view;
  for (QWidget* child : view->findChildren<QWidget*>())
    if (takes(child)) stops << child;
  return stops;
}

}  // namespace

void AnalyticsReportFlowGrid::setProps(Props props) {
  // The control of a card that holds the keyboard focus keeps it when its view is made anew or
  // moved: new data must not send a keyboard user elsewhere.
  std::optional<std::pair<AnalyticsReportBlock, qsizetype>> focused;
  // Has to come before any view is hidden or moved, since both take the focus away. A focused
  // control that Tab does not reach is recorded with index -1, which focusStop turns into the
  // card's first control.
  if (QWidget* f = QApplication::focusWidget()) {
    for (const AnalyticsReportCellData& cell : _props.cells)
      if (cell.view != nullptr && (cell.view == f || cell.view->isAncestorOf(f)))
        focused = std::pair{cell.block, focusStops(cell.view).indexOf(f)};
  }
  QList<QWidget*> keep;
  for (const AnalyticsReportCellData& cell : props.cells) keep.append(cell.view);
  for (const AnalyticsReportCellData& cell : _props.cells) {
    // A view that also appears in the new cells is reused by rebuild and must survive. The others
    // disappear at once but are deleted from the event loop, since the call may come from code
    // running inside them.
    if (cell.view != nullptr && !keep.contains(cell.view)) {
      cell.view->hide();
      cell.view->deleteLater();
    }
  }
  _props = std::move(props);
  rebuild();
  // After rebuild, because only then are the new views in place and shown.
  if (focused) focusStop(focused->first, focused->second);
}

void AnalyticsReportFlowGrid::focusStop(AnalyticsReportBlock block, qsizetype index) {
  for (const AnalyticsReportCellData& cell : _props.cells) {
    if (cell.block != block || cell.view == nullptr) continue;
    const QList<QWidget*> stops = focusStops(cell.view);
    if (stops.isEmpty()) return;
    // An index that the new view does not have, or -1, falls back to the first control: index 2 in
    // a card that now has two controls focuses the first.
    QWidget* stop = stops.value(index, stops.first());
    if (!stop->hasFocus()) stop->setFocus(Qt::OtherFocusReason);
    return;
  }
}

QList<QList<AnalyticsReportBlock>> AnalyticsReportFlowGrid::rows() const {
  std::vector<int> spans;
  for (const AnalyticsReportCellData& cell : _props.cells) spans.push_back(cell.span);
  QList<QList<AnalyticsReportBlock>> out;
  // Uses the same row function and inputs as rebuild, so the answer needs no look at the widgets.
  for (const std::vector<int>& row : analyticsReportFlowRows(spans, _props.compact)) {
    QList<AnalyticsReportBlock> blocks;
    for (int i : row) blocks.append(_props.cells[i].block);
    out.append(blocks);
  }
  return out;
}

// Builds a fresh content widget each time and moves the views into it. The order matters: the
// views leave the old wrappers first, then the old content is retired, and disposal comes last.
void AnalyticsReportFlowGrid::rebuild() {
  // Take the views out of the previous wrappers before those go.
  for (const AnalyticsReportCellData& cell : _props.cells) {
    if (cell.view == nullptr) continue;
    // Releasing the view also turns its mouse input back on, which a card needs when editing ends.
    if (auto* chrome = qobject_cast<EditChrome*>(cell.view->parentWidget())) chrome->releaseView();
    // As a child of the grid the view no longer goes down with the retired content. setParent
    // hides a widget, which is why the views are shown again further down.
    cell.view->setParent(this);
  }
  if (_content != nullptr) {
    layout()->removeWidget(_content);
    _content->hide();
    // Kept rather than deleted, because the call may come from a drop while a cell in this content
    // is still inside its drag's event loop.
    _retired.append(_content);
  }
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(_props.gap);

  std::vector<int> spans;
  for (const AnalyticsReportCellData& cell : _props.cells) spans.push_back(cell.span);

  const auto wrap = [this](const AnalyticsReportCellData& cell) -> QWidget* {
    if (!_props.editing) return cell.view;
    const AnalyticsReportBlock block = cell.block;
    DraggableReportCell::Props cellProps{
        .block = block,
        .onMove =
            [this, block](AnalyticsReportBlock dragged) {
              // Copied because the callback may call setProps, which replaces `_props` and would
              // destroy the function while it runs.
              const auto onMove = _props.onMove;
              if (onMove) onMove(dragged, block);
            },
        .onRemove =
            [this, block] {
              const auto onRemove = _props.onRemove;
              if (onRemove) onRemove(block);
            },
        .onDragRunning =
            [this](bool running) {
              // Counts the drags that are running. Each cell reports true and then false exactly
              // once per drag, and the content retired meanwhile is released when the count
              // returns to 0.
              _dragsRunning += running ? 1 : -1;
              if (!running) disposeRetired();
            },
    };
    return new DraggableReportCell(cell.view, std::move(cellProps));
  };

  for (const std::vector<int>& row : analyticsReportFlowRows(spans, _props.compact)) {
    // A card alone in its row takes the full width whatever its span, so a span of 4 followed by
    // one of 12 fills its row.
    if (row.size() == 1) {
      const AnalyticsReportCellData& cell = _props.cells[row.front()];
      if (cell.view == nullptr) continue;
      QWidget* w = wrap(cell);
      column->addWidget(w);
      cell.view->show();
      w->show();
      continue;
    }
    auto* rowWidget = new QWidget(_content);
    auto* rowLayout = new SpanRowLayout(_props.gap, rowWidget);
    for (int i : row) {
      const AnalyticsReportCellData& cell = _props.cells[i];
      if (cell.view == nullptr) continue;
      QWidget* w = wrap(cell);
      // Widths follow the spans present, not twelfths: two cards of span 4 get half the row each.
      // The raw span is enough here, since a span of 12 or more never shares a row and addSpanned
      // raises anything below 1.
      rowLayout->addSpanned(w, cell.span);
      cell.view->show();
      // Shown only after the layout has given it a parent, as a widget without one would open as a
      // window of its own.
      w->show();
    }
    column->addWidget(rowWidget);
  }
  if (_props.editing) {
    auto* tail = new TailDropZone({.onAccept = [this](AnalyticsReportBlock dropped) {
                                    const auto onMove = _props.onMove;
                                    // No target means the end of the report.
                                    if (onMove) onMove(dropped, std::nullopt);
                                  }},
                                  _content);
    column->addWidget(tail);
  }
  layout()->addWidget(_content);
  _content->show();
  disposeRetired();
}

void AnalyticsReportFlowGrid::disposeRetired() {
  // A dragged cell is still on the call stack inside QDrag::exec, so nothing is deleted until the
  // last drag has reported its end.
  if (_dragsRunning > 0) return;
  for (const QPointer<QWidget>& w : std::as_const(_retired)) {
    if (w) w->deleteLater();
  }
  _retired.clear();
}

// ---- edit chrome ----

class EditChromeBorder : public QWidget {
 public:
  explicit EditChromeBorder(EditChrome* chrome) : QWidget(chrome), _chrome(chrome) {
    // The border covers the whole card, so presses must pass through it to start a drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
    const double p = progressOf(_chrome->_highlight);
    const double width = 1 + p;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(mix(t.accentTint, t.accent, p), width));
    // A stroke is centred on its path. Moving the path in by half the width, and reducing the
    // radius by as much, keeps the outer edge on the widget's edge with a radius of 16: at full
    // highlight the width is 2, the inset 1 and the path's radius 15.
    const double inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), EditChrome::kRadius - inset,
                            EditChrome::kRadius - inset);
  }

 private:
  EditChrome* _chrome;
};

EditChromeTile::EditChromeTile(SymbolIcon icon, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _onTap(std::move(onTap)) {
  setFixedSize(kSide, kSide);
  // The presence of an action decides whether the tile is a button that Tab reaches or just a
  // mark.
  if (_onTap) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
      // The copy stays alive even if the action leads to the tile being destroyed.
      const auto onTap = _onTap;
      onTap();
    });
  } else {
    // The handle only marks the card as draggable: a press on it starts the drag like anywhere else.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
}

void EditChromeTile::paintEvent(QPaintEvent*) {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  kv_paint::paintBox(p, QRectF(rect()), 8, t.accentTint, Qt::transparent, 0);
  const double glyph = 16;
  material_symbols::paint(p, QRectF((kSide - glyph) / 2, (kSide - glyph) / 2, glyph, glyph), _icon, t.accent,
                          layoutDirection());
}

EditChrome::EditChrome(QWidget* view, Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)), _view(view) {
  _highlight = makeHighlightAnimation(this);
  connect(_highlight, &QVariantAnimation::valueChanged, this, [this] { _border->update(); });
  if (_view) {
    _view->setParent(this);
    // With its input off, presses on the card's own controls reach the cell and can start a drag.
    // releaseView undoes this.
    _view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _view->show();
  }
  _border = new EditChromeBorder(this);
  _close = new EditChromeTile(kCloseIcon, [this] {
    const auto onRemove = _props.onRemove;
    if (onRemove) onRemove();
  }, this);
  _handle = new EditChromeTile(kDragHandleIcon, {}, this);
  if (const AppLocalizations* l10n = AppLocalizations::of(this)) _close->setAccessibleName(l10n->analytics_layoutRemoveCard());
  // A chrome created highlighted starts at the end state, without animating. This comes after
  // `_border` is made because a change of value runs the slot that updates it.
  if (_props.highlighted) {
    _highlight->setStartValue(1.0);
    _highlight->setEndValue(1.0);
  }
  placeChildren();
}

EditChrome::~EditChrome() = default;

void EditChrome::setProps(Props props) {
  // Compared before the old props are overwritten. New callbacks alone start no animation.
  const bool changed = props.highlighted != _props.highlighted;
  _props = std::move(props);
  if (changed) animateTowards(_highlight, _props.highlighted);
}

// Does not change the view's parent, which is left to the caller. From here on the chrome no
// longer places the view and its height and size hint are 0.
QWidget* EditChrome::releaseView() {
  QWidget* view = _view;
  if (view) view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  _view = nullptr;
  return view;
}

QColor EditChrome::borderColor() const {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  return _props.highlighted ? t.accent : t.accentTint;
}

double EditChrome::borderWidth() const { return _props.highlighted ? 2 : 1; }

bool EditChrome::hasHeightForWidth() const { return true; }

int EditChrome::heightForWidth(int width) const { return heightFor(_view, width); }

QSize EditChrome::sizeHint() const { return _view ? QWidgetItem(_view).sizeHint() : QSize(0, 0); }

void EditChrome::resizeEvent(QResizeEvent*) { placeChildren(); }

bool EditChrome::event(QEvent* event) {
  // Events can arrive while the constructor is still running, before the tile exists. The name is
  // set again here because the grid creates its cells without a parent, and the lookup may find
  // nothing until they are placed in the tree.
  if (_close != nullptr &&
      (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
    if (const AppLocalizations* l10n = AppLocalizations::of(this)) _close->setAccessibleName(l10n->analytics_layoutRemoveCard());
  }
  return QWidget::event(event);
}

void EditChrome::placeChildren() {
  // The parent is checked so that a view which has already moved to another widget is not resized
  // from here.
  if (_view && _view->parentWidget() == this) _view->setGeometry(rect());
  _border->setGeometry(rect());
  _border->raise();
  // The close tile, then the handle, ending 10 px from the top-right corner (mirrored right to left).
  const int side = EditChromeTile::kSide;
  // In a chrome 400 wide the handle starts at x = 364 and the close tile at 332, both at y = 10,
  // before mirroring.
  const QRect handle(width() - kTileInset - side, kTileInset, side, side);
  const QRect close = handle.translated(-(side + kTileGap), 0);
  _handle->setGeometry(QStyle::visualRect(layoutDirection(), rect(), handle));
  _close->setGeometry(QStyle::visualRect(layoutDirection(), rect(), close));
  _handle->raise();
  _close->raise();
}

// ---- drag feedback ----

QPixmap DragFeedback::render(QWidget* card, int width) {
  // At least 1 high, so that the pixmap can be painted on even for a card without height.
  const int height = std::max(1, heightFor(card, width));
  const qreal dpr = card->devicePixelRatioF();
  // Allocated in device pixels and then given the ratio, so painting stays in logical units: a 400
  // by 300 card at ratio 2 gets 800 by 600 pixels.
  QPixmap out(QSize(width, height) * dpr);
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setOpacity(kOpacity);
  p.drawPixmap(0, 0, card->grab(QRect(0, 0, width, height)));
  return out;
}

// ---- draggable cell ----

DraggableReportCell::DraggableReportCell(QWidget* view, Props props, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  setAcceptDrops(true);
  setCursor(Qt::OpenHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  _chrome = new EditChrome(view,
                           {.highlighted = false,
                            .onRemove =
                                [this] {
                                  const auto onRemove = _props.onRemove;
                                  if (onRemove) onRemove();
                                }},
                           this);
}

void DraggableReportCell::resizeEvent(QResizeEvent*) { _chrome->setGeometry(rect()); }

// Refuses foreign data and the cell's own card, so dropping a card on itself changes nothing.
bool DraggableReportCell::accepts(const QMimeData* data) const {
  const std::optional<AnalyticsReportBlock> dragged = analyticsReportBlockFromMimeData(data);
  return dragged.has_value() && *dragged != _props.block;
}

void DraggableReportCell::setHighlighted(bool on) {
  if (_chrome->props().highlighted == on) return;
  // Works on a copy of the current props so that the remove callback is carried over.
  EditChrome::Props props = _chrome->props();
  props.highlighted = on;
  _chrome->setProps(std::move(props));
}

void DraggableReportCell::dragEnterEvent(QDragEnterEvent* event) {
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHighlighted(true);
}

void DraggableReportCell::dragMoveEvent(QDragMoveEvent* event) {
  if (accepts(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void DraggableReportCell::dragLeaveEvent(QDragLeaveEvent*) { setHighlighted(false); }

void DraggableReportCell::dropEvent(QDropEvent* event) {
  // A drop is not followed by a leave event, so the highlight has to be cleared here.
  setHighlighted(false);
  if (!accepts(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // accepts() has just decoded the same data, so the optional holds a value.
  const AnalyticsReportBlock dragged = *analyticsReportBlockFromMimeData(event->mimeData());
  const auto onMove = _props.onMove;
  if (onMove) onMove(dragged);
}

void DraggableReportCell::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Kept as the origin for the drag distance and later as the hot spot. Accepting the press
    // makes the following moves come to this cell.
    _pressPos = event->position().toPoint();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void DraggableReportCell::mouseReleaseEvent(QMouseEvent* event) {
  _pressPos.reset();
  QWidget::mouseReleaseEvent(event);
}

void DraggableReportCell::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressPos || !(event->buttons() & Qt::LeftButton)) return;
  // Small movements during a click start nothing. With a distance of 10, a move of (6, 3) is too
  // short and (6, 4) starts the drag.
  if ((event->position().toPoint() - *_pressPos).manhattanLength() < QApplication::startDragDistance()) return;
  const QPoint hotSpot = *_pressPos;
  // Cleared first, because the drag takes over the mouse and the release may never reach this
  // cell. It also limits a press to one drag.
  _pressPos.reset();
  startDrag(hotSpot);
}

// Blocks in a nested event loop until the drag ends. The grid may rebuild in the meantime, so
// whatever is needed afterwards is held in locals or guarded pointers.
void DraggableReportCell::startDrag(QPoint hotSpot) {
  QPointer<DraggableReportCell> self(this);
  auto* drag = new QDrag(this);
  drag->setMimeData(analyticsReportBlockMimeData(_props.block));
  // Rendered before the opacity effect is set, otherwise the dragged picture would be faded twice.
  drag->setPixmap(DragFeedback::render(_chrome, width()));
  drag->setHotSpot(hotSpot);

  _dragging = true;
  auto* faded = new QGraphicsOpacityEffect(_chrome);
  faded->setOpacity(kDraggedOpacity);
  _chrome->setGraphicsEffect(faded);

  // Moves over the whole scroll area reach the auto-scroll, not only those over drop targets.
  QPointer<QWidget> viewport;
  // Qt sends drag moves only to widgets that accept drops, so the viewport is switched on for the
  // duration and then given back its earlier setting.
  bool viewportAcceptedDrops = false;
  if (QAbstractScrollArea* area = enclosingScrollArea(this)) {
    viewport = area->viewport();
    viewportAcceptedDrops = viewport->acceptDrops();
    viewport->setAcceptDrops(true);
  }
  // Copied so that the closing call works even if this cell is gone by then. Without that call the
  // grid's count would stay above 0 and retired content would never be deleted.
  const auto onDragRunning = _props.onDragRunning;
  if (onDragRunning) onDragRunning(true);
  {
    // The inner block ends the application-wide filter as soon as exec returns.
    DragMoveWatch watch(this);
    const Qt::DropAction done = drag->exec(Qt::MoveAction);
    qCDebug(lcAnalytics) << "report card drag ended" << (done == Qt::IgnoreAction ? "without a drop" : "with a drop");
  }
  if (viewport) viewport->setAcceptDrops(viewportAcceptedDrops);
  if (self) {
    _dragging = false;
    // The widget owns its effect, so setting null also deletes `faded`.
    _chrome->setGraphicsEffect(nullptr);
  }
  // Last: the grid may now retire this cell.
  if (onDragRunning) onDragRunning(false);
}

void DraggableReportCell::autoScroll(QPoint globalPos) {
  QAbstractScrollArea* area = enclosingScrollArea(this);
  if (area == nullptr || !area->isVisible()) return;
  QWidget* viewport = area->viewport();
  if (viewport->height() <= 0) return;
  QScrollBar* bar = area->verticalScrollBar();
  // The pointer comes in global coordinates, so the viewport's top edge is converted to match.
  const int top = viewport->mapToGlobal(QPoint(0, 0)).y();
  const std::optional<int> next =
      analyticsReportAutoScrollOffset(globalPos.y(), top, viewport->height(), bar->value(), bar->minimum(), bar->maximum());
  if (next) bar->setValue(*next);
}

// ---- tail drop zone ----

TailDropZone::TailDropZone(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  setAcceptDrops(true);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _highlight = makeHighlightAnimation(this);
}

QString TailDropZone::text() const {
  const AppLocalizations* l10n = AppLocalizations::of(this);
  return l10n ? l10n->analytics_layoutDropAtEnd() : QString();
}

void TailDropZone::setHighlighted(bool on) {
  if (_highlighted == on) return;
  // Changes at once, while the painted highlight follows over the animation.
  _highlighted = on;
  animateTowards(_highlight, on);
}

void TailDropZone::paintEvent(QPaintEvent*) {
  const AnalyticsDashboardTheme& t = AnalyticsDashboardTheme::of(this);
  const double p = progressOf(_highlight);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // One progress value drives the fill, border and text, so the three change together.
  kv_paint::paintBox(painter, QRectF(rect()), kRadius, mix(QColor(Qt::transparent), t.accentTint, p),
                     mix(t.border, t.accent, p), 1);
  painter.setFont(kv_paint::font(this, 12.5, 600));
  painter.setPen(mix(t.muted, t.accent, p));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TailDropZone::dragEnterEvent(QDragEnterEvent* event) {
  // Unlike a cell, the zone has no card of its own to refuse: any known card can go to the end,
  // including the one that is already last.
  if (!analyticsReportBlockFromMimeData(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  setHighlighted(true);
}

void TailDropZone::dragMoveEvent(QDragMoveEvent* event) {
  if (analyticsReportBlockFromMimeData(event->mimeData())) {
    event->acceptProposedAction();
  } else {
    event->ignore();
  }
}

void TailDropZone::dragLeaveEvent(QDragLeaveEvent*) { setHighlighted(false); }

void TailDropZone::dropEvent(QDropEvent* event) {
  setHighlighted(false);
  const std::optional<AnalyticsReportBlock> dropped = analyticsReportBlockFromMimeData(event->mimeData());
  if (!dropped) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Copied because the move may rebuild the grid and retire this zone during the call.
  const auto onAccept = _props.onAccept;
  if (onAccept) onAccept(*dropped);
}
