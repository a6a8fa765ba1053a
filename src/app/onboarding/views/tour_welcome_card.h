// The card that offers the guided tour: the product's mark, what the tour covers, the buttons that
// start or decline it, and the "Don't show this again" tick. It shows the controller's tick and
// calls the controller's operations; the tour layer places it and enters it.
#pragma once

#include <QCheckBox>
#include <QString>
#include <QWidget>
#include <functional>

class TourButton;
class TourCardEntrance;
class TourController;

// The tick: a box, then the label; the whole row is one target, seen by assistive technology as a
// check box named by its label. A tap hands the opposite of `value` to `onChanged`; the box shows
// what `setValue` gives it.
class TourDontShowAgainCheck : public QCheckBox {
  Q_OBJECT
 public:
  TourDontShowAgainCheck(const QString& label, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
  void setValue(bool value);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void nextCheckState() override;

 private:
  std::function<void(bool)> _onChanged;
};

class TourWelcomeCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 440;

  TourWelcomeCard(bool compact, QWidget* parent, TourController& tour);
  explicit TourWelcomeCard(bool compact, QWidget* parent = nullptr);

  bool compact() const { return _compact; }
  TourButton* startButton() const { return _start; }
  TourButton* declineButton() const { return _decline; }
  TourDontShowAgainCheck* dontShowAgainCheck() const { return _check; }
  TourCardEntrance* entrance() const { return _entrance; }

  // As wide as it may be (at most 440) and as high as its content then needs.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  TourController& _tour;
  bool _compact;
  TourButton* _start = nullptr;
  TourButton* _decline = nullptr;
  TourDontShowAgainCheck* _check = nullptr;
  TourCardEntrance* _entrance = nullptr;
};
