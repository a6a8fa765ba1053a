#include "recording/pcm_recording_repo.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>

#include "base/errors/app_exception.h"
#include "recording/precondition_error.h"

PcmWavFile::PcmWavFile(QString path, std::unique_ptr<QIODevice> file) : _path(std::move(path)), _file(std::move(file)) {}

void PcmWavFile::writeChunkSync(const QByteArray& bytes) {
  if (!_file) throw PreconditionError(QStringLiteral("PCM WAV file is already closed: ") + _path);
  qint64 written = _file->write(bytes);
  if (written > 0 && written < bytes.size()) {
    // A write that went in only in part (the disk filled up meanwhile) sets no error, and the
    // reason would read "Unknown error": the rest, written once more, either goes in after all or
    // fails with the system's reason ("No space left on device").
    const qint64 rest = _file->write(bytes.constData() + written, bytes.size() - written);
    if (rest > 0) written += rest;
  }
  if (written != bytes.size()) {
    const QString reason = _file->errorString();
    // A short write leaves the file where it was, so the header keeps matching the samples.
    if (written > 0) _file->seek(_file->pos() - written);
    throw AppException(QStringLiteral("write of %1 bytes to %2 failed: %3").arg(bytes.size()).arg(_path, reason));
  }
}

void PcmWavFile::patchHeaderSync(const QByteArray& header) {
  if (!_file) throw PreconditionError(QStringLiteral("PCM WAV file is already closed: ") + _path);
  const qint64 end = _file->pos();
  auto* onDisk = qobject_cast<QFileDevice*>(_file.get());
  const bool ok = _file->seek(0) && _file->write(header) == header.size() && _file->seek(end) &&
                  (!onDisk || onDisk->flush());
  if (!ok) throw AppException(QStringLiteral("header of %1 not written: %2").arg(_path, _file->errorString()));
}

void PcmWavFile::patchHeaderAndCloseSync(const QByteArray& header) {
  if (!_file) return;
  std::unique_ptr<QIODevice> file = std::move(_file);
  auto flush = [&file] {
    auto* onDisk = qobject_cast<QFileDevice*>(file.get());
    return !onDisk || onDisk->flush();
  };
  const bool ok = flush() && file->seek(0) && file->write(header) == header.size() && flush();
  const QString error = file->errorString();
  file->close();
  if (!ok) throw AppException(QStringLiteral("header of %1 not written: %2").arg(_path, error));
}

Task<std::unique_ptr<PcmWavFile>> PcmRecordingRepo::openWavFile(QByteArray header, QString path) const {
  if (QFileInfo::exists(path) && !QFile::remove(path))
    throw AppException(QStringLiteral("cannot replace %1").arg(path));
  auto file = std::make_unique<QFile>(path);
  // Patient audio: readable by the user only from its first byte.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    throw AppException(QStringLiteral("cannot open %1: %2").arg(path, file->errorString()));
  if (file->write(header) != header.size())
    throw AppException(QStringLiteral("cannot write the header of %1: %2").arg(path, file->errorString()));
  co_return std::make_unique<PcmWavFile>(path, std::unique_ptr<QIODevice>(std::move(file)));
}
