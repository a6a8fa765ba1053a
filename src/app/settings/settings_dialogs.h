// The confirmations of the settings screen: seeding demo data in the journal system's test tenant
// (English only, as the pilot tools are), deleting an audit checklist, and signing out while a
// visit is being recorded. Each completes with true only for its confirming button; "Cancel", the
// close button, Escape, a click beside the dialog or the window going away give false.
#pragma once

#include <QString>

#include "base/async/task.h"

class QWidget;
struct VisitAuditProfile;

Task<bool> showTolbekPilotSeedConfirmationDialog(QWidget* context, bool force);
Task<bool> showVisitAuditDeleteConfirmationDialog(QWidget* context, VisitAuditProfile profile);
// True: stop the recording, keep the visit, then sign out; false: no sign-out, the recording goes on.
Task<bool> showSignOutDuringRecordingDialog(QWidget* context);

// Object names of the dialogs' buttons, for whoever drives them.
namespace settings_dialogs {
inline constexpr const char* kCancelButton = "settingsDialogCancel";
inline constexpr const char* kConfirmButton = "settingsDialogConfirm";
inline constexpr const char* kBodyText = "settingsDialogBody";
}  // namespace settings_dialogs
