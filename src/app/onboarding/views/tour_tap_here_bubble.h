// The bubble of the compact tour that points at a navigation tab: "Tap the highlighted tab to
// continue" on the primary colour, with a caret under it at `caretLeft` from its left edge. It lets
// every tap through.
#pragma once

#include <QWidget>

class TourTapHereBubble : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 14;
  static constexpr int kCaretWidth = 18;
  static constexpr int kCaretHeight = 10;

  TourTapHereBubble(double caretLeft, QWidget* parent);

  void setCaretLeft(double caretLeft);
  double caretLeft() const { return _caretLeft; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _caretLeft;
};
