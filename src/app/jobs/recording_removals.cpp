#include "jobs/recording_removals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <optional>

#include "base/errors/app_exception.h"
#include "base/files/file_identity.h"
#include "base/files/owner_only_file.h"
#include "base/json/json_whole.h"
#include "jobs/jobs_log.h"
#include "jobs/recording_files.h"
#include "recording/recording_draft.h"

namespace recording_removals {

namespace {

const QLatin1String kMarkSuffix(".deleted");
// A mark names a few files; anything longer is no mark of the app's.
constexpr qint64 kMarkLimit = 64 * 1024;

using Json = json_whole::Json;

// One file a mark names: its name beside the audio and its identity when the mark was written.
struct Named {
  QString name;
  QString identity;
};

// Removes one of the app's own files; false (logged) when it stays.
bool removeLogged(const QString& path, const char* what) {
  if (!file_identity::entryExists(path) || QFile::remove(path)) return true;
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] %1 not removed: ").arg(QLatin1String(what)) +
                                     QFileInfo(path).fileName();
  return false;
}

const char* whatOf(const QString& path, const QString& audio) {
  if (path == audio) return "audio of a recording";
  return path.endsWith(QLatin1String(".draft")) ? "draft of a recording" : "copy of a recording's draft";
}

// The files the mark of `audioPath` names; none when it cannot be acted on: not a regular file,
// too long, not the app's JSON, or naming a file of another recording.
std::optional<QList<Named>> readMark(const QString& audioPath) {
  const QString mark = markFor(audioPath);
  if (!file_identity::of(mark)) return std::nullopt;
  QFile file(mark);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(kMarkLimit + 1);
  if (bytes.size() > kMarkLimit) return std::nullopt;
  const std::optional<Json> json = json_whole::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
  if (!json || !json->is_object() || json->size() != 1 || !json->contains("files")) return std::nullopt;
  const Json& files = json->at("files");
  if (!files.is_array() || files.empty()) return std::nullopt;
  const QString audioName = QFileInfo(audioPath).fileName();
  QList<Named> out;
  QSet<QString> seen;
  for (const Json& entry : files) {
    if (!entry.is_object() || entry.size() != 2) return std::nullopt;
    const auto name = entry.find("name");
    const auto identity = entry.find("identity");
    if (name == entry.end() || identity == entry.end() || !name->is_string() || !identity->is_string())
      return std::nullopt;
    Named named{QString::fromStdString(name->get<std::string>()), QString::fromStdString(identity->get<std::string>())};
    if (recording_files::audioNameOf(named.name) != audioName || seen.contains(named.name)) return std::nullopt;
    seen.insert(named.name);
    out << named;
  }
  return out;
}

// Each entry that counts as a mark in `folder` (by its name): the audio path it stands beside.
QStringList marksIn(const QString& folder) {
  const std::optional<QString> root = recording_files::resolvedFolder(folder);
  if (!root) return {};
  const QDir dir(*root);
  QStringList out;
  const QStringList names = dir.entryList({QStringLiteral("*") + kMarkSuffix},
                                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names) {
    if (!name.endsWith(kMarkSuffix)) continue;
    const QString audio = name.chopped(kMarkSuffix.size());
    if (recording_files::isAudioName(audio)) out << dir.filePath(audio);
  }
  return out;
}

// Whether the named file stands still as the mark named it.
bool stillThere(const QString& audioPath, const Named& named) {
  const QString path = QFileInfo(audioPath).dir().filePath(named.name);
  return file_identity::of(path) == named.identity;
}

// Whether another entry stands under the name of a file the mark named (one the user put back).
bool replaced(const QString& audioPath, const Named& named) {
  const QString path = QFileInfo(audioPath).dir().filePath(named.name);
  return file_identity::entryExists(path) && !stillThere(audioPath, named);
}

// Whether the mark can be acted on: it reads, and no file it names was replaced since.
bool usable(const QString& audioPath, bool keepAudio = false) {
  const std::optional<QList<Named>> named = readMark(audioPath);
  if (!named) return false;
  const QString audioName = QFileInfo(audioPath).fileName();
  return std::none_of(named->begin(), named->end(), [&](const Named& file) {
    return !(keepAudio && file.name == audioName) && replaced(audioPath, file);
  });
}

}  // namespace

QString markFor(const QString& audioPath) { return audioPath + kMarkSuffix; }

bool isMarked(const QString& audioPath) { return file_identity::entryExists(markFor(audioPath)); }

bool writeMark(const QString& audioPath, const QStringList& files) {
  const QString mark = markFor(audioPath);
  // Only a mark of the app's own is written over: an entry under its name that is none (a folder,
  // a link, a file that does not read as one) is not the app's to replace.
  if (file_identity::entryExists(mark) && !readMark(audioPath)) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] removal mark not written for %1: something else "
                                                  "stands under its name")
                                           .arg(QFileInfo(audioPath).fileName());
    return false;
  }
  Json named = Json::array();
  for (const QString& path : files) {
    const std::optional<QString> identity = file_identity::of(path);
    if (!identity) continue;  // gone meanwhile
    named.push_back(Json{{"name", QFileInfo(path).fileName().toStdString()}, {"identity", identity->toStdString()}});
  }
  if (named.empty()) return removeMark(audioPath);
  const Json json{{"files", std::move(named)}};
  try {
    owner_only_file::write(mark, QByteArray::fromStdString(json.dump()));
    return true;
  } catch (const AppException& e) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] removal mark not written for %1: ")
                                           .arg(QFileInfo(audioPath).fileName()) +
                                       e.message();
    return false;
  }
}

