// The card of the running step: "Tour · n of total", the step's title and body, a hint when the
// step waits for the user to open a tab, and the row of "Back", one dot per step and the button
// that goes on ("Next", "Take me there" or "Last step"). It follows the controller and shows
// nothing without a current step. The tour layer places it (340 wide), again after every
// `contentChanged`, and the card plays its entrance.
#pragma once

#include <QLabel>
#include <QWidget>

class TourButton;
class TourCardEntrance;
class TourController;
class TourIconButton;
class TourStepDots;

class TourTooltipCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 340;
  static constexpr double kRadius = 16;

  TourTooltipCard(QWidget* parent, TourController& tour);
  explicit TourTooltipCard(QWidget* parent = nullptr);

  // Whether a step is shown (the card is empty without one).
  bool hasStep() const { return _hasStep; }
  QLabel* eyebrow() const { return _eyebrow; }
  QLabel* title() const { return _title; }
  QLabel* body() const { return _body; }
  QWidget* hint() const { return _hint; }
  TourButton* backButton() const { return _back; }
  TourButton* primaryButton() const { return _primary; }
  TourIconButton* closeButton() const { return _close; }
  TourStepDots* dots() const { return _dots; }
  TourCardEntrance* entrance() const { return _entrance; }

  QSize sizeHint() const override;

 Q_SIGNALS:
  // The card shows another step or other texts: its height at kWidth may have changed.
  void contentChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  TourController& _tour;
  bool _hasStep = false;
  QWidget* _content = nullptr;
  QLabel* _eyebrow = nullptr;
  QLabel* _title = nullptr;
  QLabel* _body = nullptr;
  QWidget* _hint = nullptr;
  TourButton* _back = nullptr;
  TourButton* _primary = nullptr;
  TourIconButton* _close = nullptr;
  TourStepDots* _dots = nullptr;
  TourCardEntrance* _entrance = nullptr;
};
