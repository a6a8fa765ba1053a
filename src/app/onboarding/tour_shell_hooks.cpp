/*
 * Connects the shell to a tour controller and to the setup guide. The boot prompt runs as a
 * detached task, while the guide's service and dialog services come from _guide, with defaults
 * where it is empty.
 */
#include "onboarding/tour_shell_hooks.h"

#include "onboarding/setup_guide_service.h"
#include "onboarding/views/tour_layer.h"

TourShellHooks& TourShellHooks::product() {
  static auto* hooks = new TourShellHooks(TourController::instance());  // never destroyed, as its controller
  return *hooks;
}

void TourShellHooks::maybePromptAfterBoot(QWidget* /*context*/) {
  detach(_controller.maybePromptAfterBoot(), "tour: welcome after boot");
}

Task<bool> TourShellHooks::setupGuideShouldAutoShow() {
  SetupGuideService& service = _guide.service ? *_guide.service : SetupGuideService::instance();
  Task<bool> asking = service.shouldAutoShow();
  const bool show = co_await std::move(asking);
  co_return show;
}

void TourShellHooks::showSetupGuide(QWidget* context) {
  if (!context) return;
  SetupGuideDialog::Services services = _guide.dialogServices ? _guide.dialogServices() : SetupGuideDialog::Services{};
  TourController* controller = &_controller;
  // A start action already present in the services wins. The lambda captures the controller
  // pointer rather than this, so it does not depend on the hooks object staying alive.
  if (!services.startTour) services.startTour = [controller] { controller->startTour(); };
  openSetupGuideDialog(context, std::move(services), _guide.service);
}

QWidget* TourShellHooks::makeLayer(QWidget* parent) { return new TourLayer(_controller, parent); }
