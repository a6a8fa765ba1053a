#include "jobs/recording_removals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/files/owner_only_file.h"
#include "jobs/jobs_log.h"
#include "recording/recording_draft.h"

namespace recording_removals {

namespace {

const QLatin1String kMarkSuffix(".deleted");

// Removes a file that may be gone already; false (logged) when it stays.
bool removeLogged(const QString& path, const char* what) {
  if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] %1 not removed: ").arg(QLatin1String(what)) +
                                     QFileInfo(path).fileName();
  return false;
}

// The recording's files that are there: its audio (unless kept), its draft and the draft's copies.
QStringList filesOf(const QString& audioPath, bool keepAudio) {
  const QString draft = RecordingDraft::pathForAudio(audioPath);
  QStringList out;
  if (!keepAudio && QFileInfo::exists(audioPath)) out << audioPath;
  if (QFileInfo::exists(draft)) out << draft;
  out << owner_only_file::cutShortCopies(draft);
  return out;
}

}  // namespace

QString markFor(const QString& audioPath) { return audioPath + kMarkSuffix; }

bool isMarked(const QString& audioPath) { return QFileInfo::exists(markFor(audioPath)); }

bool writeMark(const QString& audioPath) {
  QFile mark(markFor(audioPath));
  if (mark.exists() || mark.open(QIODevice::WriteOnly)) return true;
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] removal mark not written for %1: ")
                                         .arg(QFileInfo(audioPath).fileName()) +
                                     mark.errorString();
  return false;
}

bool removeMark(const QString& audioPath) { return removeLogged(markFor(audioPath), "removal mark"); }

bool removeFiles(const QString& audioPath, bool keepAudio) {
  bool gone = true;
  if (!keepAudio) gone = removeLogged(audioPath, "audio of a recording") && gone;
  const QString draft = RecordingDraft::pathForAudio(audioPath);
  gone = removeLogged(draft, "draft of a recording") && gone;
  for (const QString& copy : owner_only_file::cutShortCopies(draft))
    gone = removeLogged(copy, "copy of a recording's draft") && gone;
  return gone;
}

bool removeOrMark(const QString& audioPath, bool keepAudio) {
  if (removeFiles(audioPath, keepAudio)) return true;
  if (writeMark(audioPath))
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] files of %1 named for removal at the next start")
                                       .arg(QFileInfo(audioPath).fileName());
  return false;
}

QStringList markedIn(const QString& folder) {
  const QDir dir(folder);
  QStringList out;
  const QStringList marks =
      dir.entryList({QStringLiteral("*") + kMarkSuffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (const QString& mark : marks) out << dir.filePath(mark.chopped(kMarkSuffix.size()));
  return out;
}

QStringList pendingIn(const QString& folder, const QStringList& keptAudio) {
  QStringList out;
  for (const QString& audio : markedIn(folder)) out << filesOf(audio, keptAudio.contains(QFileInfo(audio).fileName()));
  return out;
}

}  // namespace recording_removals
