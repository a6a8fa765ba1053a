/*
 * Keeps one boolean in the preference store; an absent key reads as a sidebar that is not
 * collapsed.
 */
#include "accounts/shell_preferences_repo.h"

#include "base/prefs/prefs_keys.h"

Task<bool> ShellPreferencesRepo::readDesktopSidebarCollapsed() {
  co_return _prefs.getBool(PrefsKeys::desktopSidebarCollapsed).value_or(false);
}

Task<void> ShellPreferencesRepo::saveDesktopSidebarCollapsed(bool collapsed) {
  _prefs.write(PrefsKeys::desktopSidebarCollapsed, collapsed);
  co_return;
}