bool removeMark(const QString& audioPath) {
  const QString mark = markFor(audioPath);
  // What stands under the name and is no mark of the app's stays, named on Home.
  if (file_identity::entryExists(mark) && !readMark(audioPath)) return false;
  for (const QString& copy : owner_only_file::cutShortCopies(mark)) removeLogged(copy, "copy of a removal mark");
  return removeLogged(mark, "removal mark");
}

bool removeFiles(const QString& folder, const QString& audioPath, bool keepAudio, QStringList* refused) {
  const std::optional<QString> audio = recording_files::recordingIn(folder, audioPath);
  if (!audio) {
    // Not a recording of the app's folder: nothing of it is removed; what stands there is named.
    if (refused) {
      for (const QString& path : {audioPath, RecordingDraft::pathForAudio(audioPath)})
        if ((path != audioPath || !keepAudio) && file_identity::entryExists(path)) *refused << path;
    }
    return true;
  }
  bool gone = true;
  for (const QString& path : recording_files::ownFilesOf(*audio, keepAudio, refused))
    gone = removeLogged(path, whatOf(path, *audio)) && gone;
  return gone;
}

void removeDraftCopies(const QString& folder, const QString& audioPath, QStringList* refused) {
  const std::optional<QString> audio = recording_files::recordingIn(folder, audioPath);
  if (!audio) return;
  const QString draft = RecordingDraft::pathForAudio(*audio);
  QStringList others;
  for (const QString& path : recording_files::ownFilesOf(*audio, true, &others))
    if (path != draft) removeLogged(path, "copy of a recording's draft");
  others.removeAll(draft);
  if (refused) *refused << others;
}

bool removeOrMark(const QString& folder, const QString& audioPath, bool keepAudio, QStringList* refused) {
  if (removeFiles(folder, audioPath, keepAudio, refused)) return true;
  const std::optional<QString> audio = recording_files::recordingIn(folder, audioPath);
  if (audio && writeMark(*audio, recording_files::ownFilesOf(*audio, keepAudio)))
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] files of %1 named for removal at the next start")
                                       .arg(QFileInfo(*audio).fileName());
  return false;
}

bool actOnMark(const QString& audioPath, bool keepAudio) {
  const std::optional<QList<Named>> named = readMark(audioPath);
  if (!named) {
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] a removal mark that names no file of the app's is "
                                                  "left as it is, and nothing it names removed: ") +
                                       QFileInfo(markFor(audioPath)).fileName();
    return false;
  }
  const QString audioName = QFileInfo(audioPath).fileName();
  bool gone = true;
  bool others = false;
  for (const Named& file : *named) {
    if (keepAudio && file.name == audioName) continue;
    // Another entry under the name now (one the user put back) is not the file the mark meant:
    // it stays, and so does the mark, which keeps the take-up off the recording and is named on
    // Home until the user decides.
    if (replaced(audioPath, file)) {
      others = true;
      continue;
    }
    if (!stillThere(audioPath, file)) continue;  // gone
    const QString path = QFileInfo(audioPath).dir().filePath(file.name);
    gone = removeLogged(path, whatOf(path, audioPath)) && gone;
  }
  if (others)
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] files put back under names a removal mark names are "
                                                  "kept, and the mark with them: ") +
                                       QFileInfo(markFor(audioPath)).fileName();
  return gone && !others && removeMark(audioPath);
}

void removeCutShortMarks(const QString& folder) {
  const std::optional<QString> root = recording_files::resolvedFolder(folder);
  if (!root) return;
  const QDir dir(*root);
  const QStringList names = dir.entryList({QStringLiteral("*") + kMarkSuffix + QStringLiteral(".*")},
                                          QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  for (const QString& name : names) {
    const qsizetype at = name.lastIndexOf(kMarkSuffix + QLatin1Char('.'));
    const QString mark = name.left(at + kMarkSuffix.size());
    if (owner_only_file::isCutShortCopy(mark, name) && recording_files::isAudioName(mark.chopped(kMarkSuffix.size())))
      removeLogged(dir.filePath(name), "copy of a removal mark");
  }
}

QStringList markedIn(const QString& folder) { return marksIn(folder); }

QStringList unusableIn(const QString& folder, const QStringList& keptAudio) {
  QStringList out;
  for (const QString& audio : marksIn(folder))
    if (!usable(audio, keptAudio.contains(QFileInfo(audio).fileName()))) out << markFor(audio);
  return out;
}

QStringList pendingIn(const QString& folder, const QStringList& keptAudio) {
  QStringList out;
  for (const QString& audio : marksIn(folder)) {
    const bool kept = keptAudio.contains(QFileInfo(audio).fileName());
    for (const Named& file : readMark(audio).value_or(QList<Named>())) {
      if (kept && file.name == QFileInfo(audio).fileName()) continue;
      if (stillThere(audio, file)) out << QFileInfo(audio).dir().filePath(file.name);
    }
  }
  return out;
}

}  // namespace recording_removals
