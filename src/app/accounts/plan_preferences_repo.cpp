/*
 * Reads and writes one boolean in the preference store; an absent key reads as not yet shown.
 */
#include "accounts/plan_preferences_repo.h"

#include "base/prefs/prefs_keys.h"

Task<bool> PlanPreferencesRepo::hasShownLocalTranscriptionConsent() {
  co_return _prefs.getBool(PrefsKeys::shownLocalTranscriptionConsent).value_or(false);
}

Task<void> PlanPreferencesRepo::markLocalTranscriptionConsentShown() {
  _prefs.write(PrefsKeys::shownLocalTranscriptionConsent, true);
  co_return;
}
