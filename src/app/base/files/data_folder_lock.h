// One process per user data folder. The on-device recordings, their drafts and the job store live
// in one folder; a second process over it would take the first one's running recording for a
// crash's leftover (and delete its audio) and overwrite its job store. A process claims the
// folder's lock file before it touches any of that and holds it until it ends; a lock left by a
// process that is gone is taken over.
#pragma once

#include <QString>

namespace data_folder_lock {

enum class Claim {
  held,           // this process holds the folder now
  heldElsewhere,  // another running process holds it
  failed,         // the lock file could not be made (the folder is missing or not writable)
};

// The lock file's name inside the folder.
QString fileName();
// Claims the folder for the rest of the process; `held` again when it holds it already.
Claim claim(const QString& folder);
// Whether this process holds the folder.
bool isHeld(const QString& folder);
// Gives the folder up (a test that plays two processes in one).
void release(const QString& folder);

}  // namespace data_folder_lock
