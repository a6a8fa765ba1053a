/*
 * Wraps direct reads and writes of one preferences flag in tasks whose bodies never await
 * anything.
 */
#include "onboarding/setup_guide_preferences_repo.h"

#include "base/prefs/prefs_keys.h"

Task<bool> SetupGuidePreferencesRepo::readCompleted() const {
  co_return _prefs->getBool(PrefsKeys::setupGuideDone).value_or(false);
}

Task<void> SetupGuidePreferencesRepo::saveCompleted() const {
  _prefs->write(PrefsKeys::setupGuideDone, true);
  co_return;
}
