// The notice after the tour, a dark pill with the tour icon and one line (wrapping when long) that
// says how the tour ended. The tour layer places it, plays its entrance and removes it.
#pragma once

#include <QLabel>
#include <QWidget>

#include "onboarding/tour_model.h"

class AppLocalizations;
class TourCardEntrance;

// The text of a notice in the catalogue's language.
QString tourToastMessage(const AppLocalizations& l10n, TourToast toast);

class TourToastCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 14;
  static constexpr int kMaxTextWidth = 420;

  explicit TourToastCard(TourToast toast, QWidget* parent = nullptr);

  TourToast toast() const { return _toast; }
  QLabel* message() const { return _message; }
  TourCardEntrance* entrance() const { return _entrance; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TourToast _toast;
  QLabel* _message = nullptr;
  TourCardEntrance* _entrance = nullptr;
};
