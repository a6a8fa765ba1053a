// A user's health form templates on this device, in the preferences store, one set per owner (the
// signed-in user's id trimmed, "local" while nobody is signed in):
//   "healthForms:<owner>"             the templates as one JSON array, in list order
//   "healthForms:selectedId:<owner>"  the selected template's id; absent when nothing is selected
//   "healthFormDraft:<owner>"         the builder's unsaved draft: the template's JSON members,
//                                     then "selectedLang"
//   "healthFormPreviewPaneOpen"       whether the builder's preview pane is open (per device)
//   "healthForms:deletedIds:<owner>"  the ids of the templates the user removed from the list on
//                                     this device (a later list that holds the id again takes it
//                                     out), so that no copy from elsewhere brings one back
//   "healthFormsUnreadable:<owner>"   written by earlier versions: a list that could not be read,
//                                     kept when a write replaced it; still named, never written
// A list or a draft is read whole only when the JSON library reads all of its text and the
// template reader, writing back what it read, gives every member and value the text held (a
// member it does not know, a question type it takes for another, a template that does not read:
// not whole). What reads is used; the stored text of a read that is not whole is kept aside as it
// stood (kept_values) before any write may replace it, and a write that cannot keep it raises
// PreferencesWriteError and does not happen. Nothing a load falls back on (no list, the built-in
// form) is stored over a text that did not read whole. A store that refuses a write raises
// PreferencesWriteError.
#pragma once

#include <QFuture>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "forms/health_form_editable_state.h"
#include "forms/health_form_template_selection.h"

#include <QStringList>

#include "base/prefs/kept_values.h"

class Preferences;

using HealthFormErrorCallback = std::function<void(std::exception_ptr)>;

// What a stored list or draft gave its reader.
struct HealthFormTemplatesRead {
  HealthFormTemplates templates;  // the templates that read, in order
  bool whole = true;
  std::exception_ptr failure;     // why it is not whole
};
struct HealthFormDraftStoredRead {
  std::optional<HealthFormDraft> draft;  // none when absent or when its template does not read
  bool whole = true;
  std::exception_ptr failure;
};

// The selected template id and the preview flag.
class HealthFormTemplatesRepoPreferences {
 public:
  explicit HealthFormTemplatesRepoPreferences(Preferences& preferences) : _preferences(&preferences) {}

  std::optional<QString> readSelectedFormId(const QString& owner) const;
  // None removes the key.
  void saveSelectedFormId(const std::optional<QString>& formId, const QString& owner);
  std::optional<bool> readPreviewPaneOpen() const;
  void savePreviewPaneOpen(bool open);

 private:
  Preferences* _preferences;
};

// The builder's draft.
class HealthFormTemplatesRepoDrafts {
 public:
  explicit HealthFormTemplatesRepoDrafts(Preferences& preferences) : _preferences(&preferences) {}

  void saveDraft(const HealthFormDraft& draft, const QString& owner);
  // None when absent or unreadable (then `onError` gets the failure).
  std::optional<HealthFormDraft> loadDraft(const QString& owner, const HealthFormErrorCallback& onError) const;
  void clearDraft(const QString& owner);

  static QString encodeDraft(const HealthFormDraft& draft);
  // FormatError "Health form draft must be a JSON object" for anything but an object; the
  // template's own TypeError for a malformed template.
  static HealthFormDraft decodeDraft(const QString& text);
  // The stored draft and whether it read whole.
  static HealthFormDraftStoredRead readDraft(const kept_values::Stored& stored);

 private:
  Preferences* _preferences;
};

class HealthFormTemplatesRepo {
 public:
  // The signed-in user's id, none while nobody is signed in.
  using UidSource = std::function<std::optional<QString>()>;

  // Empty or null arguments take the sign-in facade's current user and the device's store.
  explicit HealthFormTemplatesRepo(UidSource currentUid = {}, Preferences* preferences = nullptr);

