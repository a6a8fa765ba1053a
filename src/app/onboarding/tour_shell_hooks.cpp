#include "onboarding/tour_shell_hooks.h"

#include "onboarding/views/tour_layer.h"

TourShellHooks& TourShellHooks::product() {
  static auto* hooks = new TourShellHooks(TourController::instance());  // never destroyed, as its controller
  return *hooks;
}

void TourShellHooks::maybePromptAfterBoot(QWidget* /*context*/) {
  detach(_controller.maybePromptAfterBoot(), "tour: welcome after boot");
}

QWidget* TourShellHooks::makeLayer(QWidget* parent) { return new TourLayer(_controller, parent); }
