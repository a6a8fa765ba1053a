// Files of personal data on the device: written whole through a temporary file beside the target
// and renamed over it once complete, so a crash or a full disk leaves the previous file as it was,
// and readable and writable by the user only (the temporary file is restricted before it holds
// anything). A temporary copy left beside the target by a write cut short (a kill between its
// link and its rename) is removed by the next write.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>

namespace owner_only_file {

// Replaces `path` with `bytes`; AppException naming the path when it cannot.
void write(const QString& path, const QByteArray& bytes);

// The same for content written in pieces: `fill` writes into the temporary file and says whether
// every piece went in.
void write(const QString& path, const std::function<bool(QIODevice&)>& fill);

// Removes the temporary copies "<name>.XXXXXX" that writes of `path` cut short left beside it
// (QSaveFile's naming). Only while nobody else may be writing the file.
void removeLeftoverCopies(const QString& path);

}  // namespace owner_only_file
