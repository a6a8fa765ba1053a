// What the screens that choose, edit, preview and publish the clinic's health form share: the
// user's templates on this device (HealthFormTemplatesRepo) and the published copy in the user
// document ("healthDeclarationTemplate", through UsersRepo). Publishing touches no other key of
// the user document. A failed publication goes to the caller's callback and never undoes the
// local writes made before it. Each screen makes its own service; it keeps no state of its own.
#pragma once

#include <QString>
#include <optional>

#include "base/async/task.h"
#include "accounts/users_repo.h"
#include "forms/health_form_templates_repo.h"

struct HealthFormSettingsState {
  HealthFormTemplates templates;
  std::optional<QString> selectedId;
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

  // The selection for a freshly loaded list: the stored id when the list has it; else a template
  // cached from the user document, added to the list when missing (the list's own copy stays when
  // the two differ only in question order; a template deleted on this device is never added
  // back); else the preferred template, published unless `publish` is off.
  Task<HealthFormSettingsState> restoreSelection(HealthFormTemplates templates,
                                                 std::optional<HealthFormTemplate> cachedTemplate = std::nullopt,
                                                 HealthFormErrorCallback onRemoteSaveError = {}, bool publish = true);
  // Stores the id (none removes it) and publishes the template of that id when the list has one.
  Task<void> selectTemplate(std::optional<QString> id, HealthFormTemplates templates,
                            HealthFormErrorCallback onRemoteSaveError = {});
  // True when written (the user settings' cached record then holds it); false signed out, or when
  // the write failed (the error then goes to `onError`).
  Task<bool> saveSelectedTemplateForCurrentUser(HealthFormTemplate tmpl, HealthFormErrorCallback onError = {});
  // The builder's result: into the list stored now (read at the call, so that a template the
  // builder deleted meanwhile stays deleted), list saved, selected, published.
  Task<HealthFormSettingsState> saveEditedTemplate(HealthFormTemplate tmpl, HealthFormErrorCallback onRemoteSaveError = {});
  // The same for a builder opened for the user `openedFor`: while that user is still the one
  // signed in; otherwise the template goes into nobody else's list and is kept as that user's
  // draft, and none is given.
  Task<std::optional<HealthFormSettingsState>> saveEditedTemplateFor(std::optional<QString> openedFor,
                                                                     HealthFormTemplate tmpl,
                                                                     HealthFormErrorCallback onRemoteSaveError = {});

  // The signed-in user whose templates the service reads and writes now; none: nobody.
  std::optional<QString> currentUid() const { return _templates.currentUid(); }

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
