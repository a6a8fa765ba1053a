/*
 * Writes a file through the C runtime's descriptors and turns a failed open, write or explicit
 * close into a FileSystemError. The opener gets a descriptor and hands it to a writer, which owns
 * it until `close` or its destructor gives it back. Three small helpers hide the platform
 * differences, so the writer has one body for Windows and the rest. They report failure as a
 * negative or nonzero result with the reason in errno, which the caller reads before any other
 * call can change it.
 */
#include "recording/part_file_writer.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <string>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

// The base is initialised before the members, so the message is formatted while `path` and
// `osMessage` still hold their text; the moves come after.
FileSystemError::FileSystemError(QString operation, QString path, int osErrorCode, QString osMessage)
    : AppException(QStringLiteral("FileSystemError: %1 failed, path = '%2' (OS Error: %3, errno = %4)")
                       .arg(operation, path, osMessage)
                       .arg(osErrorCode)),
      _path(std::move(path)),
      _osErrorCode(osErrorCode),
      _osMessage(std::move(osMessage)) {}

FileSystemError FileSystemError::fromErrno(const QString& operation, const QString& path, int code) {
  return FileSystemError(operation, path, code, QString::fromLocal8Bit(std::strerror(code)));
}

bool FileSystemError::isDiskFull() const {
  return _osErrorCode == 28 || _osMessage.toLower().contains(QLatin1String("no space"));
}

namespace {

#ifdef _WIN32
int openForWriting(const QString& path) {
  const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
  // Without _O_BINARY the runtime would put a carriage return before every line feed byte.
  return ::_wopen(native.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, const char* data, qint64 size) {
  // One call takes at most 1 GiB, which keeps the count within the int that _write returns; the
  // loop in `write` sends the rest, so 3 GiB takes at least three calls.
  return ::_write(fd, data, static_cast<unsigned int>(qMin<qint64>(size, 1 << 30)));
}
int closeFile(int fd) { return ::_close(fd); }
#else
int openForWriting(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  int fd = -1;
  // A signal can interrupt the open before it finishes; that is no failure, so it is tried again.
  do {
    fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
long long writeSome(int fd, const char* data, qint64 size) { return ::write(fd, data, static_cast<size_t>(size)); }
int closeFile(int fd) { return ::close(fd); }
#endif

class NativePartFileWriter : public PartFileWriter {
 public:
  NativePartFileWriter(int fd, QString path) : _fd(fd), _path(std::move(path)) {}
  // A destructor must not throw, so a failed close goes unreported here; a caller who needs to
  // know calls `close` first.
  ~NativePartFileWriter() override {
    if (_fd >= 0) closeFile(_fd);
  }

  void write(const QByteArray& bytes) override {
    if (_fd < 0) throw FileSystemError(QStringLiteral("Write"), _path, 0, QStringLiteral("the file is closed"));
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    // The system may take only part: of 10 bytes with 4 taken, the next round offers the remaining
    // 6 from `data` + 4.
    while (left > 0) {
      const long long n = writeSome(_fd, data, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw FileSystemError::fromErrno(QStringLiteral("Write"), _path, errno);
      }
      // A zero result sets no errno and would keep the loop turning forever, so it is reported as
      // EIO.
      if (n == 0) throw FileSystemError::fromErrno(QStringLiteral("Write"), _path, EIO);  // nothing taken
      data += n;
      left -= n;
      _written += n;
    }
  }

  void close() override {
    if (_fd < 0) return;
    const int fd = _fd;
    // Cleared before closing, so that after a failed close the destructor does not close the same
    // number again, which may by then belong to another file.
    _fd = -1;
    if (closeFile(fd) != 0) throw FileSystemError::fromErrno(QStringLiteral("Close"), _path, errno);
  }

  qint64 bytesWritten() const override { return _written; }

 private:
  int _fd;
  QString _path;
  qint64 _written = 0;
};

}  // namespace

std::unique_ptr<PartFileWriter> NativePartFileOpener::open(const QString& path) {
  const int fd = openForWriting(path);
  if (fd < 0) throw FileSystemError::fromErrno(QStringLiteral("Open"), path, errno);
  return std::make_unique<NativePartFileWriter>(fd, path);
}
