// The shell's tour hooks answered by a tour controller: the shell reports its tabs and environment
// to it, hands it the tab switch, starts it from Help › "Guided tour", hides it or declines its
// welcome on a refused back action and ends it when the user is signed out. After the first
// signed-in frame it opens the setup guide when the guide asks to be shown; the guide's last step
// starts the tour of the same controller.
#pragma once

#include "onboarding/setup_guide_dialog.h"
#include "onboarding/shell_tour_hooks.h"
#include "onboarding/tour_controller.h"

class TourShellHooks : public ShellTourHooks {
 public:
  // The hooks of the process's tour controller: the shell's default.
  static TourShellHooks& product();

  explicit TourShellHooks(TourController& controller) : _controller(controller) {}

  TourController& controller() const { return _controller; }

  TourPhase phase() const override { return _controller.phase(); }
  void setTabNavigation(std::function<void(const QString& tabId)> navigate) override {
    _controller.setOnNavigate(std::move(navigate));
  }
  void onTabChanged(const QString& tabId) override { _controller.onTabChanged(tabId); }
  void updateEnvironment(const TourEnvironment& environment) override { _controller.updateEnvironment(environment); }
  void endTour() override { _controller.endTour(); }
  void hideTour() override { _controller.hideTour(); }
  void declineWelcome() override { _controller.declineWelcome(); }
  void startTour() override { _controller.startTour(); }
  TourAnchorKeyRef anchorKeyFor(const QString& anchorId) override { return _controller.anchorKeyFor(anchorId); }
  void maybePromptAfterBoot(QWidget* context) override;
  // The tour's layer on this controller.
  QWidget* makeLayer(QWidget* parent) override;

  // Where the setup guide keeps its state and what its dialog works with; the process's service and
  // the product's services when empty.
  struct SetupGuide {
    SetupGuideService* service = nullptr;
    std::function<SetupGuideDialog::Services()> dialogServices;
  };
  void setSetupGuide(SetupGuide guide) { _guide = std::move(guide); }
  Task<bool> setupGuideShouldAutoShow() override;
  void showSetupGuide(QWidget* context) override;

 private:
  TourController& _controller;
  SetupGuide _guide;
};
