// The device's record that the setup guide was completed: the boolean "setup_guide_done" of the
// preferences store. It belongs to the device, not to a user; a missing entry means not completed,
// and nothing ever writes false.
#pragma once

#include "base/async/task.h"
#include "base/prefs/preferences.h"

class SetupGuidePreferencesRepo {
 public:
  explicit SetupGuidePreferencesRepo(Preferences& preferences = Preferences::instance()) : _prefs(&preferences) {}

  // The stored flag; false when missing. Fails when the store cannot be read.
  Task<bool> readCompleted() const;
  // Stores true; fails (PreferencesWriteError) when the store refuses the write.
  Task<void> saveCompleted() const;

 private:
  Preferences* _prefs;
};
