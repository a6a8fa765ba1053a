/*
 * Ties the two layout lists to their preference keys and passes results through without checking
 * the names. An absent key comes back as no value, which the tab state uses to tell a layout never
 * stored from a stored one.
 */
#include "analytics/report_layout_preferences_repo.h"

#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"

ReportLayoutPreferencesRepo::ReportLayoutPreferencesRepo(Preferences* preferences) : _preferences(preferences) {}

// The device's store is looked up at each use instead of in the constructor, so making a
// repository with a null pointer does not touch it. A store passed in must outlive the repository
// and its copies, which share the pointer.
Preferences& ReportLayoutPreferencesRepo::store() const {
  return _preferences != nullptr ? *_preferences : Preferences::instance();
}

std::optional<QStringList> ReportLayoutPreferencesRepo::readBlockOrder() const {
  return store().getStringList(PrefsKeys::analyticsReportBlockOrder);
}

std::optional<QStringList> ReportLayoutPreferencesRepo::readHiddenBlocks() const {
  return store().getStringList(PrefsKeys::analyticsReportHiddenBlocks);
}

bool ReportLayoutPreferencesRepo::saveBlockOrder(const QStringList& names) {
  return store().setStringList(PrefsKeys::analyticsReportBlockOrder, names);
}

bool ReportLayoutPreferencesRepo::saveHiddenBlocks(const QStringList& names) {
  return store().setStringList(PrefsKeys::analyticsReportHiddenBlocks, names);
}

bool ReportLayoutPreferencesRepo::clearBlockOrder() { return store().remove(PrefsKeys::analyticsReportBlockOrder); }

bool ReportLayoutPreferencesRepo::clearHiddenBlocks() {
  return store().remove(PrefsKeys::analyticsReportHiddenBlocks);
}
