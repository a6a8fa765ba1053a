// Writing a downloaded file piece by piece, with the operating system's own error when a write
// fails: the model downloader tells a full disk by that error (code 28, ENOSPC, or a message that
// says "no space"). The C runtime's descriptors report ENOSPC on Linux and on Windows alike, which
// Qt's file classes would fold into a generic write error.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "base/errors/app_exception.h"

// A file operation failed. `osErrorCode` is the C runtime's errno (0 when the operation does not
// report one), `osMessage` its text.
class FileSystemError : public AppException {
 public:
  FileSystemError(QString operation, QString path, int osErrorCode, QString osMessage);
  // The error of errno `code` for `operation` on `path`.
  static FileSystemError fromErrno(const QString& operation, const QString& path, int code);

  const QString& path() const { return _path; }
  int osErrorCode() const { return _osErrorCode; }
  const QString& osMessage() const { return _osMessage; }
  // Code 28 or a message containing "no space" (in any case).
  bool isDiskFull() const;

 private:
  QString _path;
  int _osErrorCode;
  QString _osMessage;
};

// One file open for writing from its start. Every failure is a FileSystemError.
class PartFileWriter {
 public:
  virtual ~PartFileWriter() = default;
  // Writes all of `bytes` or fails; bytes that reached the file before a failure still count.
  virtual void write(const QByteArray& bytes) = 0;
  // Closes the file; a second call does nothing.
  virtual void close() = 0;
  virtual qint64 bytesWritten() const = 0;
};

class PartFileOpener {
 public:
  virtual ~PartFileOpener() = default;
  // Creates the file, or empties it when it exists.
  virtual std::unique_ptr<PartFileWriter> open(const QString& path) = 0;
};

// The file system itself, through the C runtime's file descriptors.
class NativePartFileOpener : public PartFileOpener {
 public:
  std::unique_ptr<PartFileWriter> open(const QString& path) override;
};
