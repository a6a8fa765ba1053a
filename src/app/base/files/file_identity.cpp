/*
 * Derives a text identity for a regular file from its metadata, to be compared with an earlier one
 * for the same path. One of three platform variants is compiled, and their strings differ in form.
 * Links are looked at themselves, not followed: they get no identity, yet count as existing
 * entries.
 */
#include "base/files/file_identity.h"

#include <QFile>
#include <QFileInfo>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#elif defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace file_identity {

#if defined(Q_OS_LINUX)

namespace {

// The nanoseconds are not zero-padded: 5 s and 7 ns give "5.7", a token to compare and not a
// decimal number.
QString stamp(const struct statx_timestamp& t) { return QStringLiteral("%1.%2").arg(t.tv_sec).arg(t.tv_nsec); }

}  // namespace

std::optional<QString> of(const QString& path) {
  struct statx info {};
  const QByteArray name = QFile::encodeName(path);
  if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
    return std::nullopt;
  if (!S_ISREG(info.stx_mode)) return std::nullopt;
  // The mask tells whether the filesystem supplied a birth time. If not, the change time stands
  // in, and the b or c prefix keeps the two kinds apart.
  const bool born = (info.stx_mask & STATX_BTIME) != 0;
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(quint64(makedev(info.stx_dev_major, info.stx_dev_minor)))
      .arg(quint64(info.stx_ino))
      .arg(born ? QStringLiteral("b") + stamp(info.stx_btime) : QStringLiteral("c") + stamp(info.stx_ctime))
      .arg(quint64(info.stx_size))
      .arg(stamp(info.stx_mtime));
}

bool entryExists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

#elif defined(Q_OS_UNIX)

std::optional<QString> of(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The change time is used here, in whole seconds, so a change of mode alone can also alter the
  // identity.
  return QStringLiteral("%1:%2:c%3:%4:%5")
      .arg(quint64(info.st_dev))
      .arg(quint64(info.st_ino))
      .arg(qint64(info.st_ctime))
      .arg(qint64(info.st_size))
      .arg(qint64(info.st_mtime));
}

bool entryExists(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

#else

std::optional<QString> of(const QString& path) {
  const QFileInfo info(path);
  // isFile() follows links, so links and junctions are turned away first.
  if (info.isSymLink() || info.isJunction() || !info.isFile()) return std::nullopt;
  return QStringLiteral("%1:%2:%3")
      .arg(info.birthTime().toMSecsSinceEpoch())
      .arg(info.size())
      .arg(info.lastModified().toMSecsSinceEpoch());
}

bool entryExists(const QString& path) {
  const QFileInfo info(path);
  // exists() is false for a link whose target is gone; the other two checks still count it.
  return info.exists() || info.isSymLink() || info.isJunction();
}

#endif

}  // namespace file_identity
