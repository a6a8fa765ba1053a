// A layout that places its items in rows, left to right in reading order, and starts a new row when
// the next item does not fit; each item keeps the width it asks for (up to the row's). By default
// each row sits at the end side; spread, a row's first item stands at the start side and the rest
// at the end side (a row of a control and its companions that moves them to a row of their own
// when they would squeeze it). The items of a row are centred against each other.
#pragma once

#include <QLayout>
#include <QList>

class KvWrapLayout : public QLayout {
 public:
  enum class Rows { atEnd, spread };

  KvWrapLayout(int spacing, int runSpacing, QWidget* parent = nullptr, Rows rows = Rows::atEnd);
  ~KvWrapLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override { return _items.value(index); }
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays the items out in `rect` (when `apply`) and gives the height they take.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> _items;
  int _spacing;
  int _runSpacing;
  Rows _rows;
};
