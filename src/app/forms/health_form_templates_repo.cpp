#include "forms/health_form_templates_repo.h"

#include "accounts/json_text.h"
#include "base/errors/format_error.h"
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

bool isBlank(const std::optional<QString>& text) { return !text || text->trimmed().isEmpty(); }

}  // namespace

// ---- Selection and preview flag ----

std::optional<QString> HealthFormTemplatesRepoPreferences::readSelectedFormId(const QString& owner) const {
  return _preferences->getString(HealthFormTemplatesRepo::selectedFormIdKey(owner));
}

void HealthFormTemplatesRepoPreferences::saveSelectedFormId(const std::optional<QString>& formId,
                                                            const QString& owner) {
  const QString key = HealthFormTemplatesRepo::selectedFormIdKey(owner);
  if (formId)
    _preferences->write(key, *formId);
  else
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
  Json json = draft.formTemplate.toJson();
  json["selectedLang"] = ss(draft.selectedLang);
  return form_json::dumpCompact(json);
}

HealthFormDraft HealthFormTemplatesRepoDrafts::decodeDraft(const QString& text) {
  const Json json = parseJson(text);
  if (json.is_discarded() || !json.is_object())
    throw FormatError(QStringLiteral("Health form draft must be a JSON object"));
  HealthFormDraft draft{HealthFormTemplate::fromJson(json), QStringLiteral("sv")};
  if (const Json* lang = form_json::member(json, "selectedLang")) draft.selectedLang = form_json::textForm(*lang);
  return draft;
}

void HealthFormTemplatesRepoDrafts::saveDraft(const HealthFormDraft& draft, const QString& owner) {
  _preferences->write(HealthFormTemplatesRepo::draftKey(owner), encodeDraft(draft));
}

std::optional<HealthFormDraft> HealthFormTemplatesRepoDrafts::loadDraft(const QString& owner,
                                                                       const HealthFormErrorCallback& onError) const {
  const auto text = _preferences->getString(HealthFormTemplatesRepo::draftKey(owner));
  if (!text) return std::nullopt;
  try {
    return decodeDraft(*text);
  } catch (const std::exception& e) {
    // The text stays where it is: a later version may read it, and the next edit replaces it.
    qCWarning(lcForms) << "The stored health form draft cannot be read:" << e.what();
    if (onError) onError(std::current_exception());
    return std::nullopt;
  }
}

void HealthFormTemplatesRepoDrafts::clearDraft(const QString& owner) {
  _preferences->erase(HealthFormTemplatesRepo::draftKey(owner));
}

// ---- Templates ----

HealthFormTemplatesRepo::HealthFormTemplatesRepo(UidSource currentUid, Preferences* preferences)
    : _currentUid(std::move(currentUid)),
      _preferences(preferences ? preferences : &Preferences::instance()),
      _prefs(*_preferences),
      _drafts(*_preferences) {
  if (!_currentUid)
    _currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
}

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
QString HealthFormTemplatesRepo::deletedIdsKey(const QString& owner) {
  return QStringLiteral("healthForms:deletedIds:") + owner;
}

QStringList HealthFormTemplatesRepo::deletedIds(const QString& owner) const {
  return _preferences->getStringList(deletedIdsKey(owner)).value_or(QStringList());
}

QString HealthFormTemplatesRepo::encodeTemplates(const HealthFormTemplates& templates) {
  Json list = Json::array();
  for (const auto& t : templates) list.push_back(t.toJson());
  return form_json::dumpCompact(list);
}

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

HealthFormTemplates HealthFormTemplatesRepo::loadTemplates(bool ensureDefault,
                                                           const HealthFormErrorCallback& onDecodeError,
                                                           const QString& owner) {
  HealthFormTemplates templates;
  try {
    templates = decodeTemplates(_preferences->getString(templatesKey(owner)));
  } catch (const std::exception& e) {
    qCWarning(lcForms) << "The stored health form templates cannot be read; going on with none:" << e.what();
    if (onDecodeError) onDecodeError(std::current_exception());
  }
  if (ensureDefault && !HealthFormTemplateSelection::byId(templates, QString(kDefaultEuHealthDeclarationId))) {
    templates.insert(templates.begin(), buildDefaultEuHealthDeclarationTemplate());
    saveTemplates(templates, owner);
  }
  return templates;
}

HealthFormTemplates HealthFormTemplatesRepo::loadTemplatesForCurrentUser(bool ensureDefault,
                                                                         const HealthFormErrorCallback& onDecodeError) {
  return loadTemplates(ensureDefault, onDecodeError, currentOwner());
}

void HealthFormTemplatesRepo::saveTemplates(const HealthFormTemplates& templates, const QString& owner) {
  const QString key = templatesKey(owner);
  const auto stored = _preferences->getString(key);
  HealthFormTemplates before;
  if (!isBlank(stored)) {
    bool readable = true;
    try {
      before = decodeTemplates(stored);
    } catch (const std::exception& e) {
      readable = false;
      qCWarning(lcForms) << "Replacing a health form template list that cannot be read:" << e.what();
    }
    if (!readable) {
      const QString backup = unreadableTemplatesKey(owner);
      _preferences->write(backup, *stored);
      qCWarning(lcForms).noquote() << "The unreadable health form template list was kept under" << backup;
    }
  }
  _preferences->write(key, encodeTemplates(templates));

  const QStringList deletedBefore = deletedIds(owner);
  QStringList deleted = deletedBefore;
  for (const HealthFormTemplate& t : before)
    if (!HealthFormTemplateSelection::byId(templates, t.id) && !deleted.contains(t.id)) deleted << t.id;
  deleted.removeIf([&](const QString& id) { return HealthFormTemplateSelection::byId(templates, id).has_value(); });
  if (deleted != deletedBefore) {
    if (deleted.isEmpty())
      _preferences->erase(deletedIdsKey(owner));
    else
      _preferences->write(deletedIdsKey(owner), deleted);
  }
}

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
