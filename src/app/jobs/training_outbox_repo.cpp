#include "jobs/training_outbox_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "base/errors/state_error.h"
#include "base/errors/app_exception.h"
#include "base/files/owner_only_file.h"
#include "base/files/owner_only_folder.h"
#include "base/files/set_aside.h"
#include "base/json/json_whole.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"

namespace {

// A sample id names a folder directly under the root: one plain path segment.
bool isPlainSegment(const QString& name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

// The files a stage writes, each first under a temporary name (owner_only_file's mark; "<name>.tmp"
// in earlier versions): a folder without a task file that holds nothing else is a stage cut short.
bool isStagingFile(const QString& name) {
  static const QStringList staged{QStringLiteral("envelope.json"), QStringLiteral("meta.json.enc"),
                                  QStringLiteral("audio.wav.enc"), QStringLiteral("task.json")};
  for (const QString& file : staged) {
    if (name == file + QLatin1String(".tmp") || owner_only_file::isCutShortCopy(file, name)) return true;
    if (name == file && file != QLatin1String("task.json")) return true;
  }
  return false;
}

// Removes a sample's folder: the files the outbox writes there, then the folder. Anything else in
// it (a copy kept aside, a file the user put there) is not the outbox's to remove: it stays, and so
// does the folder.
void removeFolder(const QString& path) {
  QDir dir(path);
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
  bool whole = true;
  for (const QString& name : names)
    if (isStagingFile(name) || name == QLatin1String("task.json")) whole = dir.remove(name) && whole;
  if (!whole || !QDir().rmdir(path))
    qCWarning(lcJobs) << "⚠️ [training] an outbox folder was not deleted in full: what is not the outbox's own stays";
}

bool isStageCutShort(const QString& dir) {
  const QStringList files = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  return std::all_of(files.begin(), files.end(), [&dir](const QString& name) {
    return isStagingFile(name) && QFileInfo(QDir(dir).filePath(name)).isFile();
  });
}

qint64 folderSize(const QString& path) {
  qint64 total = 0;
  const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& file : files) total += file.size();
  return total;
}

}  // namespace

TrainingOutbox::TrainingOutbox(QString root, qint64 byteCap, qint64 maxAgeSeconds, OwnerKnown ownerKnown)
    : _root(std::move(root)), _byteCap(byteCap), _maxAgeSeconds(maxAgeSeconds), _ownerKnown(std::move(ownerKnown)) {}

void TrainingOutbox::writeAtomically(const QString& path, const QByteArray& bytes) {
  try {
    owner_only_file::write(path, bytes);
  } catch (const AppException& e) {
    throw StateError(QStringLiteral("could not write %1: %2").arg(QFileInfo(path).fileName(), e.message()));
  }
}

OutboxTask TrainingOutbox::stage(const QByteArray& sealedAudio, const QByteArray& envelopeJson,
                                 const nlohmann::ordered_json& indexDoc, const QString& lang,
                                 const QByteArray& sealedMeta, const QString& ownerUid, const QString& sampleId) {
  if (!isPlainSegment(sampleId)) throw StateError(QStringLiteral("invalid training sample id"));
  const QString dir = QDir(_root).filePath(sampleId);
  if (!owner_only_folder::make(dir)) throw StateError(QStringLiteral("could not create the training outbox folder"));

  OutboxTask task;
  task.sampleId = sampleId;
  task.lang = lang;
  task.ownerUid = ownerUid;
  task.createdAt = AppClock::now().toUTC();
  task.indexDoc = indexDoc;
  task.dir = dir;

  writeAtomically(QDir(dir).filePath(QStringLiteral("envelope.json")), envelopeJson);
  writeAtomically(QDir(dir).filePath(QStringLiteral("meta.json.enc")), sealedMeta);
  writeAtomically(QDir(dir).filePath(QStringLiteral("audio.wav.enc")), sealedAudio);
  persistTask(task);
  return task;
}

void TrainingOutbox::persistTask(const OutboxTask& task) {
  writeAtomically(QDir(task.dir).filePath(QStringLiteral("task.json")), QByteArray::fromStdString(task.toJson().dump()));
}

