// What the screens that choose, edit, preview and publish the clinic's health form share: the
// user's templates on this device (HealthFormTemplatesRepo) and the published copy in the user
// document ("healthDeclarationTemplate", through UsersRepo). Publishing touches no other key of
// the user document. A failed publication goes to the caller's callback and never undoes the
// local writes made before it; every publication gives its outcome, so that the screen can say it.
// Nothing is published that the user did not choose, apart from the built-in form of a user who
// has none published yet. Each screen makes its own service; it keeps no state of its own.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"
#include "accounts/users_repo.h"
#include "forms/health_form_templates_repo.h"

// What became of a publication.
enum class HealthFormPublish {
  notAsked,   // nothing was to be published
  published,  // written to the user document
  signedOut,  // nobody is signed in to the cloud: nothing was written
  failed,     // the write failed (the error went to the caller's callback)
};

struct HealthFormSettingsState {
  HealthFormTemplates templates;
  std::optional<QString> selectedId;
  HealthFormPublish publish = HealthFormPublish::notAsked;
  // The name of the template the user document holds when this device's list no longer has it
  // (deleted here): it stays published until the user publishes another.
  std::optional<QString> stillPublishedName;
  bool operator==(const HealthFormSettingsState&) const = default;
};

class UserSettingsService;

class HealthFormSettingsService {
 public:
  // The signed-in user's templates on the device's store, their user document, and the user
  // settings (UserSettingsService::instance()) whose cached record takes what is published.
  HealthFormSettingsService();
  // Without `settings` no cached record is kept up to date.
  HealthFormSettingsService(HealthFormTemplatesRepo templates, UsersRepo users, UserSettingsService* settings = nullptr);

  // The stored list with the built-in default in front when it is missing (then saved).
  HealthFormTemplates loadTemplates(const HealthFormErrorCallback& onDecodeError = {});
  // Where the signed-in user's forms that could not be read are kept (HealthFormTemplatesRepo).
  kept_values::Places keptPlaces() const { return _templates.keptPlacesForCurrentUser(); }
  QFuture<void> keptPlacesReady() const { return _templates.keptPlacesReady(); }

  // The selection for a freshly loaded list: the stored id when the list has it; else a template
  // cached from the user document, added to the list when missing (the list's own copy stays when
  // the two differ only in question order); else the preferred template, published unless
  // `publish` is off or the user document holds a template deleted on this device. That one is
  // never added back: it is named in `stillPublishedName`, and stays published.
  Task<HealthFormSettingsState> restoreSelection(HealthFormTemplates templates,
                                                 std::optional<HealthFormTemplate> cachedTemplate = std::nullopt,
                                                 HealthFormErrorCallback onRemoteSaveError = {}, bool publish = true);
  // Stores the id (none removes it) and publishes the template of that id when the list has one.
  Task<HealthFormPublish> selectTemplate(std::optional<QString> id, HealthFormTemplates templates,
                                         HealthFormErrorCallback onRemoteSaveError = {});
  // Published when written (the user settings' cached record then holds it); signed out without a
  // cloud user; failed when the write failed (the error then goes to `onError`).
  Task<HealthFormPublish> saveSelectedTemplateForCurrentUser(HealthFormTemplate tmpl,
                                                             HealthFormErrorCallback onError = {});
  // The builder's result: into the list stored now (read at the call, so that a template the
  // builder deleted meanwhile stays deleted), list saved, selected, published (the outcome in the
  // state's `publish`).
  Task<HealthFormSettingsState> saveEditedTemplate(HealthFormTemplate tmpl, HealthFormErrorCallback onRemoteSaveError = {});
  // The same for a builder opened for the user `openedFor`: while that user is still the one
  // signed in; otherwise the template goes into nobody else's list and is kept as that user's
  // draft, and none is given.
  Task<std::optional<HealthFormSettingsState>> saveEditedTemplateFor(std::optional<QString> openedFor,
                                                                     HealthFormTemplate tmpl,
                                                                     HealthFormErrorCallback onRemoteSaveError = {});

  // The signed-in user whose templates the service reads and writes now; none: nobody.
  std::optional<QString> currentUid() const { return _templates.currentUid(); }
  // The template the user document holds as the user settings last read or wrote it; none without
  // user settings or a template.
  std::optional<HealthFormTemplate> publishedTemplate() const;

  // Keeps the template as the builder's draft of the user with that id (none: nobody signed in),
  // whoever is signed in now: a form finished for a user who has since signed out is not lost.
  void keepAsDraftOf(const std::optional<QString>& uid, const HealthFormTemplate& tmpl);

  // The preferred template as it is previewed (its publish-ready copy); none for an empty list.
  static std::optional<HealthFormTemplate> previewTemplate(const std::optional<QString>& selectedId,
                                                           const HealthFormTemplates& templates);
  // The preferred template itself, or a new default for an empty list.
  static HealthFormTemplate templateForEditing(const std::optional<QString>& selectedId,
                                               const HealthFormTemplates& templates);

 private:
  HealthFormTemplatesRepo _templates;
  UsersRepo _users;
  UserSettingsService* _settings = nullptr;
};
