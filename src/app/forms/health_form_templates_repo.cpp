/*
 * Reads and writes an owner's health form list, selected id, deleted ids and draft in the
 * preferences store. Stored lists and drafts go through readTemplates and readDraft, which return
 * what could be read along with a `whole` flag and a failure. Loads pass that failure to the
 * caller's callback, and writes give kept_values::replace the same check, so both judge a stored
 * text by one rule. The repo and its two helpers share one Preferences object, which must outlive
 * them.
 */
#include "forms/health_form_templates_repo.h"

#include "accounts/json_text.h"
#include "base/errors/format_error.h"
#include "base/json/json_whole.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "cloud/auth/cloud_auth.h"
#include "forms/default_health_declaration.h"
#include "forms/forms_log.h"

using Json = nlohmann::ordered_json;
using form_json::qs;
using form_json::ss;

namespace {

// The JSON value of a text, or a discarded value when it is not JSON.
Json parseJson(const QString& text) { return Json::parse(ss(text), nullptr, /*allow_exceptions=*/false); }

// Whitespace alone counts as blank, so a stored text of spaces reads as an empty list and not as
// broken JSON.
bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

// Wraps the error without throwing it, so a reader can return it in the same field as an exception
// it caught.
std::exception_ptr formatError(const char* text) { return std::make_exception_ptr(FormatError(QString::fromUtf8(text))); }

// Shared by encodeDraft and readDraft, so the check for a whole read compares the stored text with
// exactly what a save would write.
Json draftJson(const HealthFormDraft& draft) {
  Json json = draft.formTemplate.toJson();
  json["selectedLang"] = ss(draft.selectedLang);
  return json;
}

}  // namespace

// ---- Selection and preview flag ----

std::optional<QString> HealthFormTemplatesRepoPreferences::readSelectedFormId(const QString& owner) const {
  return _preferences->getString(HealthFormTemplatesRepo::selectedFormIdKey(owner));
}

void HealthFormTemplatesRepoPreferences::saveSelectedFormId(const std::optional<QString>& formId,
                                                            const QString& owner) {
  const QString key = HealthFormTemplatesRepo::selectedFormIdKey(owner);
  if (formId) {
    // The owner is noted before the value is written, so a selection is not stored ahead of its
    // owner's note.
    known_owners::note(*_preferences, owner);
    _preferences->write(key, *formId);
  } else
    _preferences->erase(key);
}

std::optional<bool> HealthFormTemplatesRepoPreferences::readPreviewPaneOpen() const {
  return _preferences->getBool(PrefsKeys::healthFormPreviewPaneOpen);
}

void HealthFormTemplatesRepoPreferences::savePreviewPaneOpen(bool open) {
  _preferences->write(PrefsKeys::healthFormPreviewPaneOpen, open);
}

// ---- Draft ----

QString HealthFormTemplatesRepoDrafts::encodeDraft(const HealthFormDraft& draft) {
  return form_json::dumpCompact(draftJson(draft));
}

// The strict counterpart of readDraft: it throws instead of reporting, and does not check that
// everything in the text was taken over. A draft without "selectedLang" gets "sv".
HealthFormDraft HealthFormTemplatesRepoDrafts::decodeDraft(const QString& text) {
  const Json json = parseJson(text);
  if (json.is_discarded() || !json.is_object())
    throw FormatError(QStringLiteral("Health form draft must be a JSON object"));
  HealthFormDraft draft{HealthFormTemplate::fromJson(json), QStringLiteral("sv")};
  if (const Json* lang = form_json::member(json, "selectedLang")) draft.selectedLang = form_json::textForm(*lang);
  return draft;
}

