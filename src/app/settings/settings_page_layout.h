// The desktop arrangement of the settings cards: the page header ("Account & clinic",
// "Settings") above a scrolling pane whose content sits at the top left and is at most 1100 px
// wide. In a window narrower than 1120 px the cards form one column (the left cards, then the
// right ones); otherwise two equally wide columns 24 px apart, aligned at their tops. Cards in a
// column are 20 px apart.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class KvNarrowWatch;
class KvPaneScroll;
class QHBoxLayout;
class QVBoxLayout;

class DesktopSettingsLayout : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxContentWidth = 1100;
  static constexpr int kColumnGap = 24;
  static constexpr int kCardGap = 20;

  // Takes over the cards.
  DesktopSettingsLayout(const QString& eyebrow, const QString& title, QList<QWidget*> left, QList<QWidget*> right,
                        QWidget* parent = nullptr);

  // The cards again (some may be new, some gone); the ones no longer given are not deleted.
  void setCards(QList<QWidget*> left, QList<QWidget*> right);

  bool isNarrow() const;
  // The box of the columns (at most 1100 px wide) and the two columns; the right column is hidden
  // while the window is narrow.
  QWidget* contentBox() const { return _box; }
  QWidget* leftColumn() const { return _left; }
  QWidget* rightColumn() const { return _right; }
  KvPaneScroll* scroll() const { return _scroll; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _place();
  void _placePills();

  QList<QPointer<QWidget>> _leftCards;
  QList<QPointer<QWidget>> _rightCards;
  KvNarrowWatch* _narrow = nullptr;
  KvPaneScroll* _scroll = nullptr;
  QWidget* _box = nullptr;
  QWidget* _left = nullptr;
  QWidget* _right = nullptr;
  QVBoxLayout* _leftLayout = nullptr;
  QVBoxLayout* _rightLayout = nullptr;
};
