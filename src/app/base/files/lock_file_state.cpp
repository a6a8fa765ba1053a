#include "base/files/lock_file_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace lock_file_state {

namespace {

// QLockFile's lines, as far as they read.
struct LockLines {
  bool readable = false;  // a process id stands on the first line
  qint64 pid = 0;
  QString hostName;
  QByteArray machineId;
};

LockLines parseLockLines(const QByteArray& bytes) {
  LockLines lines;
  const QList<QByteArray> split = bytes.split('\n');
  const auto line = [&split](int i) { return split.value(i).trimmed(); };
  bool ok = false;
  lines.pid = line(0).toLongLong(&ok);
  lines.readable = ok && lines.pid > 0;
  if (!lines.readable) return lines;
  lines.hostName = QString::fromUtf8(line(2));
  lines.machineId = line(3);
  return lines;
}

#ifdef Q_OS_UNIX

// Whether the system lists a lock held on a file of this inode; none when its list cannot be read.
// The inode alone decides (a file of another file system with the same number counts as held):
// a wrong "held" leaves a lock in place, a wrong "free" could take a live one.
std::optional<bool> heldPerSystem(ino_t inode) {
  QFile list(QStringLiteral("/proc/locks"));
  if (!list.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray wanted = ':' + QByteArray::number(quint64(inode));
  // "1: FLOCK  ADVISORY  WRITE 5842 fe:00:10952777 0 EOF", and waiters as "1: -> FLOCK …".
  for (const QByteArray& line : list.readAll().split('\n')) {
    for (const QByteArray& field : line.simplified().split(' ')) {
      if (field.count(':') == 2 && field.endsWith(wanted)) return true;
    }
  }
  return false;
}

#endif

}  // namespace

bool processRuns(qint64 pid) {
#ifdef Q_OS_UNIX
  if (pid <= 0 || pid != qint64(pid_t(pid))) return false;
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
  return pid > 0;
#endif
}

bool namesThisComputer(const QString& hostName, const QByteArray& machineId) {
  const QByteArray ourId = QSysInfo::machineUniqueId();
  if (!machineId.isEmpty() && !ourId.isEmpty()) return machineId == ourId;
  return hostName.isEmpty() || hostName == QSysInfo::machineHostName();
}

#ifdef Q_OS_UNIX

Seen inspect(const QString& path) {
  Seen seen;
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(name.constData(), &info) != 0) return seen;  // missing
  seen.modified = QFileInfo(path).lastModified();
  seen.state = State::unknown;
  if (!S_ISREG(info.st_mode)) {
    // No process holds a folder, a link or a device as its lock file.
    return seen;
  }
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Another user's lock that this user may not read: only the system can tell whether it is held.
    if (heldPerSystem(info.st_ino).value_or(true)) seen.state = State::live;
    return seen;
  }
  bool held = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK || errno == EAGAIN;
  QByteArray bytes(4096, '\0');
  const ssize_t got = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);  // gives the probe's lock back
  bytes.resize(got > 0 ? got : 0);
  if (held) {
    seen.state = State::live;
    return seen;
  }
  const LockLines lines = parseLockLines(bytes);
  if (!lines.readable) return seen;
  seen.hostName = lines.hostName;
  if (!namesThisComputer(lines.hostName, lines.machineId)) {
    seen.state = State::elsewhere;
    return seen;
  }
  seen.state = processRuns(lines.pid) ? State::live : State::gone;
  return seen;
}

bool remove(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info {};
  if (::lstat(name.constData(), &info) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    if (::rmdir(name.constData()) == 0) return true;
    // Whatever a folder there holds is kept, beside it.
    for (int n = 1; n < 100; ++n) {
      const QString aside = path + QStringLiteral(".aside-%1").arg(n);
      if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) continue;
      return ::rename(name.constData(), QFile::encodeName(aside).constData()) == 0;
    }
    return false;
  }
  if (!S_ISREG(info.st_mode)) return ::unlink(name.constData()) == 0;
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (heldPerSystem(info.st_ino).value_or(true)) return false;
    return ::unlink(name.constData()) == 0;
  }
  // Held by this probe while it goes, the file can neither be taken by a process of this computer
  // nor be removed and replaced by another one's new lock (QLockFile locks a file before it
  // removes it): what goes is the file looked at.
  bool removed = false;
  struct stat opened {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(name.constData(), &info) == 0 &&
      opened.st_ino == info.st_ino && opened.st_dev == info.st_dev)
    removed = ::unlink(name.constData()) == 0;
  ::close(fd);
  return removed;
}

#else

// Without the system's advisory locks to ask, nothing is judged gone here: QLockFile has taken
// every lock it could.
Seen inspect(const QString& path) {
  Seen seen;
  const QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return seen;
  seen.modified = info.lastModified();
  seen.state = State::unknown;
  QFile file(path);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) return seen;
  const LockLines lines = parseLockLines(file.read(4096));
  if (!lines.readable) return seen;
  seen.hostName = lines.hostName;
  seen.state = namesThisComputer(lines.hostName, lines.machineId) ? State::live : State::elsewhere;
  return seen;
}

bool remove(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink()) return QDir().rmdir(path);
  return QFile::remove(path) || !QFileInfo::exists(path);
}

#endif

}  // namespace lock_file_state