HealthFormDraftStoredRead HealthFormTemplatesRepoDrafts::readDraft(const kept_values::Stored& stored) {
  HealthFormDraftStoredRead read;
  if (!stored.present) return read;
  // From here on the read counts as not whole; every early return leaves it so, and only the
  // comparison at the end can set it back.
  read.whole = false;
  if (!stored.isText()) {
    read.failure = formatError("The health form draft is not stored as a text");
    return read;
  }
  const std::optional<Json> json = json_whole::parse(ss(*stored.text));
  if (!json || !json->is_object()) {
    read.failure = formatError("Health form draft must be a JSON object");
    return read;
  }
  try {
    // If the template throws, no draft is returned. The draft is set before its language is read,
    // so an exception from the language would leave a draft with "sv" beside the failure.
    read.draft = HealthFormDraft{HealthFormTemplate::fromJson(*json), QStringLiteral("sv")};
    if (const Json* lang = form_json::member(*json, "selectedLang")) read.draft->selectedLang = form_json::textForm(*lang);
  } catch (...) {
    read.failure = std::current_exception();
    return read;
  }
  // Writes the draft back and compares it with the parsed text, which reveals content the template
  // reader passed over without throwing. The draft is returned either way.
  read.whole = json_whole::covers(draftJson(*read.draft), *json);
  if (!read.whole) read.failure = formatError("The health form draft could not be read in full");
  return read;
}

void HealthFormTemplatesRepoDrafts::saveDraft(const HealthFormDraft& draft, const QString& owner) {
  const QString key = HealthFormTemplatesRepo::draftKey(owner);
  known_owners::note(*_preferences, owner);
  kept_values::replace(
      *_preferences, key, owner, [](const kept_values::Stored& stored) { return readDraft(stored).whole; },
      encodeDraft(draft));
}

// An absent draft counts as whole, so it gives none without calling `onError`. A draft that read
// only in part is returned and also reported, so a call to `onError` does not mean that the result
// is empty.
std::optional<HealthFormDraft> HealthFormTemplatesRepoDrafts::loadDraft(const QString& owner,
                                                                       const HealthFormErrorCallback& onError) const {
  const QString key = HealthFormTemplatesRepo::draftKey(owner);
  const HealthFormDraftStoredRead read = readDraft(kept_values::textOf(*_preferences, key));
  if (read.whole) return read.draft;
  // The text stays where it is, and its bytes are kept aside before the next edit replaces it.
  qCWarning(lcForms) << "The stored health form draft cannot be read in full";
  kept_values::afterRead(*_preferences, key, owner);
  if (onError) onError(read.failure);
  return read.draft;
}

void HealthFormTemplatesRepoDrafts::clearDraft(const QString& owner) {
  const QString key = HealthFormTemplatesRepo::draftKey(owner);
  // Goes through replace, not a plain erase, so that a draft that does not read whole is checked
  // here just as it is before a save.
  kept_values::replace(
      *_preferences, key, owner, [](const kept_values::Stored& stored) { return readDraft(stored).whole; },
      std::nullopt);
}

// ---- Templates ----

HealthFormTemplatesRepo::HealthFormTemplatesRepo(UidSource currentUid, Preferences* preferences)
    : _currentUid(std::move(currentUid)),
      _preferences(preferences ? preferences : &Preferences::instance()),
      _prefs(*_preferences),
      _drafts(*_preferences) {
  // currentOwner calls _currentUid without a check, and calling an empty std::function throws, so
  // the default is filled in here. It asks for the user on each call, so a sign-in or sign-out
  // changes the owner from the next call on.
  if (!_currentUid)
    _currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
}

// The result is never empty: " abc " gives "abc", while none, "" and "  " give "local".
QString HealthFormTemplatesRepo::_uidSegment(const std::optional<QString>& uid) {
  const QString trimmed = uid ? uid->trimmed() : QString();
  return trimmed.isEmpty() ? QStringLiteral("local") : trimmed;
}

QString HealthFormTemplatesRepo::templatesKey(const QString& owner) { return PrefsKeys::healthForms(owner); }
QString HealthFormTemplatesRepo::selectedFormIdKey(const QString& owner) {
  return PrefsKeys::healthFormsSelectedId(owner);
}
QString HealthFormTemplatesRepo::draftKey(const QString& owner) { return PrefsKeys::healthFormDraft(owner); }
QString HealthFormTemplatesRepo::unreadableTemplatesKey(const QString& owner) {
  return PrefsKeys::healthFormsUnreadable(owner);
}
QString HealthFormTemplatesRepo::deletedIdsKey(const QString& owner) { return PrefsKeys::healthFormsDeletedIds(owner); }

