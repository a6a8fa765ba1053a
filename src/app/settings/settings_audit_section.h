// The settings screen's visit audit: whether visits are audited on their own, which checklist is
// active, and creating, editing, duplicating, importing and deleting checklists. The checklists
// live in the audit store, which the audit card follows by itself; this section only calls the
// store and the editor and tells the user what an import did. No sign-in is needed.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "audits/visit_audit_records.h"
#include "base/async/task.h"

class AppLocalizations;
class FilePicker;
class QWidget;
class VisitAuditStore;

class SettingsAuditSection : public QObject {
  Q_OBJECT
 public:
  // The largest checklist file that is read: 1 MiB.
  static constexpr qint64 kMaxImportBytes = 1024 * 1024;

  struct Services {
    VisitAuditStore* store = nullptr;  // default: the process-wide store
    FilePicker* picker = nullptr;      // default: the kit's file chooser
  };

  // What the section asks of the page.
  struct Hooks {
    std::function<const AppLocalizations&()> texts;
    std::function<void(const QString&)> showSnack;
    // The widget the file dialog belongs to.
    std::function<QWidget*()> dialogParent;
    // Opens the checklist editor; completes with the saved checklist, or none when the user left.
    std::function<Task<std::optional<VisitAuditProfile>>(std::optional<VisitAuditProfile>)> openEditor;
    // Asks before a delete; true to delete.
    std::function<Task<bool>(VisitAuditProfile)> confirmDelete;
  };

  SettingsAuditSection(Services services, Hooks hooks, QObject* parent = nullptr);

  VisitAuditStore& store() const { return *_services.store; }

  // The audit card's callbacks.
  Task<void> setAutoAudit(bool value);
  Task<void> setActiveProfile(VisitAuditProfile profile);
  Task<void> importAuditProfile();
  Task<void> createProfile();
  Task<void> editProfile(VisitAuditProfile profile);
  Task<void> duplicateAuditProfile(VisitAuditProfile profile);
  Task<void> deleteAuditProfile(VisitAuditProfile profile);

  // A saved checklist becomes the active one when `activateOnSave` is set.
  Task<void> openAuditEditor(std::optional<VisitAuditProfile> initial, bool activateOnSave = false);

 private:
  const AppLocalizations& texts() const { return _hooks.texts(); }
  void snack(const QString& text) const;

  Services _services;
  Hooks _hooks;
};
