/*
 * Keeps a single template override as an id and a text in the preferences and hands the text back
 * when the stored id matches the requested template. No copy is held in the object, so each read
 * sees the store's current values. One reader trims its input and result, the other compares and
 * returns the raw strings.
 */
#include "schedule/tolbek_template_overrides_repo.h"

#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"

TolbekTemplateOverridesRepo::TolbekTemplateOverridesRepo(Preferences* preferences) : _preferences(preferences) {}

Preferences& TolbekTemplateOverridesRepo::prefs() const {
  // Chosen at each call. A store passed to the constructor is not owned and must outlive this
  // object.
  return _preferences ? *_preferences : Preferences::instance();
}

void TolbekTemplateOverridesRepo::saveOverride(const TolbekTemplateOverride& value) {
  prefs().write(PrefsKeys::tolbekLocalTemplateId, value.templateId);
  prefs().write(PrefsKeys::tolbekLocalTemplateOverrideText, value.text);
}

void TolbekTemplateOverridesRepo::clearOverride() {
  // Showing a template clears any override: with none stored that writes nothing, and so cannot
  // fail on a full disk.
  for (const QLatin1String key : {PrefsKeys::tolbekLocalTemplateId, PrefsKeys::tolbekLocalTemplateOverrideText})
    if (prefs().contains(key)) prefs().erase(key);
}

std::optional<QString> TolbekTemplateOverridesRepo::readOverrideFor(const std::optional<QString>& templateId) const {
  return resolveOverrideText(prefs().getString(PrefsKeys::tolbekLocalTemplateId),
                             prefs().getString(PrefsKeys::tolbekLocalTemplateOverrideText), templateId);
}

std::optional<QString> TolbekTemplateOverridesRepo::readStoredOverrideFor(const QString& templateId) const {
  const std::optional<QString> storedId = prefs().getString(PrefsKeys::tolbekLocalTemplateId);
  // Nothing is trimmed here: with "t1" stored, a request for " t1 " gives none, though
  // readOverrideFor would match it.
  if (!storedId || *storedId != templateId) return std::nullopt;
  return prefs().getString(PrefsKeys::tolbekLocalTemplateOverrideText);
}

std::optional<QString> TolbekTemplateOverridesRepo::resolveOverrideText(const std::optional<QString>& storedId,
                                                                        const std::optional<QString>& storedText,
                                                                        const std::optional<QString>& requestedId) {
  const QString requested = requestedId ? requestedId->trimmed() : QString();
  // A blank request stops here, so it cannot match a stored id that is itself empty.
  if (requested.isEmpty()) return std::nullopt;
  const QString text = storedText ? storedText->trimmed() : QString();
  if (!storedId || *storedId != requested || text.isEmpty()) return std::nullopt;
  return text;
}
