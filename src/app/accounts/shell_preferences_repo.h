// Whether the desktop sidebar is collapsed on this device (shared by every user who signs in on
// it). Owns its one key; failures of the store reach the caller.
#pragma once

#include "base/async/task.h"
#include "base/prefs/preferences.h"

class ShellPreferencesRepo {
 public:
  explicit ShellPreferencesRepo(Preferences& prefs = Preferences::instance()) : _prefs(prefs) {}

  // False when the key is absent.
  Task<bool> readDesktopSidebarCollapsed();
  Task<void> saveDesktopSidebarCollapsed(bool collapsed);

 private:
  Preferences& _prefs;
};
