// The rows of the Recordings tab's list and their day groups. A row is either an on-device job of
// the local pipeline or a recording of the cloud library; both answer the same questions (id,
// date, state, patient text) so the list can sort, filter and group them together.
//
// The groups follow local calendar days, compared as dates: a 23- or 25-hour day on a
// daylight-saving change is still one group.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <variant>

#include "jobs/local_recording_job.h"
#include "recordings/recording_item.h"
#include "recordings/recordings_master_state.h"

class LocalJobMasterRow {
 public:
  explicit LocalJobMasterRow(LocalRecordingJob job) : _job(std::move(job)) {}

  const LocalRecordingJob& job() const { return _job; }
  // "job:" and the job id.
  QString id() const { return QStringLiteral("job:") + _job.id; }
  QDateTime date() const { return _job.createdAt.dateTime(); }
  // Empty below one second; else whole minutes (at least two digits), ":" and two digits of
  // seconds ("07:05", "125:00").
  QString durationLabel() const;
  const QString& patientName() const { return _job.patientName; }
  const QString& personalId() const { return _job.patientSsn; }
  RecordingsMasterState state() const;

 private:
  LocalRecordingJob _job;
};

class LibraryMasterRow {
 public:
  // The item is the tab's shared one: a detail pane that links a patient changes it in place.
  explicit LibraryMasterRow(std::shared_ptr<RecordingItem> item) : _item(std::move(item)) {}

  const std::shared_ptr<RecordingItem>& item() const { return _item; }
  // "lib:" and the item's file name.
  QString id() const { return QStringLiteral("lib:") + _item->fileName; }
  QDateTime date() const { return _item->date; }
  const QString& patientName() const { return _item->patientName; }
  const QString& personalId() const { return _item->personalId; }
  RecordingsMasterState state() const;

 private:
  std::shared_ptr<RecordingItem> _item;
};

class RecordingsMasterRow {
 public:
  RecordingsMasterRow(LocalJobMasterRow row) : _row(std::move(row)) {}  // NOLINT: a row of either kind
  RecordingsMasterRow(LibraryMasterRow row) : _row(std::move(row)) {}   // NOLINT

  const LocalJobMasterRow* localJob() const { return std::get_if<LocalJobMasterRow>(&_row); }
  const LibraryMasterRow* library() const { return std::get_if<LibraryMasterRow>(&_row); }

  QString id() const;
  QDateTime date() const;
  QString patientName() const;
  // The patient name, a blank and the personal identity number.
  QString patientText() const;
  RecordingsMasterState state() const;
  // Uploading or transcribing; a queued job is not.
  bool isProcessing() const;
  // Whether the patient text contains `query` once both are lowercased; `query` is trimmed first
  // and an empty one matches every row.
  bool matchesQuery(const QString& query) const;
  // Empty for a cloud recording.
  QString durationLabel() const;
  // Whether the row has a date of its own (after the start of 1970, UTC).
  bool isDated() const;

 private:
  std::variant<LocalJobMasterRow, LibraryMasterRow> _row;
};

struct RecordingsMasterGroup {
  QDate day;         // the local calendar day
  QDateTime start;   // its local midnight (the first valid local time of the day)
  QList<RecordingsMasterRow> rows;
};

namespace recordings_master {
inline constexpr const char* kFilterAll = "all";
inline constexpr const char* kFilterDone = "done";
inline constexpr const char* kFilterProcessing = "processing";
}  // namespace recordings_master

// Whether the list keeps `row` under the filter ("all", "done", "processing") and the query (as
// RecordingsMasterRow::matchesQuery).
bool recordingsMasterRowKept(const RecordingsMasterRow& row, const QString& filterId, const QString& query);

// The rows of the jobs (in order) and the items, newest first, kept by the filter ("all", "done":
// summarized rows only, "processing") and the query, grouped by local day in list order.
QList<RecordingsMasterGroup> buildRecordingsMasterGroups(const QString& filterId,
                                                         const QList<std::shared_ptr<RecordingItem>>& items,
                                                         const QList<LocalRecordingJob>& jobs, const QString& query);
