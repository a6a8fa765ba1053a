#include "jobs/job_store_set_aside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/errors/app_exception.h"
#include "base/files/owner_only_file.h"
#include "jobs/local_pipeline_preferences_repo.h"

namespace job_store_set_aside {

namespace {

const QString kSetAsidePrefix = QStringLiteral("local_pipeline_jobs.unreadable-");

// The file's bytes, or none when it cannot be read.
std::optional<QByteArray> setAsideBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace

QString fileName(const QDateTime& at, int attempt) {
  QString name = kSetAsidePrefix + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (attempt > 0) name += QLatin1Char('-') + QString::number(attempt);
  return name + QStringLiteral(".json");
}

QStringList filesIn(const QString& folder) {
  const QDir dir(folder);
  QStringList out;
  for (const QString& name : dir.entryList({kSetAsidePrefix + QStringLiteral("*.json")}, QDir::Files, QDir::Name))
    out << dir.filePath(name);
  return out;
}

QByteArray storeOf(const std::vector<QByteArray>& jobTexts) {
  QByteArray bytes = QByteArrayLiteral(R"({"version":1,"jobs":[)");
  for (size_t i = 0; i < jobTexts.size(); ++i) {
    if (i > 0) bytes += ',';
    bytes += jobTexts[i];
  }
  bytes += "]}";
  return bytes;
}

QString keep(const QString& folder, const QByteArray& bytes, const QDateTime& at) {
  for (const QString& path : filesIn(folder)) {
    if (QFileInfo(path).size() != bytes.size()) continue;
    if (setAsideBytes(path) == bytes) return path;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString target = QDir(folder).filePath(fileName(at, attempt));
    if (QFile::exists(target)) continue;
    owner_only_file::write(target, bytes);
    return target;
  }
  throw AppException(QStringLiteral("Cannot set unreadable jobs aside in %1: no free name").arg(folder));
}

Kept keptIn(const QString& folder, const QSet<QString>& listed) {
  Kept out;
  for (const QString& path : filesIn(folder)) {
    std::optional<LocalPipelinePreferencesRepo::StoreRead> read;
    std::optional<QByteArray> bytes = setAsideBytes(path);
    if (bytes && bytes->trimmed().isEmpty()) continue;  // keeps nothing
    if (bytes) {
      try {
        read = LocalPipelinePreferencesRepo::storeFromBytes(std::move(*bytes));
      } catch (...) {
        // Not a store at all: the file is named, the number of visits in it is not known.
      }
    }
    if (!read) {
      out.unknownFiles = true;
      out.files << path;
      continue;
    }
    bool holds = !read->unreadable.empty();
    for (const QByteArray& text : read->unreadable) out.unreadableTexts.insert(text);
    for (const LocalRecordingJob& job : std::as_const(read->jobs)) {
      if (listed.contains(job.id)) continue;
      out.unlistedIds.insert(job.id);
      holds = true;
    }
    if (holds) out.files << path;
  }
  return out;
}

}  // namespace job_store_set_aside
