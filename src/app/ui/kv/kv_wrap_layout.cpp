/*
 * Sets items in rows and breaks a row when the next item does not fit. A single routine, arrange,
 * measures for heightForWidth and places for setGeometry, so both break rows alike at the same
 * width. It first gathers the items that are not empty into rows, then walks down the rows,
 * working in left-to-right positions that are mirrored at the end for a right-to-left parent. The
 * layout owns its items until takeAt hands them over.
 */
#include "ui/kv/kv_wrap_layout.h"

#include <QStyle>
#include <QWidget>

KvWrapLayout::KvWrapLayout(int spacing, int runSpacing, QWidget* parent, Rows rows)
    : QLayout(parent), _spacing(spacing), _runSpacing(runSpacing), _rows(rows) {
  setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items only; the widgets they stand for belong to their parent widget.
KvWrapLayout::~KvWrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void KvWrapLayout::addItem(QLayoutItem* item) { _items << item; }

QLayoutItem* KvWrapLayout::takeAt(int index) {
  if (index < 0 || index >= _items.size()) return nullptr;
  return _items.takeAt(index);
}

// A height of 0 will do, as arrange reads only the position and width of the rectangle.
int KvWrapLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize KvWrapLayout::sizeHint() const {
  int w = 0;
  int h = 0;
  int shown = 0;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint();
    // Spacing comes before each item but the first: 40 and 60 with a spacing of 8 ask for 108, a
    // single row.
    w += s.width() + (shown++ ? _spacing : 0);
    h = qMax(h, s.height());
  }
  return {w, h};
}

QSize KvWrapLayout::minimumSize() const {
  QSize size;
  for (QLayoutItem* item : _items)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  return size;
}

void KvWrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int KvWrapLayout::arrange(const QRect& rect, bool apply) const {
  struct Row {
    QList<QLayoutItem*> items;
    int width = 0;
    int height = 0;
  };
  QList<Row> rows;
  Row row;
  for (QLayoutItem* item : _items) {
    if (item->isEmpty()) continue;
    const QSize s = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
    const int next = row.items.isEmpty() ? s.width() : row.width + _spacing + s.width();
    // A row's first item is taken whatever its width, so no row is empty. In a width of 100 with a
    // spacing of 8, items of 40 and 50 make 98; one of 30 would make 136 and starts a new row.
    if (!row.items.isEmpty() && next > rect.width()) {
      rows << row;
      row = Row();
    }
    row.width = row.items.isEmpty() ? s.width() : row.width + _spacing + s.width();
    row.height = qMax(row.height, s.height());
    row.items << item;
  }
  if (!row.items.isEmpty()) rows << row;

  int y = rect.y();
  const QWidget* parent = parentWidget();
  const Qt::LayoutDirection direction = parent ? parent->layoutDirection() : Qt::LeftToRight;
  for (int r = 0; r < rows.size(); ++r) {
    const Row& current = rows.at(r);
    if (apply) {
      // Each row sits at the end of the line; spread, its first item stands at the start.
      int x = rect.x() + rect.width() - current.width;
      for (qsizetype i = 0; i < current.items.size(); ++i) {
        QLayoutItem* item = current.items.at(i);
        // Must be bounded just as in the measuring pass above, or the items would not add up to
        // the row's width.
        const QSize s = item->sizeHint().boundedTo(QSize(rect.width(), QWIDGETSIZE_MAX));
        // Only the first item's place differs; x moves on as usual. Items of 20 and 30 with a
        // spacing of 8 in a width of 100 make x start at 42: spread, the first goes to 0 and the
        // second still to 70.
        const int left = _rows == Rows::spread && i == 0 ? rect.x() : x;
        const QRect logical(left, y + (current.height - s.height()) / 2, s.width(), s.height());
        item->setGeometry(QStyle::visualRect(direction, rect, logical));
        x += s.width() + _spacing;
      }
    }
    y += current.height + (r + 1 < rows.size() ? _runSpacing : 0);
  }
  return y - rect.y();
}
