// WAV files written chunk by chunk: the header first (with length 0), then every chunk as it
// comes, then the header again with the real length when the recording stops.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

#include "base/async/task.h"

class PcmWavFile {
 public:
  PcmWavFile(QString path, std::unique_ptr<QIODevice> file);

  const QString& path() const { return _path; }
  bool isOpen() const { return _file != nullptr; }

  // Appends the bytes. Fails with PreconditionError "PCM WAV file is already closed: <path>" on a
  // closed file and with AppException when the write fails.
  void writeChunkSync(const QByteArray& bytes);
  // Flushes, writes `header` at position 0, flushes and closes. Does nothing on a closed file;
  // the file is closed even when writing the header fails (the failure is then thrown).
  void patchHeaderAndCloseSync(const QByteArray& header);
  // Writes `header` at position 0 and goes on at the end, the file staying open: a recording cut
  // off by a crash is then a valid WAV up to that header. AppException when it fails.
  void patchHeaderSync(const QByteArray& header);

 private:
  QString _path;
  std::unique_ptr<QIODevice> _file;
};

class PcmRecordingRepo {
 public:
  virtual ~PcmRecordingRepo() = default;
  // Replaces whatever lies at `path` with a new file that holds `header`. Fails with AppException
  // when the file cannot be created or written.
  virtual Task<std::unique_ptr<PcmWavFile>> openWavFile(QByteArray header, QString path) const;
};
