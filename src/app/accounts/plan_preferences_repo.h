// Whether the one-time notice about on-device transcription was shown on this device (shared by
// every user who signs in on it). Owns its one key; failures of the store reach the caller.
#pragma once

#include "base/async/task.h"
#include "base/prefs/preferences.h"

class PlanPreferencesRepo {
 public:
  explicit PlanPreferencesRepo(Preferences& prefs = Preferences::instance()) : _prefs(prefs) {}

  // True only when the key holds true.
  Task<bool> hasShownLocalTranscriptionConsent();
  Task<void> markLocalTranscriptionConsentShown();

 private:
  Preferences& _prefs;
};
