// A layout that places its items in rows, left to right in reading order, and starts a new row when
// the next item does not fit; each row sits at the end side and its items are centred against each
// other.
#pragma once

#include <QLayout>
#include <QList>

class KvWrapLayout : public QLayout {
 public:
  KvWrapLayout(int spacing, int runSpacing, QWidget* parent = nullptr);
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
};
