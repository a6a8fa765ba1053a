#include "jobs/training_outbox_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "base/errors/state_error.h"
#include "base/files/owner_only_folder.h"
#include "base/time/app_clock.h"
#include "jobs/jobs_log.h"

namespace {

// A sample id names a folder directly under the root: one plain path segment.
bool isPlainSegment(const QString& name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

void removeFolder(const QString& path) {
  if (!QDir(path).removeRecursively()) qCWarning(lcJobs) << "⚠️ [training] could not delete an outbox folder";
}

qint64 folderSize(const QString& path) {
  qint64 total = 0;
  const QFileInfoList files = QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& file : files) total += file.size();
  return total;
}

}  // namespace

TrainingOutbox::TrainingOutbox(QString root, qint64 byteCap, qint64 maxAgeSeconds)
    : _root(std::move(root)), _byteCap(byteCap), _maxAgeSeconds(maxAgeSeconds) {}

void TrainingOutbox::writeAtomically(const QString& path, const QByteArray& bytes) {
  const QString tmpPath = path + QStringLiteral(".tmp");
  QFile tmp(tmpPath);
  if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) || tmp.write(bytes) != bytes.size() || !tmp.flush())
    throw StateError(QStringLiteral("could not write %1: %2").arg(QFileInfo(path).fileName(), tmp.errorString()));
  tmp.close();
  std::error_code error;
  std::filesystem::rename(tmpPath.toStdU16String(), path.toStdU16String(), error);
  if (error) {
    QFile::remove(tmpPath);
    throw StateError(QStringLiteral("could not rename %1: %2")
                         .arg(QFileInfo(path).fileName(), QString::fromStdString(error.message())));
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
  const QDir root(_root);
  if (!root.exists()) return tasks;
  const QDateTime now = AppClock::now().toUTC();
  const QStringList folders = root.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : folders) {
    const QString dir = root.filePath(name);
    std::optional<OutboxTask> task;
    QFile file(QDir(dir).filePath(QStringLiteral("task.json")));
    if (file.open(QIODevice::ReadOnly)) {
      const auto json = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
      if (!json.is_discarded()) task = OutboxTask::fromJson(json, dir, now);
    }
    // The folder is named by its sample; a task file naming another sample is not trusted.
    if (task && task->sampleId == name) {
      tasks.append(*task);
    } else {
      qCInfo(lcJobs) << "🎓 [training] removing an outbox folder without a valid task file";
      removeFolder(dir);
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
