/*
 * Mounts a tmpfs of a fixed size and uses it up by appending to one hidden filler file. The
 * constructor either mounts or records a skip reason, and the `_mounted` flag it sets gates
 * filling, releasing and unmounting. `fill()` trusts the probe in `hasRoom()` rather than the
 * error that ended its writes.
 */
#include "support/full_file_system.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>

FullFileSystem::FullFileSystem(qint64 bytes) {
  if (!_mountPoint.isValid()) {
    _skipReason = QStringLiteral("no temporary folder to mount a file system on");
    return;
  }
  const QByteArray target = QFile::encodeName(_mountPoint.path());
  const QByteArray options = QByteArrayLiteral("size=") + QByteArray::number(bytes) + QByteArrayLiteral(",mode=0700");
  if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
    _skipReason = QStringLiteral("a full file system needs a small tmpfs, and mounting one was refused here (%1); "
                                 "the test runs where it may mount, as root in CI")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  _mounted = true;
}

FullFileSystem::~FullFileSystem() {
  if (!_mounted) return;
  // Lazily: a file a test still holds open does not keep the mount (nor the folder) alive.
  ::umount2(QFile::encodeName(_mountPoint.path()).constData(), MNT_DETACH);
}

QString FullFileSystem::fillerPath() const { return _mountPoint.filePath(QStringLiteral(".filler")); }

// Appends, so a second call goes on from the filler already there. If the filler is smaller than
// the room asked for, the result is false and the file system stays full.
bool FullFileSystem::fill(qint64 roomLeft) {
  if (!_mounted) return false;
  const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return false;
  static const QByteArray block(4096, 'f');
  // Whole blocks until none fits, then single bytes until the last page is taken.
  for (qsizetype size : {block.size(), qsizetype(1)}) {
    while (true) {
      const ssize_t n = ::write(fd, block.constData(), size_t(size));
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  // The write loops stop at any error but EINTR, so only the probe shows that the space is really
  // gone.
  bool filled = !hasRoom();
  if (filled && roomLeft > 0) {
    // Rounds up to whole pages: a `roomLeft` of 5000 gives (5000 + 4095) / 4096 = 2 pages, so 8192
    // bytes are cut off the filler's end.
    const qint64 pages = (roomLeft + 4095) / 4096;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    filled = size >= pages * 4096 && ::ftruncate(fd, size - off_t(pages * 4096)) == 0;
  }
  ::close(fd);
  return filled;
}

void FullFileSystem::release() {
  if (_mounted) QFile::remove(fillerPath());
}

bool FullFileSystem::hasRoom() const {
  const QString probe = _mountPoint.filePath(QStringLiteral(".probe"));
  const QByteArray name = QFile::encodeName(probe);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  // The file is new and empty, so even one byte needs a free page. Unlinking it afterwards gives
  // that page back.
  const bool room = ::write(fd, "x", 1) == 1;
  ::close(fd);
  ::unlink(name.constData());
  return room;
}
