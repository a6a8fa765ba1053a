// This computer's on-device transcription choices in the preferences store: the Whisper model
// (and whether the system chose it), and the transcription language.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"
#include "base/prefs/preferences.h"

struct LocalWhisperModelPreference {
  QString modelId;  // never empty
  bool automatic = false;
  bool operator==(const LocalWhisperModelPreference&) const = default;
};

struct LocalTranscriptionLanguagePreference {
  std::optional<QString> language;  // none: automatic detection
  bool operator==(const LocalTranscriptionLanguagePreference&) const = default;
};

class WhisperPreferencesRepo {
 public:
  explicit WhisperPreferencesRepo(Preferences& prefs = Preferences::instance()) : _prefs(prefs) {}

  // None when no model id is stored or it is blank.
  Task<std::optional<LocalWhisperModelPreference>> readModelPreference();
  Task<void> saveModelPreference(bool automatic, QString modelId);
  Task<void> clearModelPreference();

  // None until a language was saved on this device.
  Task<std::optional<LocalTranscriptionLanguagePreference>> readTranscriptionLanguagePreference();
  // The language trimmed; blank or none stores automatic detection. Marks the language as
  // configured either way.
  Task<void> saveTranscriptionLanguagePreference(std::optional<QString> language);

 private:
  Preferences& _prefs;
};
