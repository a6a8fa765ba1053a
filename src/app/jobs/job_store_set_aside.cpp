#include "jobs/job_store_set_aside.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "base/files/set_aside.h"
#include "jobs/local_pipeline_preferences_repo.h"

namespace job_store_set_aside {

namespace {

set_aside::Source storeIn(const QString& folder) {
  return set_aside::Source::file(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(folder));
}

// The file's bytes, or none when it cannot be read.
std::optional<QByteArray> bytesOf(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace

QString fileName(const QDateTime& at, int attempt) {
  QString name = QStringLiteral("local_pipeline_jobs.unreadable-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (attempt > 0) name += QLatin1Char('-') + QString::number(attempt);
  return name + QStringLiteral(".json");
}

QStringList filesIn(const QString& folder) {
  QStringList out;
  for (const set_aside::Copy& copy : set_aside::copiesOf(storeIn(folder))) out << copy.path;
  return out;
}

QString keep(const QString& folder, const QByteArray& bytes, const QDateTime& at) {
  return set_aside::keep(storeIn(folder), bytes, at);
}

int visitsIn(const QSet<QByteArray>& texts, int counted) {
  // Members of a visit that none of its parts has (a turn, a mark, an amendment); one damaged byte
  // hides one of them at most. A text that starts as a visit does is one at least; a piece of one
  // cut off by damage (a turn) none.
  static const QByteArray kOnlyAVisitHas[] = {"\"rawTranscript\":", "\"patientSsn\":", "\"durationSec\":"};
  int found = 0;
  bool members = false;  // whether some text holds a member at all (not a stray quote)
  for (const QByteArray& text : texts) {
    int most = text.startsWith("{\"id\":") ? 1 : 0;
    for (const QByteArray& member : kOnlyAVisitHas) most = std::max(most, int(text.count(member)));
    found += most;
    members = members || text.contains("\":");
  }
  return members && counted == 0 ? std::max(found, 1) : found;
}

Kept keptIn(const QString& folder) {
  Kept out;
  for (const QString& path : filesIn(folder)) {
    std::optional<LocalPipelinePreferencesRepo::StoreRead> read;
    std::optional<QByteArray> bytes = bytesOf(path);
    if (bytes && bytes->trimmed().isEmpty()) continue;  // keeps nothing
    if (bytes) {
      try {
        read = LocalPipelinePreferencesRepo::storeFromBytes(std::move(*bytes));
      } catch (...) {
        // Not a store at all: the file is named, the number of visits in it is not known.
      }
    }
    if (read && read->whole) continue;  // keeps nothing the store could not read
    out.files << path;
    if (!read || !read->listFound) {
      out.unknownFiles = true;
      if (!read) continue;
    }
    for (const QByteArray& text : read->unreadable) out.unreadableTexts.insert(text);
    for (const QString& id : std::as_const(read->ownerUnreadable)) out.ownerUnreadable.insert(id);
    for (const QString& id : std::as_const(read->partlyRead)) out.partlyRead.insert(id);
  }
  return out;
}

}  // namespace job_store_set_aside
