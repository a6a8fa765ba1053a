// The chip that brings the user back to the tour after leaving the step's tab: "Resume tour" with
// the step counter ("3/8" in every language), which opens the step's tab, and a close button that
// ends the tour without a notice. The tour layer places it and plays its entrance.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

class TourCardEntrance;
class TourController;
class TourIconButton;

class TourResumeChip : public QWidget {
  Q_OBJECT
 public:
  TourResumeChip(QWidget* parent, TourController& tour);
  explicit TourResumeChip(QWidget* parent = nullptr);

  QAbstractButton* resumeButton() const { return _resume; }
  QLabel* counter() const { return _counter; }
  TourIconButton* endButton() const { return _end; }
  TourCardEntrance* entrance() const { return _entrance; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  TourController& _tour;
  QAbstractButton* _resume = nullptr;
  QLabel* _counter = nullptr;
  TourIconButton* _end = nullptr;
  TourCardEntrance* _entrance = nullptr;
};