// An absent key means no deleted ids; saveTemplates relies on this when it erases the key instead
// of storing an empty list.
QStringList HealthFormTemplatesRepo::deletedIds(const QString& owner) const {
  return _preferences->getStringList(deletedIdsKey(owner)).value_or(QStringList());
}

QString HealthFormTemplatesRepo::encodeTemplates(const HealthFormTemplates& templates) {
  Json list = Json::array();
  for (const auto& t : templates) list.push_back(t.toJson());
  return form_json::dumpCompact(list);
}

// All or nothing: one malformed element throws and the templates before it are lost. readTemplates
// is the variant that keeps the rest.
HealthFormTemplates HealthFormTemplatesRepo::decodeTemplates(const std::optional<QString>& text) {
  if (isBlank(text)) return {};
  const Json json = parseJson(*text);
  if (json.is_discarded() || !json.is_array())
    throw FormatError(QStringLiteral("Health form template list must be a JSON array"));
  HealthFormTemplates templates;
  templates.reserve(json.size());
  for (const Json& element : json) {
    if (!element.is_object()) throw TypeError(QStringLiteral("A health form template must be a JSON object"));
    templates.push_back(HealthFormTemplate::fromJson(element));
  }
  return templates;
}

// Reads element by element, so one bad template does not cost the others. For [form A, 5, form B]
// the result holds A and B, `whole` is false and the failure is the TypeError for the 5.
HealthFormTemplatesRead HealthFormTemplatesRepo::readTemplates(const kept_values::Stored& stored) {
  HealthFormTemplatesRead read;
  // A missing or blank text is a whole, empty list, so loadTemplates may store the built-in form
  // over it.
  if (!stored.present || (stored.isText() && isBlank(stored.text))) return read;
  read.whole = false;
  if (!stored.isText()) {
    read.failure = formatError("The health form template list is not stored as a text");
    return read;
  }
  const std::optional<Json> json = json_whole::parse(ss(*stored.text));
  if (!json || !json->is_array()) {
    read.failure = formatError("Health form template list must be a JSON array");
    return read;
  }
  Json written = Json::array();
  for (const Json& element : *json) {
    try {
      if (!element.is_object()) throw TypeError(QStringLiteral("A health form template must be a JSON object"));
      read.templates.push_back(HealthFormTemplate::fromJson(element));
      written.push_back(read.templates.back().toJson());
    } catch (...) {
      // Only the first failure is kept; later elements are still tried.
      if (!read.failure) read.failure = std::current_exception();
    }
  }
  // The comparison runs only when every element read, because a skipped element already makes the
  // list not whole. `written` holds what a save would store for the templates just read.
  read.whole = !read.failure && json_whole::covers(written, *json);
  if (!read.whole && !read.failure) read.failure = formatError("The health form template list could not be read in full");
  return read;
}

HealthFormTemplates HealthFormTemplatesRepo::loadTemplates(bool ensureDefault,
                                                           const HealthFormErrorCallback& onDecodeError,
                                                           const QString& owner) {
  const QString key = templatesKey(owner);
  const HealthFormTemplatesRead read = readTemplates(kept_values::textOf(*_preferences, key));
  HealthFormTemplates templates = read.templates;
  if (!read.whole) {
    qCWarning(lcForms).noquote() << QStringLiteral("The stored health form templates cannot be read in full; going on "
                                                   "with the %1 that read")
                                        .arg(templates.size());
    // This comes before the callback, so a callback that throws or saves cannot get ahead of it.
    kept_values::afterRead(*_preferences, key, owner);
    if (onDecodeError) onDecodeError(read.failure);
  }
  // The deleted ids are not consulted, so a built-in form the user removed comes back when
  // `ensureDefault` is set. The save below can raise PreferencesWriteError, so a load can too.
  if (ensureDefault && !HealthFormTemplateSelection::byId(templates, QString(kDefaultEuHealthDeclarationId))) {
    templates.insert(templates.begin(), buildDefaultEuHealthDeclarationTemplate());
    // Over a list that did not read whole, the built-in form is shown, not stored.
    if (read.whole) saveTemplates(templates, owner);
  }
  return templates;
}

