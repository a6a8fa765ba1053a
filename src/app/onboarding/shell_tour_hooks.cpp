/*
 * Supplies the one shared default hooks object and passes the auto-show question on to the
 * process's SetupGuideService.
 */
#include "onboarding/shell_tour_hooks.h"

#include "onboarding/setup_guide_service.h"

ShellTourHooks& ShellTourHooks::none() {
  static ShellTourHooks hooks;
  return hooks;
}

Task<bool> ShellTourHooks::setupGuideShouldAutoShow() {
  Task<bool> asking = SetupGuideService::instance().shouldAutoShow();
  const bool show = co_await std::move(asking);
  co_return show;
}
