// Whether the first-run setup guide opens by itself. The shell asks once, one second after the
// first frame of a signed-in user: the guide opens at most once per run (also when the user
// opened it from the settings screen first) and never again on a device where it was completed.
// The guide's dialog calls `markShownThisSession` before it opens and `markCompleted` when it has
// closed, however it closed.
//
// Everything runs on the UI thread. Failures of the store are only logged: a failed read answers
// false (the shell goes on to the tour prompt), a failed write leaves the guide to be offered again
// in the next run.
#pragma once

#include <memory>

#include "base/async/task.h"
#include "onboarding/setup_guide_preferences_repo.h"

class SetupGuideService {
 public:
  // The process's service on the product's preferences store, made on first use.
  static SetupGuideService& instance();

  // A service of its own on `repo` (tests; the product uses `instance`).
  explicit SetupGuideService(SetupGuidePreferencesRepo repo) : _repo(repo) {}

  Task<bool> shouldAutoShow();
  void markShownThisSession() { _shownThisSession = true; }
  // Returns at once; the flag is stored in the background.
  void markCompleted();

  bool shownThisSession() const { return _shownThisSession; }

 private:
  SetupGuidePreferencesRepo _repo;
  bool _shownThisSession = false;
};
