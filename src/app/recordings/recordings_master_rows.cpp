/*
 * Turns on-device jobs and cloud items into one list, newest first and cut into day groups.
 * RecordingsMasterRow holds either kind of row in a variant and passes questions on with
 * std::visit, so both kinds need members of the same names. buildRecordingsMasterGroups wraps its
 * input, sorts it by time, then filters and groups in one pass that relies on the sort. States are
 * worked out on each call, so a row follows later changes to its shared cloud item.
 */
#include "recordings/recordings_master_rows.h"

#include <algorithm>

QString LocalJobMasterRow::durationLabel() const {
  const qint64 seconds = _job.durationSec;
  if (seconds < 1) return {};
  // 425 s gives 425 / 60 = 7 and 425 % 60 = 5, so "07:05". The width 2 is a minimum: 7500 s gives
  // "125:00".
  return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

RecordingsMasterState LocalJobMasterRow::state() const {
  switch (_job.status) {
    case LocalJobStatus::failed:
      return RecordingsMasterState::failed;
    case LocalJobStatus::noWords:
      return RecordingsMasterState::noWords;
    case LocalJobStatus::correcting:
    case LocalJobStatus::summarizing:
    case LocalJobStatus::auditing:
      return RecordingsMasterState::transcribing;
    case LocalJobStatus::queued:
    case LocalJobStatus::done:
      break;
  }
  return RecordingsMasterState::summarized;
}

RecordingsMasterState LibraryMasterRow::state() const {
  // Tested first, so an item outside the cloud is uploading whatever its summary flag says.
  if (!_item->inCloud) return RecordingsMasterState::uploading;
  return _item->hasSummary ? RecordingsMasterState::summarized : RecordingsMasterState::transcribing;
}

QString RecordingsMasterRow::id() const {
  return std::visit([](const auto& row) { return row.id(); }, _row);
}

QDateTime RecordingsMasterRow::date() const {
  return std::visit([](const auto& row) { return row.date(); }, _row);
}

QString RecordingsMasterRow::patientName() const {
  return std::visit([](const auto& row) { return row.patientName(); }, _row);
}

QString RecordingsMasterRow::patientText() const {
  // The stated QString return type matters when Qt's string builder is on, where + gives a proxy
  // type instead of a QString.
  return std::visit([](const auto& row) -> QString { return row.patientName() + QLatin1Char(' ') + row.personalId(); },
                    _row);
}

RecordingsMasterState RecordingsMasterRow::state() const {
  return std::visit([](const auto& row) { return row.state(); }, _row);
}

bool RecordingsMasterRow::isProcessing() const {
  const RecordingsMasterState s = state();
  return s == RecordingsMasterState::uploading || s == RecordingsMasterState::transcribing;
}

bool RecordingsMasterRow::matchesQuery(const QString& query) const {
  const QString q = query.trimmed().toLower();
  // Blanks inside the query stay, so "berg 12" matches "Anna Berg 1234" across name and number.
  return q.isEmpty() || patientText().toLower().contains(q);
}

QString RecordingsMasterRow::durationLabel() const {
  const LocalJobMasterRow* job = localJob();
  return job ? job->durationLabel() : QString();
}

bool RecordingsMasterRow::isDated() const {
  const QDateTime d = date();
  return d.isValid() && d.toMSecsSinceEpoch() > 0;
}

namespace {

// An id other than the two tested keeps every row. Failed and noWords rows pass neither test, so
// "done" and "processing" both hide them.
bool passesFilter(const RecordingsMasterRow& row, const QString& filterId) {
  if (filterId == QLatin1String(recordings_master::kFilterDone)) return row.state() == RecordingsMasterState::summarized;
  if (filterId == QLatin1String(recordings_master::kFilterProcessing)) return row.isProcessing();
  return true;
}

QDateTime localDayStart(const QDate& day) {
  // A day whose midnight is skipped by a daylight-saving change starts at its first valid time.
  return day.startOfDay(Qt::LocalTime);
}

}  // namespace

// Applies the same two tests as the loop in buildRecordingsMasterGroups; change both together.
bool recordingsMasterRowKept(const RecordingsMasterRow& row, const QString& filterId, const QString& query) {
  const QString q = query.trimmed().toLower();
  return passesFilter(row, filterId) && (q.isEmpty() || row.patientText().toLower().contains(q));
}

QList<RecordingsMasterGroup> buildRecordingsMasterGroups(const QString& filterId,
                                                         const QList<std::shared_ptr<RecordingItem>>& items,
                                                         const QList<LocalRecordingJob>& jobs, const QString& query) {
  struct Dated {
    // The sort key, read once per row so that comparisons need not fetch dates again.
    qint64 at;
    RecordingsMasterRow row;
  };
  std::vector<Dated> rows;
  rows.reserve(size_t(jobs.size() + items.size()));
  for (const LocalRecordingJob& job : jobs) {
    LocalJobMasterRow row(job);
    const qint64 at = row.date().toMSecsSinceEpoch();
    rows.push_back({at, RecordingsMasterRow(std::move(row))});
  }
  for (const std::shared_ptr<RecordingItem>& item : items) {
    // LibraryMasterRow dereferences its item unchecked, so a null one must not get that far.
    if (!item) continue;
    LibraryMasterRow row(item);
    const qint64 at = row.date().toMSecsSinceEpoch();
    rows.push_back({at, RecordingsMasterRow(std::move(row))});
  }
  // Stable, so at equal times jobs stay ahead of items and each kind keeps its input order.
  std::stable_sort(rows.begin(), rows.end(), [](const Dated& a, const Dated& b) { return a.at > b.at; });

  const QString q = query.trimmed().toLower();
  QList<RecordingsMasterGroup> groups;
  for (Dated& dated : rows) {
    const RecordingsMasterRow& row = dated.row;
    if (!passesFilter(row, filterId)) continue;
    if (!q.isEmpty() && !row.patientText().toLower().contains(q)) continue;
    const QDate day = row.date().toLocalTime().date();
    // Comparing with the last group is enough because the rows are sorted. Filtered rows never get
    // here, so no group is empty.
    if (groups.isEmpty() || groups.last().day != day) groups.append(RecordingsMasterGroup{day, localDayStart(day), {}});
    // `row` refers to dated.row, so this move must come after its last use.
    groups.last().rows.append(std::move(dated.row));
  }
  return groups;
}
