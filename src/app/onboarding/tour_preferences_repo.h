// The device's opt-out of the tour's automatic welcome: the boolean "tour_optout" of the
// preferences store. A missing entry means not opted out, and nothing ever writes false, so an
// opt-out lasts; it only keeps the welcome card away, the tour can still be started by hand.
#pragma once

#include "base/async/task.h"
#include "base/prefs/preferences.h"

class TourPreferencesRepo {
 public:
  explicit TourPreferencesRepo(Preferences& preferences = Preferences::instance()) : _prefs(&preferences) {}

  // The stored flag; false when missing. Fails when the store cannot be read.
  Task<bool> readOptedOut() const;
  // Stores true; fails (PreferencesWriteError) when the store refuses the write.
  Task<void> saveOptedOut() const;

 private:
  Preferences* _prefs;
};
