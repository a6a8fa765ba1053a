// The device's copy of one patient's stored findings, so that a chart opens before the database
// answers. One preferences entry per user and patient document: "odoFindings:" + user id + ":" +
// patient document id ("noauth" and "nopatient" stand in for missing parts), holding the JSON
// text of an array of the findings' JSON forms, deleted ones included, drafts never. Nothing else
// reads or deletes it. The entry holds patient data: the preferences database is the user's own
// (see SqlitePreferences).
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "odontogram/finding.h"

class Preferences;

class FindingsRepositoryCache {
 public:
  static QString _cacheKey(const std::optional<QString>& uid, const std::optional<QString>& patientId);

  // None when the entry does not exist. Throws FormatError when the text is not JSON, not an array,
  // or holds an element that is not an object; an object that cannot be read as a finding is
  // skipped without a log.
  static std::optional<QList<Finding>> read(const Preferences& prefs, const QString& key);
  // Throws PreferencesWriteError when the store refuses the entry.
  static void write(Preferences& prefs, const QString& key, const QList<Finding>& findings);
};
