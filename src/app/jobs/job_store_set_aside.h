// The copies kept beside the job store of what it could not read whole (base/files/set_aside.h):
// "local_pipeline_jobs.unreadable-<local time>[-<n>].json" in the store's folder, readable by their
// owner only, each the exact bytes of a store that did not read whole (earlier copies may hold the
// text of the jobs that did not read only, as a store of them). They are never removed by the app;
// the user may take what they need from them and delete them.
//
// The functions do file work where they are called (a worker); failures are AppException naming
// the file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

namespace job_store_set_aside {

// The name of such a file at that local time; later attempts in one second get a number.
QString fileName(const QDateTime& at, int attempt = 0);

// The copies of the store of the folder, by name.
QStringList filesIn(const QString& folder);

// Keeps the store's bytes in a copy beside it: one that holds exactly these bytes already, else a
// new one under a free name at that time. Gives its path.
QString keep(const QString& folder, const QByteArray& bytes, const QDateTime& at);

// How many visits texts that do not read hold, as best known: a damaged stretch may hold several
// (their separators damaged) or a piece of one. Counted by the members only a visit has; at least
// one when some text holds a member at all, unless `counted` visits of the same store are counted
// already (listed in part, or without their owner): a piece then is the rest of one of those that
// the damage cut off.
int visitsIn(const QSet<QByteArray>& texts, int counted = 0);

// What the copies of the folder keep that the store could not read whole: the texts of jobs that
// do not read, and the ids of jobs whose owner did not read or that read only in part, each once,
// and the copies holding any of them; `unknownFiles` for copies in which no list of jobs reads
// (their number of visits is not known).
struct Kept {
  QSet<QByteArray> unreadableTexts;
  QSet<QString> ownerUnreadable;
  QSet<QString> partlyRead;
  QStringList files;
  bool unknownFiles = false;
};
Kept keptIn(const QString& folder);

}  // namespace job_store_set_aside
