// The question both detail panes of the Recordings tab ask before a recording is deleted: the kit's
// modal with the eyebrow "Delete", the title "Delete this recording?", a body naming `shownName`
// and the actions "Cancel" and a destructive "Delete recording".
#pragma once

#include <QString>

#include "base/async/task.h"

class QWidget;

// True only when the user chose "Delete recording"; closing the dialog otherwise answers false.
Task<bool> confirmRecordingDelete(QWidget* anchor, QString shownName);
