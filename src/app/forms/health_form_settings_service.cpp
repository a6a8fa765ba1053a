/*
 * Keeps the template list and selected id on the device in step with the one template published in
 * the user document. Selecting, restoring and saving an edited template write the device's store
 * first and then go through saveSelectedTemplateForCurrentUser, the one method here that writes
 * the user document. That method turns an error of the write into an outcome, so the local writes
 * stand whatever happens to the publication. Choosing among templates is left to
 * HealthFormTemplateSelection, which works on copies, so a changed list counts only once it is
 * saved or returned.
 */
#include "forms/health_form_settings_service.h"

#include "accounts/user_settings_service.h"
#include "base/errors/repo_failure.h"
#include "forms/default_health_declaration.h"
#include "forms/forms_log.h"

HealthFormSettingsService::HealthFormSettingsService()
    : HealthFormSettingsService(HealthFormTemplatesRepo(), UsersRepo(), &UserSettingsService::instance()) {}

// `settings` is borrowed: it is never deleted here, and it is used again after a publication's
// write has been awaited, so it must outlive any publication still running.
HealthFormSettingsService::HealthFormSettingsService(HealthFormTemplatesRepo templates, UsersRepo users,
                                                     UserSettingsService* settings)
    : _templates(std::move(templates)), _users(std::move(users)), _settings(settings) {}

HealthFormTemplates HealthFormSettingsService::loadTemplates(const HealthFormErrorCallback& onDecodeError) {
  return _templates.loadTemplatesForCurrentUser(/*ensureDefault=*/true, onDecodeError);
}

Task<HealthFormSettingsState> HealthFormSettingsService::restoreSelection(
    HealthFormTemplates templates, std::optional<HealthFormTemplate> cachedTemplate,
    HealthFormErrorCallback onRemoteSaveError, bool publish) {
  const auto storedId = _templates.readSelectedFormIdForCurrentUser();
  // The quick way out: a stored id the list still has wins over the cached template, and nothing
  // is written or published. With no stored id, byId finds nothing and the search goes on.
  if (HealthFormTemplateSelection::byId(templates, storedId)) co_return HealthFormSettingsState{templates, storedId};
  // A template the user deleted here is not brought back by its copy in the user document; nor is
  // another published in its place that nobody chose: it stays published, and the screen says so.
  std::optional<QString> stillPublishedName;
  if (cachedTemplate && _templates.deletedIdsForCurrentUser().contains(cachedTemplate->id)) {
    stillPublishedName = cachedTemplate->name;
    // Dropping the cached copy sends the deleted case through the branch below, which chooses
    // another template locally. The name has to be taken first, as it is gone after the reset.
    cachedTemplate.reset();
  }

  if (!cachedTemplate) {
    // Called without a selected id, so this gives the built-in default if the list has it, else
    // the first template. Only an empty list gives none, and then no id is stored.
    const auto choice = HealthFormTemplateSelection::preferred(templates);
    HealthFormSettingsState state{templates, std::nullopt, HealthFormPublish::notAsked, stillPublishedName};
    if (!choice) co_return state;
    _templates.saveSelectedFormIdForCurrentUser(choice->id);
    state.selectedId = choice->id;
    // Example: the user document holds "A", which was deleted here, and the list holds the
    // built-in form. The built-in form becomes the local selection, but `publish` in the state
    // stays notAsked and "A" is named as still published.
    if (publish && !stillPublishedName) {
      Task<HealthFormPublish> publishing = saveSelectedTemplateForCurrentUser(*choice, onRemoteSaveError);
      state.publish = co_await std::move(publishing);
    }
    co_return state;
  }

  // The template of the user document came from the cloud: stored here, not published again. The
  // device's own copy of it stays when the two differ only in the order of their questions.
  const auto own = HealthFormTemplateSelection::byId(templates, cachedTemplate->id);
  // Without this check a mere difference in question order would let the cached copy take the
  // place of the device's own in the returned list.
  if (own && HealthFormTemplateSelection::sameExceptQuestionOrder(*own, *cachedTemplate)) {
    _templates.saveSelectedFormIdForCurrentUser(cachedTemplate->id);
    co_return HealthFormSettingsState{templates, cachedTemplate->id};
  }
  auto upserted = HealthFormTemplateSelection::upsert(templates, *cachedTemplate);
  if (upserted.inserted) _templates.saveTemplatesForCurrentUser(upserted.templates);
  _templates.saveSelectedFormIdForCurrentUser(cachedTemplate->id);
  co_return HealthFormSettingsState{std::move(upserted.templates), cachedTemplate->id};
}

Task<HealthFormPublish> HealthFormSettingsService::selectTemplate(std::optional<QString> id,
                                                                  HealthFormTemplates templates,
                                                                  HealthFormErrorCallback onRemoteSaveError) {
  // The id is stored before it is looked up, so an id the list lacks is still remembered, and the
  // outcome is then notAsked.
  _templates.saveSelectedFormIdForCurrentUser(id);
  const auto chosen = HealthFormTemplateSelection::byId(templates, id);
  if (!chosen) co_return HealthFormPublish::notAsked;
  Task<HealthFormPublish> publishing = saveSelectedTemplateForCurrentUser(*chosen, onRemoteSaveError);
  const HealthFormPublish outcome = co_await std::move(publishing);
  co_return outcome;
}

