// One process per user data folder. The on-device recordings, their drafts and the job store live
// in one folder; a second process over it would take the first one's running recording for a
// crash's leftover (and delete its audio) and overwrite its job store. A process claims the
// folder's lock file before it touches any of that and holds it until it ends.
//
// A lock file stays when its process goes without removing it, so every ending this process
// controls gives the folder up: the application about to quit (a quit, the last window closed, the
// end of the session) and the process exiting. A lock left by a process of this computer that is
// gone is taken over, whoever owns its file (a start with other rights). A lock that names another
// computer (a folder synced between computers, restored from a backup, on a roaming profile) or
// that cannot be read (empty, NUL bytes: a power cut as it was written, a sync tool; a file this
// user may not read; a folder in its place) cannot tell whether its process still runs: the folder
// is taken from it only when the user says so (`takeOver`). A lock that a live process holds is
// never taken, whoever owns it and whether or not it can be read (see lock_file_state).
//
// Two processes of this computer never share a folder, whatever happens to the folder's file: each
// also holds a lock of this computer's own for the folder (in the user's local application data,
// which no sync tool carries), and a lock of a live process of this computer is never taken.
#pragma once

#include <QDateTime>
#include <QString>

namespace data_folder_lock {

enum class Claim {
  held,           // this process holds the folder now
  runningHere,    // another running process of this computer holds it; it is never taken
  heldElsewhere,  // a lock names another computer or cannot be read (this computer's own lock of
                  // the folder too); see takeOver
  failed,         // the lock file could not be made (the folder is missing or not writable)
};

// Who holds a folder, as far as its lock file tells.
struct Holder {
  // The computer's name as the lock gives it; empty when the lock names none or cannot be read.
  QString computer;
  // When the lock file was last written; invalid when that is not known.
  QDateTime since;
};

// The lock file's name inside the folder.
QString fileName();
// Claims the folder for the rest of the process; `held` again when it holds it already. On
// `heldElsewhere`, `holder` (when given) says who holds it; the start keeps this computer's lock of
// the folder meanwhile, so that another start here finds the folder in use.
Claim claim(const QString& folder, Holder* holder = nullptr);
// Takes the folder from a lock of another computer or one that cannot be read, after the user said
// that the application is not open there. Never from a live process: `runningHere` then. `heldElsewhere` (with the holder as the lock now tells) when the lock could
// not be removed.
Claim takeOver(const QString& folder, Holder* holder = nullptr);
// Whether this process holds the folder.
bool isHeld(const QString& folder);
// Gives the folder up (a test that plays two processes in one).
void release(const QString& folder);
// Gives up every folder this process holds or waits for; the endings of the process call it.
void releaseAll();

}  // namespace data_folder_lock
