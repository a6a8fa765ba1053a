/*
 * Rejects unusable model files by throwing, so returning normally means the file passed. The
 * checks run from cheap to costly: metadata first, then opening the file to read a single byte.
 */
#include "platform/speech/model_file_check.h"

#include <QFile>
#include <QFileInfo>

#include "platform/speech/speech_library_error.h"

namespace model_file_check {

void requireFile(const QString& path, qint64 minBytes, qint64 maxBytes) {
  const QFileInfo info(path);
  if (!info.exists()) throw SpeechLibraryError(QStringLiteral("The model file %1 is missing").arg(path));
  if (!info.isFile()) throw SpeechLibraryError(QStringLiteral("The model file %1 is not a regular file").arg(path));
  const qint64 size = info.size();
  // Both bounds are inclusive, so equal bounds demand an exact size: 100 and 100 report "expected
  // 100", while 100 and 200 report "expected 100 to 200".
  if (size < minBytes || size > maxBytes) {
    const QString expected = minBytes == maxBytes
                                 ? QString::number(minBytes)
                                 : QStringLiteral("%1 to %2").arg(minBytes).arg(maxBytes);
    throw SpeechLibraryError(QStringLiteral("The model file %1 is damaged or of another version: it has %2 bytes, "
                                            "expected %3")
                                 .arg(path)
                                 .arg(size)
                                 .arg(expected));
  }
}

void requireOnnxModel(const QString& path, qint64 minBytes, qint64 maxBytes) {
  requireFile(path, minBytes, maxBytes);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw SpeechLibraryError(QStringLiteral("The model file %1 cannot be read: %2").arg(path, file.errorString()));
  }
  char first = 0;
  // getChar fails on an empty file, which requireFile lets through when minBytes is 0.
  if (!file.getChar(&first) || first != 0x08) {
    throw SpeechLibraryError(QStringLiteral("The model file %1 is damaged: it is not an ONNX model").arg(path));
  }
}

}  // namespace model_file_check
