/*
 * Decides by name, place and kind of entry which files belong to a recording. audioNameOf leads a
 * draft or a draft's copy back to its audio name, recordingIn ties an audio name to the resolved
 * folder, and file_identity then tests the entry itself. ownFilesOf does not check the folder, so
 * its caller must pass a path from recordingIn.
 */
#include "jobs/recording_files.h"

#include <QDir>
#include <QFileInfo>

#include "base/files/file_identity.h"
#include "base/files/owner_only_file.h"
#include "base/files/set_aside.h"
#include "jobs/recording_uploads_repo.h"
#include "recording/recording_draft.h"

namespace recording_files {

namespace {

const QLatin1String kWav(".wav");
const QLatin1String kDraft(".draft");

// The audio file name's fixed parts, as the app gives it.
QString audioPrefix() {
  static const QString prefix = RecordingUploadsRepo::anonymousLocalWavFileName(QString()).chopped(kWav.size());
  return prefix;
}

bool plain(const QString& name) {
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

}  // namespace

bool isAudioName(const QString& name) {
  // The strict size test demands an id: "anon_.wav" has 9 characters, no more than prefix and
  // suffix together (5 + 4), and is refused.
  const QString prefix = audioPrefix();
  return name.size() > prefix.size() + kWav.size() && name.startsWith(prefix) && name.endsWith(kWav) && plain(name) &&
         !set_aside::isCopyName(name);
}

std::optional<QString> audioNameOf(const QString& name) {
  if (isAudioName(name)) return name;
  if (!plain(name) || set_aside::isCopyName(name)) return std::nullopt;
  if (name.endsWith(kDraft)) {
    const QString audio = name.chopped(kDraft.size()) + kWav;
    if (isAudioName(audio)) return audio;
    return std::nullopt;
  }
  // A copy a write of the draft cut short: "<draft>.writing-XXXXXX", by the app's mark only.
  const qsizetype at = name.lastIndexOf(kDraft + QLatin1Char('.'));
  if (at < 0) return std::nullopt;
  // For "anon_7.draft.writing-XXXXXX" `at` is 6, so the first 12 characters, "anon_7.draft", are
  // kept. The call below then ends in the draft branch, one level deep.
  const QString draft = name.left(at + kDraft.size());
  if (!owner_only_file::isCutShortCopy(draft, name)) return std::nullopt;
  return audioNameOf(draft);
}

std::optional<QString> resolvedFolder(const QString& folder) {
  const QFileInfo info(folder);
  const QString found = info.canonicalFilePath();
  if (found.isEmpty() || !QFileInfo(found).isDir()) return std::nullopt;
  return found;
}

std::optional<QString> recordingIn(const QString& folder, const QString& audioPath) {
  const QFileInfo audio(audioPath);
  const QString name = audio.fileName();
  if (!isAudioName(name)) return std::nullopt;
  const std::optional<QString> root = resolvedFolder(folder);
  // Only the parent is resolved, so a missing audio file passes and a link under the audio's own
  // name is not followed here.
  const QString parent = QFileInfo(audio.absolutePath()).canonicalFilePath();
  if (!root || parent.isEmpty() || parent != *root) return std::nullopt;
  return QDir(*root).filePath(name);
}

QStringList ownFilesOf(const QString& audio, bool keepAudio, QStringList* others) {
  const QString draft = RecordingDraft::pathForAudio(audio);
  QStringList names;
  if (!keepAudio) names << audio;
  names << draft;
  const QFileInfo target(draft);
  const QDir folder = target.absoluteDir();
  // Folders, links and hidden entries are listed too, so that those which are no regular file can
  // reach `others`. The pattern only preselects; isCutShortCopy decides.
  for (const QString& name : folder.entryList({owner_only_file::cutShortPattern(target.fileName())},
                                              QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Name))
    if (owner_only_file::isCutShortCopy(target.fileName(), name)) names << folder.filePath(name);
  QStringList own;
  for (const QString& path : std::as_const(names)) {
    // A name with nothing under it goes into neither list.
    if (file_identity::of(path))
      own << path;
    else if (others && file_identity::entryExists(path))
      *others << path;
  }
  return own;
}

bool isOwnFile(const QString& folder, const QString& path) {
  const QFileInfo file(path);
  const std::optional<QString> audio = audioNameOf(file.fileName());
  if (!audio) return false;
  const std::optional<QString> recording = recordingIn(folder, QDir(file.absolutePath()).filePath(*audio));
  // The identity is taken of the file itself, under its own name in the resolved folder; its audio
  // need not exist.
  return recording && file_identity::of(QFileInfo(*recording).dir().filePath(file.fileName()));
}

}  // namespace recording_files
