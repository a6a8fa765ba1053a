/*
 * Picks, for each service the window chrome uses, the one given in the struct or else the
 * process-wide one.
 */
#include "shell/chrome_services.h"

#include "jobs/local_recording_service.h"
#include "onboarding/tour_shell_hooks.h"
#include "platform/window_manager.h"
#include "shell/shell_navigation.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/theme_mode_service.h"

// Fills a copy, so members already set win and this object stays as it was.
ChromeServices ChromeServices::resolved() const {
  ChromeServices s = *this;
  if (!s.window) s.window = &WindowManager::instance();
  if (!s.theme) s.theme = &ThemeModeService::instance();
  if (!s.locale) s.locale = &LocaleService::instance();
  if (!s.tour) s.tour = &TourShellHooks::product();
  if (!s.navigate) s.navigate = [](const QString& tabId) { ShellNavigation::instance().navigateTab(tabId); };
  return s;
}

// Asks jobsAtQuit anew on each call; null when neither member is set.
LocalPipelineService* ChromeServices::jobStore() const {
  if (jobs) return jobs;
  return jobsAtQuit ? jobsAtQuit() : nullptr;
}

RecorderPill::Session ChromeServices::recordingSession() const {
  return recording ? *recording : RecorderPill::Session::of(LocalRecordingService::instance());
}