// Awaits the write and reports how it ended. An exception from the write does not leave this
// coroutine: it is logged, handed to `onError` if there is one, and returned as `failed`. Being
// signed out is not an error, so the callback is not called for it.
Task<HealthFormPublish> HealthFormSettingsService::saveSelectedTemplateForCurrentUser(HealthFormTemplate tmpl,
                                                                                      HealthFormErrorCallback onError) {
  std::exception_ptr failure;
  UserSettingsService* settings = _settings;
  // Read before the write is awaited, so that the number handed over afterwards describes the
  // cache as it was when the publication began, not as it is once the write is done.
  const quint64 generation = settings ? settings->cacheGeneration() : 0;
  try {
    // `tmpl` is moved into the write on the next line, so the cache update needs its own copy.
    const HealthFormTemplate published = tmpl;
    const bool written = co_await _users.saveHealthDeclarationTemplateForCurrentUser(std::move(tmpl));
    if (!written) {
      qCInfo(lcForms) << "The health form was not published: nobody is signed in";
      co_return HealthFormPublish::signedOut;
    }
    // Later loads of the Forms tab compare with the published template: the cache must not keep an
    // older one.
    if (settings) settings->healthDeclarationTemplatePublished(generation, published);
    co_return HealthFormPublish::published;
  } catch (...) {
    // Only captured here; the log line and the caller's callback run after the handler has been
    // left.
    failure = std::current_exception();
  }
  qCWarning(lcForms).noquote() << "Publishing the health form to the user document failed:" << exceptionText(failure);
  if (onError) onError(failure);
  co_return HealthFormPublish::failed;
}

std::optional<HealthFormTemplate> HealthFormSettingsService::publishedTemplate() const {
  return _settings ? _settings->cachedHealthDeclarationTemplate() : std::nullopt;
}

Task<HealthFormSettingsState> HealthFormSettingsService::saveEditedTemplate(HealthFormTemplate tmpl,
                                                                            HealthFormErrorCallback onRemoteSaveError) {
  // Never a list the caller took earlier: the builder may have deleted a template since, and
  // writing an older list back would bring it back and forget that it was deleted.
  const HealthFormTemplates templates = _templates.loadTemplatesForCurrentUser();
  // Replaces the template with the same id in its place or appends a new one. Either way the whole
  // list is saved next, before anything is published, so a failed publication loses no edit.
  auto upserted = HealthFormTemplateSelection::upsert(templates, tmpl);
  _templates.saveTemplatesForCurrentUser(upserted.templates);
  // Copied now because `tmpl` is moved into the publication below, while the returned state still
  // needs the id.
  const QString id = tmpl.id;
  _templates.saveSelectedFormIdForCurrentUser(id);
  Task<HealthFormPublish> publishing = saveSelectedTemplateForCurrentUser(std::move(tmpl), onRemoteSaveError);
  const HealthFormPublish outcome = co_await std::move(publishing);
  co_return HealthFormSettingsState{std::move(upserted.templates), id, outcome, std::nullopt};
}

Task<std::optional<HealthFormSettingsState>> HealthFormSettingsService::saveEditedTemplateFor(
    std::optional<QString> openedFor, HealthFormTemplate tmpl, HealthFormErrorCallback onRemoteSaveError) {
  // Two empty ids are equal: a builder opened with nobody signed in still saves normally while
  // nobody is signed in. Any other change of user, signing in included, leads to the draft.
  if (currentUid() != openedFor) {
    qCWarning(lcForms) << "A form finished after the change of user was kept as the draft of the user it was made for";
    keepAsDraftOf(openedFor, tmpl);
    co_return std::nullopt;
  }
  Task<HealthFormSettingsState> saving = saveEditedTemplate(std::move(tmpl), std::move(onRemoteSaveError));
  HealthFormSettingsState state = co_await std::move(saving);
  co_return state;
}

void HealthFormSettingsService::keepAsDraftOf(const std::optional<QString>& uid, const HealthFormTemplate& tmpl) {
  // The draft opens in the first enabled language, or in "sv" when the template has none enabled.
  const QString lang = tmpl.enabledLanguageCodes().value(0, QStringLiteral("sv"));
  // The segment comes from `uid` and not from the current user; that is what puts the draft with
  // the user the form was made for.
  _templates.saveDraft(HealthFormDraft{tmpl, lang}, HealthFormTemplatesRepo::_uidSegment(uid));
}

std::optional<HealthFormTemplate> HealthFormSettingsService::previewTemplate(const std::optional<QString>& selectedId,
                                                                             const HealthFormTemplates& templates) {
  // Uses the same choice as templateForEditing, so preview and editor show the same template for
  // the same id and list. They part on an empty list, where the preview has nothing to show.
  const auto chosen = HealthFormTemplateSelection::preferred(templates, selectedId);
  if (!chosen) return std::nullopt;
  return chosen->publishReadyCopy();
}

HealthFormTemplate HealthFormSettingsService::templateForEditing(const std::optional<QString>& selectedId,
                                                                 const HealthFormTemplates& templates) {
  if (auto chosen = HealthFormTemplateSelection::preferred(templates, selectedId)) return *chosen;
  // The new default is only returned: it enters the stored list when the caller saves it.
  return buildDefaultEuHealthDeclarationTemplate();
}
