/*
 * Runs the checklist operations as coroutines that pass the work to the audit store, while the
 * page's hooks supply the editor, the delete question, the texts and the snack bar. Creating,
 * editing and duplicating meet in openAuditEditor and differ in the starting checklist and in
 * whether the saved one becomes active. Work that needs the section after a wait holds a QPointer
 * to it and stops when the section is gone. The import alone catches failures and tells the user.
 */
#include "settings/settings_audit_section.h"

#include <QPointer>

#include "audits/views/audit_texts.h"
#include "audits/visit_audit_store.h"
#include "base/errors/repo_failure.h"
#include "settings/settings_log.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/file_picker.h"

SettingsAuditSection::SettingsAuditSection(Services services, Hooks hooks, QObject* parent)
    : QObject(parent), _services(services), _hooks(std::move(hooks)) {
  // Both pointers are filled here once, so that store() and the operations can dereference them
  // unchecked. Neither object is owned: one that is passed in must outlive the section.
  if (!_services.store) _services.store = &VisitAuditStore::instance();
  if (!_services.picker) _services.picker = &FilePicker::kit();
}

void SettingsAuditSection::snack(const QString& text) const {
  if (_hooks.showSnack) _hooks.showSnack(text);
}

Task<void> SettingsAuditSection::setAutoAudit(bool value) {
  Task<void> saving = _services.store->setAutoAudit(value);
  co_await std::move(saving);
}

Task<void> SettingsAuditSection::setActiveProfile(VisitAuditProfile profile) {
  // Nothing after the wait touches the section, so no QPointer is needed here.
  Task<void> saving = _services.store->setActiveProfile(profile.id);
  co_await std::move(saving);
}

Task<void> SettingsAuditSection::createProfile() {
  Task<void> editing = openAuditEditor(std::nullopt, true);
  co_await std::move(editing);
}

Task<void> SettingsAuditSection::editProfile(VisitAuditProfile profile) {
  Task<void> editing = openAuditEditor(std::move(profile), false);
  co_await std::move(editing);
}

Task<void> SettingsAuditSection::openAuditEditor(std::optional<VisitAuditProfile> initial, bool activateOnSave) {
  QPointer<SettingsAuditSection> self(this);
  if (!_hooks.openEditor) co_return;
  Task<std::optional<VisitAuditProfile>> editing = _hooks.openEditor(std::move(initial));
  const std::optional<VisitAuditProfile> saved = co_await std::move(editing);
  // The section is tested first because the store is reached through it. A saved duplicate goes on
  // to be activated by its id; a plain edit stops here.
  if (!self || !saved || !activateOnSave) co_return;
  Task<void> activating = _services.store->setActiveProfile(saved->id);
  co_await std::move(activating);
}

Task<void> SettingsAuditSection::duplicateAuditProfile(VisitAuditProfile profile) {
  const QString name = profile.name + audit_texts::copySuffix.inLanguage(texts().localeName());
  const VisitAuditProfile copy = _services.store->draftDuplicateProfile(name, profile);
  // Activation depends on the editor returning a checklist, so leaving the editor keeps the active
  // choice as it was.
  Task<void> editing = openAuditEditor(copy, true);
  co_await std::move(editing);
}

Task<void> SettingsAuditSection::deleteAuditProfile(VisitAuditProfile profile) {
  QPointer<SettingsAuditSection> self(this);
  if (!_hooks.confirmDelete) co_return;
  Task<bool> asking = _hooks.confirmDelete(profile);
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  Task<void> deleting = _services.store->deleteProfile(profile.id);
  co_await std::move(deleting);
}

Task<void> SettingsAuditSection::importAuditProfile() {
  QPointer<SettingsAuditSection> self(this);
  bool failed = false;
  try {
    FilePicker::Request request;
    request.title = audit_texts::importMarkdown.inLanguage(texts().localeName());
    request.extensions = QStringList{QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")};
    QWidget* parent = _hooks.dialogParent ? _hooks.dialogParent() : nullptr;
    Task<std::optional<PickedFile>> picking = _services.picker->pickFile(parent, std::move(request));
    const std::optional<PickedFile> picked = co_await std::move(picking);
    if (!self || !picked) co_return;
    // Missing content is thrown, so that it is logged and reported on the same path as any other
    // failed read.
    if (!picked->bytes) throw AppException(QStringLiteral("the file's content could not be loaded"));
    // The size decides before anything is decoded.
    if (picked->bytes->size() > kMaxImportBytes) {
      // A file of exactly 1,048,576 bytes still passes; one byte more ends here with its own
      // message.
      snack(texts().settingsSections_auditFileTooLarge());
      co_return;
    }
    Task<ImportedVisitAuditProfile> importing = _services.store->importProfileBytes(*picked->bytes, picked->name);
    const ImportedVisitAuditProfile imported = co_await std::move(importing);
    if (!self) co_return;
    snack(imported.truncated ? texts().settingsSections_auditImportedTruncated()
                             : texts().settingsSections_auditImported());
  } catch (...) {
    // The section may be gone by now, so the handler uses no member and leaves the message to the
    // check below.
    qCWarning(lcSettings).noquote() << "audit import failed:" << exceptionText(std::current_exception());
    failed = true;
  }
  if (failed && self) snack(texts().settingsSections_auditReadFailed());
}
