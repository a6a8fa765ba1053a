// The note template chosen for one cloud recording and the template text edited for it, in the
// device's preferences store: "recTemplateId:" + recording id and "recTemplateText:" + recording
// id, where the recording id is the audio file name. The store keeps a "/" in a key as part of
// the key, so a name with one stays a single flat key.
//
// Every operation reads the store anew. A write the store refuses raises PreferencesWriteError
// for the caller.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"

class Preferences;

class RecordingTemplateOverridesRepo {
 public:
  // `preferences`: default Preferences::instance().
  explicit RecordingTemplateOverridesRepo(Preferences* preferences = nullptr);

  Task<std::optional<QString>> readSelectedTemplateId(QString recordingId) const;
  Task<void> saveSelectedTemplateId(QString recordingId, QString templateId);
  // The stored text when the stored template id is `templateId` (the text may be absent); none
  // for another template.
  Task<std::optional<QString>> readOverrideFor(QString recordingId, QString templateId) const;
  // Stores the id, then the text.
  Task<void> saveOverride(QString recordingId, QString templateId, QString text);
  Task<void> clearOverrideText(QString recordingId);
  // Removes the text, then the id.
  Task<void> clearSelectionAndOverride(QString recordingId);

 private:
  Preferences& prefs() const;
  Preferences* _preferences;
};
