/*
 * Keeps two entries for each recording, the template id and the edited text, and ties them
 * together on reading: the text counts only while the stored id matches the one asked for. The
 * methods are coroutines that await nothing, so each runs its store calls without a pause between
 * them.
 */
#include "recordings/recording_template_overrides_repo.h"

#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"

RecordingTemplateOverridesRepo::RecordingTemplateOverridesRepo(Preferences* preferences) : _preferences(preferences) {}

Preferences& RecordingTemplateOverridesRepo::prefs() const {
  return _preferences ? *_preferences : Preferences::instance();
}

Task<std::optional<QString>> RecordingTemplateOverridesRepo::readSelectedTemplateId(QString recordingId) const {
  co_return prefs().getString(PrefsKeys::recTemplateId(recordingId));
}

Task<void> RecordingTemplateOverridesRepo::saveSelectedTemplateId(QString recordingId, QString templateId) {
  prefs().write(PrefsKeys::recTemplateId(recordingId), templateId);
  co_return;
}

Task<std::optional<QString>> RecordingTemplateOverridesRepo::readOverrideFor(QString recordingId,
                                                                             QString templateId) const {
  const std::optional<QString> storedId = prefs().getString(PrefsKeys::recTemplateId(recordingId));
  // An absent id differs from any template id, even an empty one, so a recording without a
  // selection has no override.
  if (storedId != templateId) co_return std::nullopt;
  co_return prefs().getString(PrefsKeys::recTemplateText(recordingId));
}

Task<void> RecordingTemplateOverridesRepo::saveOverride(QString recordingId, QString templateId, QString text) {
  prefs().write(PrefsKeys::recTemplateId(recordingId), templateId);
  prefs().write(PrefsKeys::recTemplateText(recordingId), text);
  co_return;
}

Task<void> RecordingTemplateOverridesRepo::clearOverrideText(QString recordingId) {
  // The id stays, so the template remains selected without its edited text.
  prefs().erase(PrefsKeys::recTemplateText(recordingId));
  co_return;
}

Task<void> RecordingTemplateOverridesRepo::clearSelectionAndOverride(QString recordingId) {
  // Should the second erase fail, a selection without text is left, not a text without its id.
  prefs().erase(PrefsKeys::recTemplateText(recordingId));
  prefs().erase(PrefsKeys::recTemplateId(recordingId));
  co_return;
}
