/*
 * Maps on-device transcription choices to preference keys, reading the store afresh on each call
 * and using a separate "configured" flag to tell a saved automatic language from one that was not
 * saved.
 */
#include "accounts/whisper_preferences_repo.h"

#include "base/prefs/prefs_keys.h"

Task<std::optional<LocalWhisperModelPreference>> WhisperPreferencesRepo::readModelPreference() {
  const QString id = _prefs.getString(PrefsKeys::localWhisperModelId).value_or(QString()).trimmed();
  // A blank id hides the automatic flag as well, even if that is stored; "  base " is returned as
  // "base".
  if (id.isEmpty()) co_return std::nullopt;
  co_return LocalWhisperModelPreference{id, _prefs.getBool(PrefsKeys::localWhisperModelAutomatic).value_or(false)};
}

Task<void> WhisperPreferencesRepo::saveModelPreference(bool automatic, QString modelId) {
  _prefs.write(PrefsKeys::localWhisperModelId, modelId);
  _prefs.write(PrefsKeys::localWhisperModelAutomatic, automatic);
  co_return;
}

Task<void> WhisperPreferencesRepo::clearModelPreference() {
  _prefs.erase(PrefsKeys::localWhisperModelId);
  _prefs.erase(PrefsKeys::localWhisperModelAutomatic);
  co_return;
}

Task<std::optional<LocalTranscriptionLanguagePreference>> WhisperPreferencesRepo::readTranscriptionLanguagePreference() {
  if (!_prefs.getBool(PrefsKeys::localTranscriptionLanguageConfigured).value_or(false)) co_return std::nullopt;
  co_return LocalTranscriptionLanguagePreference{_prefs.getString(PrefsKeys::localTranscriptionLanguage)};
}

Task<void> WhisperPreferencesRepo::saveTranscriptionLanguagePreference(std::optional<QString> language) {
  const QString trimmed = language.value_or(QString()).trimmed();
  if (trimmed.isEmpty())
    _prefs.erase(PrefsKeys::localTranscriptionLanguage);
  else
    _prefs.write(PrefsKeys::localTranscriptionLanguage, trimmed);
  // Set even when the language was just erased: without it, a saved choice of automatic detection
  // would read back as no preference.
  _prefs.write(PrefsKeys::localTranscriptionLanguageConfigured, true);
  co_return;
}
