// Checks of a model file before the speech library opens it. The library ends the whole process
// (an uncaught exception or exit) on a file it cannot parse or a model it does not support,
// instead of reporting an error, so every model file is checked here first and a bad one fails
// with a `SpeechLibraryError` that names the file and what is wrong with it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace model_file_check {

// The file exists, is a regular file and has between `minBytes` and `maxBytes` bytes.
void requireFile(const QString& path, qint64 minBytes, qint64 maxBytes);

// As `requireFile`, and the file begins as an ONNX model does (a serialised ModelProto opens with
// its IR version, field 1 as a varint: the byte 0x08).
void requireOnnxModel(const QString& path, qint64 minBytes, qint64 maxBytes);

}  // namespace model_file_check
