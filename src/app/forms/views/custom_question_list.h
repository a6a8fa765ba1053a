// The custom questions of the Questions tab as a list the user reorders by dragging a card's rail.
// It does not scroll by itself (it grows inside the tab's scroll). While a card is dragged it is
// drawn lifted above the others, which make room where it would land; the drop reports the old
// position and the new one counted before the move (moving forward by one reports old + 2), the
// convention HealthQuestionSections::reorderCustom takes.
#pragma once

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class CustomQuestionCard;
class QVBoxLayout;

class CustomQuestionList : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGapBelow = 12;
  static constexpr int kLiftMs = 200;
  static constexpr double kLiftBlur = 18;  // elevation 6

  explicit CustomQuestionList(std::function<void(int, int)> onReorder, QWidget* parent = nullptr);

  // Shows `cards` in this order: the cards it held that are not among them go, the new ones are
  // taken in (the press on a card's rail handle starts its drag), and the ones kept stay the same
  // widgets (with the focus and the text cursor in them).
  void setCards(const QList<CustomQuestionCard*>& cards);
  const QList<CustomQuestionCard*>& cards() const { return _cards; }
  // The position of the card being dragged, or -1.
  int draggedPosition() const { return _dragged; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watch(QWidget* widget);
  void startDrag(int position, const QPoint& pointer);
  void moveDrag(const QPoint& pointer);
  void endDrag();
  // Puts the dragged card back where it was, reporting nothing.
  void cancelDrag();
  // Where the dragged card would land among the others (0 … count − 1).
  int slotFor(int cardTop) const;

  std::function<void(int, int)> _onReorder;
  QVBoxLayout* _layout;
  QList<CustomQuestionCard*> _cards;
  int _dragged = -1;
  int _slot = -1;
  int _grabDy = 0;
  QList<int> _centres;
  QPointer<QWidget> _placeholder;
  QVariantAnimation _lift;
};