HealthFormTemplates HealthFormTemplatesRepo::loadTemplatesForCurrentUser(bool ensureDefault,
                                                                         const HealthFormErrorCallback& onDecodeError) {
  return loadTemplates(ensureDefault, onDecodeError, currentOwner());
}

void HealthFormTemplatesRepo::saveTemplates(const HealthFormTemplates& templates, const QString& owner) {
  const QString key = templatesKey(owner);
  // The old list has to be read before the replace below overwrites it. Elements that do not read
  // are missing from it, so their ids do not join the deleted ids.
  const HealthFormTemplates before = readTemplates(kept_values::textOf(*_preferences, key)).templates;
  known_owners::note(*_preferences, owner);
  kept_values::replace(
      *_preferences, key, owner, [](const kept_values::Stored& stored) { return readTemplates(stored).whole; },
      encodeTemplates(templates));

  // Reached only after the list was stored; if the replace throws, the deleted ids stay as they
  // were. Example: stored a, b, c, new list a, c, d, deleted ids d. First b is added, giving d, b;
  // then d is taken out because the new list holds it, leaving b.
  const QStringList deletedBefore = deletedIds(owner);
  QStringList deleted = deletedBefore;
  for (const HealthFormTemplate& t : before)
    if (!HealthFormTemplateSelection::byId(templates, t.id) && !deleted.contains(t.id)) deleted << t.id;
  deleted.removeIf([&](const QString& id) { return HealthFormTemplateSelection::byId(templates, id).has_value(); });
  // An unchanged set causes no write, and an empty one removes the key.
  if (deleted != deletedBefore) {
    if (deleted.isEmpty())
      _preferences->erase(deletedIdsKey(owner));
    else
      _preferences->write(deletedIdsKey(owner), deleted);
  }
}

QFuture<void> HealthFormTemplatesRepo::keptPlacesReady() const { return known_owners::indexed(*_preferences); }

kept_values::Places HealthFormTemplatesRepo::keptPlaces(const QString& owner) const {
  // These prefixes are literals, so a change to the key formats in PrefsKeys must be repeated
  // here.
  return kept_values::placesOf(*_preferences, {templatesKey(owner), draftKey(owner)}, unreadableTemplatesKey(owner),
                               {QStringLiteral("healthForms:"), QStringLiteral("healthFormDraft:"),
                                QStringLiteral("healthForms:selectedId:"), QStringLiteral("healthForms:deletedIds:"),
                                QStringLiteral("healthFormsUnreadable:")});
}

// The owner is looked up at the time of the call. A caller that must write back to the owner it
// loaded from should keep that owner and pass it to saveTemplates.
void HealthFormTemplatesRepo::saveTemplatesForCurrentUser(const HealthFormTemplates& templates) {
  saveTemplates(templates, currentOwner());
}

std::optional<QString> HealthFormTemplatesRepo::readSelectedFormIdForCurrentUser() const {
  return _prefs.readSelectedFormId(currentOwner());
}

void HealthFormTemplatesRepo::saveSelectedFormIdForCurrentUser(const std::optional<QString>& formId) {
  _prefs.saveSelectedFormId(formId, currentOwner());
}

void HealthFormTemplatesRepo::saveDraftForCurrentUser(const HealthFormDraft& draft) {
  _drafts.saveDraft(draft, currentOwner());
}

std::optional<HealthFormDraft> HealthFormTemplatesRepo::loadDraftForCurrentUser(
    const HealthFormErrorCallback& onError) const {
  return _drafts.loadDraft(currentOwner(), onError);
}

void HealthFormTemplatesRepo::clearDraftForCurrentUser() { _drafts.clearDraft(currentOwner()); }
