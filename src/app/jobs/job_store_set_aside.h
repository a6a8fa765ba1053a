// The files beside the job store that keep what it could not read:
// "local_pipeline_jobs.unreadable-<local time>[-<n>].json" in the store's folder, readable by their
// owner only. Each holds either the text of jobs that did not read, as a store of them only, or a
// whole store that did not read, byte for byte. They are never removed by the app; the user may
// take what they need from them and delete them.
//
// The functions do file work where they are called (a worker); failures are AppException naming
// the file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace job_store_set_aside {

// The name of such a file at that local time; later attempts in one second get a number.
QString fileName(const QDateTime& at, int attempt = 0);

// The set-aside files of the folder, by name.
QStringList filesIn(const QString& folder);

// A store holding only these job texts, as they stood.
QByteArray storeOf(const std::vector<QByteArray>& jobTexts);

// Keeps the bytes in a set-aside file of the folder: one that holds exactly these bytes already,
// else a new one under a free name at that time. Gives its path.
QString keep(const QString& folder, const QByteArray& bytes, const QDateTime& at);

// What the set-aside files of the folder keep that the store does not list (its jobs' ids are
// `listed`): the texts of jobs that do not read and the ids of jobs that do, each once, and the
// files holding any of them; `unknownFiles` for files that do not read as a store at all.
struct Kept {
  QSet<QByteArray> unreadableTexts;
  QSet<QString> unlistedIds;
  QStringList files;
  bool unknownFiles = false;
  int count() const { return int(unreadableTexts.size() + unlistedIds.size()); }
};
Kept keptIn(const QString& folder, const QSet<QString>& listed);

}  // namespace job_store_set_aside
