// The device's own text for one journal template: the user may edit the text of their default
// template on this computer only. One override per device, kept in two preference keys; it never
// goes back to the journal system and outlives sign-out until it is replaced or cleared.
//
// Preference failures are not caught here: a write that does not reach the store raises
// PreferencesWriteError for the caller.
#pragma once

#include <QString>
#include <optional>

class Preferences;

struct TolbekTemplateOverride {
  QString templateId;
  QString text;
};

class TolbekTemplateOverridesRepo {
 public:
  // `preferences`: default Preferences::instance().
  explicit TolbekTemplateOverridesRepo(Preferences* preferences = nullptr);

  // Stores the template id, then the text as typed; replaces any earlier override.
  void saveOverride(const TolbekTemplateOverride& value);
  // Removes the template id, then the text.
  void clearOverride();
  // The trimmed override of that template (the requested id trimmed), or none.
  std::optional<QString> readOverrideFor(const std::optional<QString>& templateId) const;
  // The stored text exactly as stored when the stored id equals `templateId` exactly; else none.
  std::optional<QString> readStoredOverrideFor(const QString& templateId) const;

  // The rule behind readOverrideFor: the trimmed stored text when the (untrimmed) stored id equals
  // the trimmed requested id and the trimmed text is not empty.
  static std::optional<QString> resolveOverrideText(const std::optional<QString>& storedId,
                                                    const std::optional<QString>& storedText,
                                                    const std::optional<QString>& requestedId);

 private:
  Preferences& prefs() const;
  Preferences* _preferences;
};
