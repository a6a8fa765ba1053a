/*
 * Wraps single calls on the preferences store as tasks, so that callers can await them.
 */
#include "onboarding/tour_preferences_repo.h"

#include "base/prefs/prefs_keys.h"

Task<bool> TourPreferencesRepo::readOptedOut() const { co_return _prefs->getBool(PrefsKeys::tourOptOut).value_or(false); }

Task<void> TourPreferencesRepo::saveOptedOut() const {
  _prefs->write(PrefsKeys::tourOptOut, true);
  co_return;
}