  // The owner segment of the keys: the id trimmed, "local" when none or blank.
  static QString _uidSegment(const std::optional<QString>& uid);
  QString currentOwner() const { return _uidSegment(_currentUid()); }
  std::optional<QString> currentUid() const { return _currentUid(); }

  static QString templatesKey(const QString& owner);
  static QString selectedFormIdKey(const QString& owner);
  static QString draftKey(const QString& owner);
  static QString unreadableTemplatesKey(const QString& owner);
  static QString deletedIdsKey(const QString& owner);

  // ---- Templates ----
  // The templates that read; a list that does not read whole goes to `onDecodeError` and is kept
  // aside. With `ensureDefault`, a list without the built-in default gets a new one in front,
  // saved at once unless the stored list did not read whole (then in memory only).
  HealthFormTemplates loadTemplates(bool ensureDefault, const HealthFormErrorCallback& onDecodeError,
                                    const QString& owner);
  HealthFormTemplates loadTemplatesForCurrentUser(bool ensureDefault = false,
                                                  const HealthFormErrorCallback& onDecodeError = {});
  // Replaces the stored list, a stored text that does not read whole kept aside first. The ids of
  // the stored list that the new one lacks join the deleted ids.
  void saveTemplates(const HealthFormTemplates& templates, const QString& owner);
  void saveTemplatesForCurrentUser(const HealthFormTemplates& templates);
  // The ids of the templates removed from the list on this device.
  QStringList deletedIds(const QString& owner) const;
  QStringList deletedIdsForCurrentUser() const { return deletedIds(currentOwner()); }

  static QString encodeTemplates(const HealthFormTemplates& templates);
  // Empty for none or a blank text; FormatError "Health form template list must be a JSON array"
  // for anything but an array, the template's TypeError for a malformed element.
  static HealthFormTemplates decodeTemplates(const std::optional<QString>& text);
  // The stored list and whether it read whole: every template that reads, the others left out.
  static HealthFormTemplatesRead readTemplates(const kept_values::Stored& stored);

  // ---- What could not be read ----
  // Where the owner's lists and drafts that did not read whole are kept (files beside the store,
  // and what an earlier version kept under "healthFormsUnreadable:<owner>"), and the forms stored
  // under an owner that no account of this device is. Empty when all read.
  kept_values::Places keptPlaces(const QString& owner) const;
  kept_values::Places keptPlacesForCurrentUser() const { return keptPlaces(currentOwner()); }
  // Finished once keptPlaces answers without reading every key of the store (known_owners::indexed).
  QFuture<void> keptPlacesReady() const;

  // ---- Selection and preview flag ----
  std::optional<QString> readSelectedFormIdForCurrentUser() const;
  void saveSelectedFormIdForCurrentUser(const std::optional<QString>& formId);
  std::optional<bool> readPreviewPaneOpen() const { return _prefs.readPreviewPaneOpen(); }
  void savePreviewPaneOpen(bool open) { _prefs.savePreviewPaneOpen(open); }

  // ---- Draft ----
  void saveDraftForCurrentUser(const HealthFormDraft& draft);
  std::optional<HealthFormDraft> loadDraftForCurrentUser(const HealthFormErrorCallback& onError = {}) const;
  void saveDraft(const HealthFormDraft& draft, const QString& owner) { _drafts.saveDraft(draft, owner); }
  void clearDraftForCurrentUser();
  static QString encodeDraft(const HealthFormDraft& draft) { return HealthFormTemplatesRepoDrafts::encodeDraft(draft); }
  static HealthFormDraft decodeDraft(const QString& text) { return HealthFormTemplatesRepoDrafts::decodeDraft(text); }

 private:
  UidSource _currentUid;
  Preferences* _preferences;
  HealthFormTemplatesRepoPreferences _prefs;
  HealthFormTemplatesRepoDrafts _drafts;
};
