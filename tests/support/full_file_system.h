// A real file system that runs out of room: a small tmpfs mounted on a temporary folder, and a
// filler file that takes every free block on demand. What a test lays out before `fill()` is
// written while there is room; after it, every write that needs a new block fails with the
// system's "No space left on device", as on a full disk. Mounting needs the right to mount (root,
// as in CI); where that is missing, `skipReason()` says why, and the test skips with it.
#pragma once

#include <QString>
#include <QTemporaryDir>

class FullFileSystem {
 public:
  // A file system of `bytes` (rounded up to whole pages by the system).
  explicit FullFileSystem(qint64 bytes = 1024 * 1024);
  ~FullFileSystem();
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;

  bool isMounted() const { return _mounted; }
  // Why no file system could be mounted here; empty once mounted.
  const QString& skipReason() const { return _skipReason; }
  // The folder the file system is mounted on.
  QString path() const { return _mountPoint.path(); }
  QString filePath(const QString& name) const { return _mountPoint.filePath(name); }

  // Takes every free block but `roomLeft` bytes (whole pages of 4096); false when the filler could
  // not be laid or more room is left.
  bool fill(qint64 roomLeft = 0);
  // Gives the blocks back.
  void release();
  // Whether one more byte fits in a new file.
  bool hasRoom() const;

 private:
  QString fillerPath() const;

  QTemporaryDir _mountPoint;
  bool _mounted = false;
  QString _skipReason;
};
