// The step card of the compact tour overlay, docked near the bottom: "Tour · n of total", the step's
// title and body, a hint when the step waits for a tab, "Back", the progress dots and the button
// that goes on, the "End tour" link, and a close button that hides only the card. It follows the
// controller and shows nothing without a current step or on the voice step.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <functional>

class TourButton;
class TourCardEntrance;
class TourController;
class TourIconButton;
class TourStepDots;

class TourInfoDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 20;

  TourInfoDialog(std::function<void()> onClose, QWidget* parent, TourController& tour);

  bool hasStep() const { return _hasStep; }
  QLabel* eyebrow() const { return _eyebrow; }
  QLabel* title() const { return _title; }
  QWidget* hint() const { return _hint; }
  TourButton* backButton() const { return _back; }
  TourButton* primaryButton() const { return _primary; }
  QAbstractButton* endLink() const { return _end; }
  TourIconButton* closeButton() const { return _close; }
  TourStepDots* dots() const { return _dots; }
  TourCardEntrance* entrance() const { return _entrance; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  TourController& _tour;
  std::function<void()> _onClose;
  bool _hasStep = false;
  QWidget* _content = nullptr;
  QLabel* _eyebrow = nullptr;
  QLabel* _title = nullptr;
  QLabel* _body = nullptr;
  QWidget* _hint = nullptr;
  TourButton* _back = nullptr;
  TourButton* _primary = nullptr;
  QAbstractButton* _end = nullptr;
  TourIconButton* _close = nullptr;
  TourStepDots* _dots = nullptr;
  TourCardEntrance* _entrance = nullptr;
};
