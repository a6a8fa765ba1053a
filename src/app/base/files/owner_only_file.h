// Files of personal data on the device: written whole through a temporary file beside the target
// and renamed over it once complete, so a crash or a full disk leaves the previous file as it was,
// and readable and writable by the user only (the temporary file is restricted before it holds
// anything).
//
// The temporary copy is named "<name>.writing-XXXXXX" (six letters and digits): a mark of the app's
// own that no copy a user makes of the file carries ("<name>.backup", "<name>.241217",
// "<name>.BACKUP", …). A copy left beside the target by a write cut short (a kill between its link
// and its rename) is removed by the next write; the app's cleaning matches that mark only, so a
// user's copy is never taken for one.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>

namespace owner_only_file {

// Replaces `path` with `bytes`; AppException naming the path when it cannot.
void write(const QString& path, const QByteArray& bytes);

// The same for content written in pieces: `fill` writes into the temporary file and says whether
// every piece went in.
void write(const QString& path, const std::function<bool(QIODevice&)>& fill);

// The name filter of the temporary copies of a file named `fileName` ("<name>.writing-??????"),
// and whether `name` is one of them.
QString cutShortPattern(const QString& fileName);
bool isCutShortCopy(const QString& fileName, const QString& name);
// The paths of the temporary copies that writes of `path` cut short left beside it.
QStringList cutShortCopies(const QString& path);
// Removes them. Only while nobody else may be writing the file.
void removeCutShortCopies(const QString& path);

}  // namespace owner_only_file