QList<OutboxTask> TrainingOutbox::pending() {
  QList<OutboxTask> tasks;
  _keptAside.clear();
  const QDir root(_root);
  if (!root.exists()) return tasks;
  const QDateTime now = AppClock::now().toUTC();
  const QStringList folders = root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : folders) {
    const QString dir = root.filePath(name);
    const QString taskPath = QDir(dir).filePath(QStringLiteral("task.json"));
    QFile file(taskPath);
    if (!file.exists()) {
      if (isStageCutShort(dir)) {
        qCInfo(lcJobs) << "🎓 [training] removing what a stage cut short left in the outbox";
        removeFolder(dir);
      } else {
        qCWarning(lcJobs) << "🎓 [training] an outbox folder without a task file holds files of its own; it stays";
      }
      continue;
    }
    if (!file.open(QIODevice::ReadOnly)) {
      qCWarning(lcJobs).noquote() << QStringLiteral("🎓 [training] an outbox task cannot be opened (%1); it stays")
                                         .arg(file.errorString());
      continue;
    }
    const QByteArray bytes = file.readAll();
    std::optional<OutboxTask> task;
    std::optional<nlohmann::ordered_json> json = json_whole::parse(bytes.toStdString());
    if (json) task = OutboxTask::fromJson(*json, dir, now);
    // A time written without its milliseconds is the same time.
    if (task && json->is_object()) {
      const auto created = json->find("createdAt");
      if (created != json->end() && created->is_string() &&
          QDateTime::fromString(QString::fromStdString(created->get<std::string>()), Qt::ISODateWithMs) == task->createdAt)
        *created = task->toJson()["createdAt"];
    }
    // The folder is named by its sample; a task file naming another sample, or an owner that no
    // account of this device is, does not read as this folder's task.
    const bool whole = task && task->sampleId == name && json_whole::covers(task->toJson(), *json) &&
                       (!_ownerKnown || _ownerKnown(task->ownerUid));
    if (whole) {
      tasks.append(*task);
      continue;
    }
    try {
      // The copy names its account only when that is an account of this device; one whose owner
      // is not known is named to every account.
      const bool ownerKnown = task && !task->ownerUid.isEmpty() && (!_ownerKnown || _ownerKnown(task->ownerUid));
      const std::optional<QString> owner = ownerKnown ? std::optional<QString>(task->ownerUid) : std::nullopt;
      const QString kept = set_aside::keep(set_aside::Source::file(taskPath, owner), bytes);
      _keptAside << kept;
      qCWarning(lcJobs).noquote() << QStringLiteral("🎓 [training] an outbox task could not be read in full: kept as it "
                                                    "was in %1; its sample stays")
                                         .arg(kept);
    } catch (const std::exception& e) {
      qCWarning(lcJobs).noquote() << QStringLiteral("🎓 [training] an outbox task could not be read in full and could "
                                                    "not be kept aside (%1); it stays as it is")
                                         .arg(QString::fromUtf8(e.what()));
    }
  }
  std::stable_sort(tasks.begin(), tasks.end(),
                   [](const OutboxTask& a, const OutboxTask& b) { return a.createdAt < b.createdAt; });
  return tasks;
}

void TrainingOutbox::enforceCaps() {
  const QDateTime now = AppClock::now().toUTC();
  QList<std::pair<OutboxTask, qint64>> kept;
  qint64 total = 0;
  for (const OutboxTask& task : pending()) {
    if (task.createdAt.secsTo(now) > _maxAgeSeconds) {
      removeFolder(task.dir);
      continue;
    }
    const qint64 size = folderSize(task.dir);
    kept.append({task, size});
    total += size;
  }
  for (qsizetype i = 0; i < kept.size() && total > _byteCap; ++i) {
    removeFolder(kept[i].first.dir);
    total -= kept[i].second;
  }
}

void TrainingOutbox::remove(const QString& sampleId) {
  if (!isPlainSegment(sampleId)) return;
  const QString dir = QDir(_root).filePath(sampleId);
  if (QFileInfo::exists(dir)) removeFolder(dir);
}
