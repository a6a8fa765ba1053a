#include "base/files/owner_only_file.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "base/errors/app_exception.h"

namespace owner_only_file {

namespace {

const QLatin1String kCutShortMark(".writing-");

}  // namespace

QString cutShortPattern(const QString& fileName) { return fileName + kCutShortMark + QStringLiteral("??????"); }

bool isCutShortCopy(const QString& fileName, const QString& name) {
  static const QRegularExpression random(QStringLiteral("\\A[A-Za-z0-9]{6}\\z"));
  const qsizetype stem = fileName.size() + kCutShortMark.size();
  return name.size() == stem + 6 && name.startsWith(fileName) && QStringView(name).mid(fileName.size()).startsWith(kCutShortMark) &&
         random.match(name.mid(stem)).hasMatch();
}

QStringList cutShortCopies(const QString& path) {
  const QFileInfo target(path);
  const QDir folder = target.absoluteDir();
  QStringList out;
  // Regular files only: a link or a folder of such a name is not the app's.
  const QStringList names = folder.entryList({cutShortPattern(target.fileName())}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QString& name : names)
    if (isCutShortCopy(target.fileName(), name)) out << folder.filePath(name);
  return out;
}

// A write's temporary copy carries the app's mark until it is renamed over the file. A write cut
// short by a kill between the two leaves it behind, a whole copy of what the file holds: it goes
// before the next write. Nothing without the mark is touched.
void removeCutShortCopies(const QString& path) {
  for (const QString& copy : cutShortCopies(path)) QFile::remove(copy);
}

namespace {

// Hands every byte to the temporary file and keeps the system's reason for the first write that
// failed. Pieces are gathered into blocks, so that a content written in many small pieces costs few
// system calls; a block that went in only in part is followed by its rest, so that a full disk is
// reported by the write that found no room, with its reason ("No space left on device"), never as a
// short count without one.
class WholeWriter final : public QIODevice {
 public:
  explicit WholeWriter(QFileDevice& file) : _file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

  // Writes what is still gathered; false when some byte did not reach the file.
  bool finish() { return _failure.isEmpty() && drain(); }
  qint64 written() const { return _written; }
  const QString& failure() const { return _failure; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (!_failure.isEmpty()) return -1;
    if (size >= kDirect) {
      // A large piece goes to the file as it is, without a copy.
      if (!drain() || !put(data, size)) return -1;
      return size;
    }
    _pending.append(data, qsizetype(size));
    if (_pending.size() >= kBlock && !drain()) return -1;
    return size;
  }

 private:
  static constexpr qsizetype kBlock = 256 * 1024;
  // Pieces of this size or more cost few calls each and are not gathered.
  static constexpr qsizetype kDirect = 64 * 1024;

  bool drain() {
    if (!put(_pending.constData(), _pending.size())) return false;
    _pending.clear();
    return true;
  }

  bool put(const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
      const qint64 n = _file.write(data + done, size - done);
      if (n <= 0) {
        _failure = _file.error() != QFileDevice::NoError ? _file.errorString() : QStringLiteral("nothing could be written");
        return false;
      }
      done += n;
      _written += n;
    }
    return true;
  }

  QFileDevice& _file;
  QByteArray _pending;
  qint64 _written = 0;
  QString _failure;
};

// A temporary file written without Qt's buffer: every failure shows at the write that met it.
class UnbufferedTemporaryFile final : public QTemporaryFile {
 public:
  using QTemporaryFile::QTemporaryFile;
  bool openUnbuffered() { return open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

// Puts the file's bytes on the disk; the system's reason when it cannot (a file system may take the
// blocks only now). A file system that has no such operation is not a failure. On Windows the
// commit flushes the file's buffers itself.
std::optional<QString> syncToDisk(QFileDevice& file) {
#ifdef Q_OS_WIN
  Q_UNUSED(file);
  return std::nullopt;
#else
  const int handle = file.handle();
  if (handle < 0 || ::fsync(handle) == 0) return std::nullopt;
  if (errno == EINVAL || errno == ENOTSUP || errno == EROFS) return std::nullopt;
  return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

}  // namespace

void write(const QString& path, const QByteArray& bytes) {
  write(path, [&](QIODevice& file) { return file.write(bytes) == bytes.size(); });
}

// Every step is checked: the temporary file replaces the file only when each byte went in and
// reached the disk. Until then the file keeps its old bytes, and the temporary file is removed
// (by QTemporaryFile's destructor) when the write fails. Nothing is left to a buffer: on a full disk
// a small content would sit there, its flush fail unnoticed and the empty copy replace the file.
// Where the system can, the copy has no name until it is whole (QTemporaryFile opens it unnamed), and
// it gets the marked name only for its rename over the file.
void write(const QString& path, const std::function<bool(QIODevice&)>& fill) {
  removeCutShortCopies(path);
  const QFileInfo target(path);
  UnbufferedTemporaryFile file(target.absoluteDir().filePath(target.fileName() + kCutShortMark + QStringLiteral("XXXXXX")));
  auto fail = [&path](const QString& reason) {
    throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, reason));
  };
  if (!file.openUnbuffered()) fail(file.errorString());
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) fail(file.errorString());
  WholeWriter writer(file);
  const bool filled = fill(writer);
  if (!writer.finish()) fail(writer.failure());
  if (!filled) fail(QStringLiteral("the content could not be made in full"));
  if (file.size() != writer.written())
    fail(QStringLiteral("%1 of %2 bytes reached the file").arg(file.size()).arg(writer.written()));
  if (const std::optional<QString> unsynced = syncToDisk(file)) fail(*unsynced);
  const QString copy = file.fileName();  // names an unnamed copy, with the mark
  if (copy.isEmpty() || !QFileInfo::exists(copy)) fail(QStringLiteral("the temporary copy could not be named: ") + file.errorString());
  file.close();
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(copy.toStdU16String()), std::filesystem::path(path.toStdU16String()), error);
  if (error) fail(QString::fromStdString(error.message()));
  file.setAutoRemove(false);
}

}  // namespace owner_only_file
