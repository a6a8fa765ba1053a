// What a lock file that could not be taken says of its holder, read without writing to it (it may
// belong to another user of this computer, or be no file at all), and its removal.
//
// A lock as QLockFile writes it holds the process id, the application, the host name, the
// machine's id and its boot's id, one a line, and its process keeps an advisory lock (flock) on the
// file for as long as it holds it. So a lock file that some process holds so is live, whoever owns
// it; where the file cannot be opened, the system's list of held locks (/proc/locks) is asked for
// its inode instead. A lock is never judged gone while it is held, nor while the process it names
// on this computer runs (a process id taken again by another program counts as running).
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace lock_file_state {

enum class State {
  missing,    // there is no lock at the path
  live,       // a process holds it, or the process it names on this computer runs
  gone,       // it names this computer and its process is gone; nothing holds it
  elsewhere,  // it names another computer, and nothing of this computer holds it
  unknown,    // it cannot be read (no file, not readable, no process id in it) and nothing holds it
};

struct Seen {
  State state = State::missing;
  // The host name the lock gives; empty when it names none or cannot be read.
  QString hostName;
  // When the lock was last written; invalid when that is not known.
  QDateTime modified;
};

Seen inspect(const QString& path);

// Whether a readable lock with this host name and machine id names this computer, as QLockFile
// judges it: the machine's id where the lock and this computer have one, else the host name (a
// lock without one counts as this computer's).
bool namesThisComputer(const QString& hostName, const QByteArray& machineId);

// Whether a process of this computer with this id runs (also one of another user); where that
// cannot be asked, any id counts as running.
bool processRuns(qint64 pid);

// Removes the lock at `path` unless a process holds it: a file or a link goes; a folder goes when it
// is empty and is otherwise moved aside beside it ("<name>.aside-<n>"), whatever it holds kept.
// True when nothing is at the path afterwards.
bool remove(const QString& path);

}  // namespace lock_file_state
