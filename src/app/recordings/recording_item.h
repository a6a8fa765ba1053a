// The records of the cloud recordings library: one recording (RecordingItem, its identity the
// audio file name), one read of the user's cloud library, and the list operations that build the
// library from it. A recording's content flags are only ever raised, never lowered.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

struct RecordingItem {
  QString fileName;
  QDateTime date;
  bool inCloud = false;
  bool hasTranscript = false;
  bool hasSummary = false;
  QString patientName;
  QString personalId;

  bool operator==(const RecordingItem&) const = default;
};

// The date of a recording's file name, or the epoch (as local time) when the name holds none.
QDateTime recordingLibraryDateForFile(const QString& fileName);

// The base names that have a transcript and those that have a summary.
struct RecordingLibraryFlags {
  QSet<QString> transcripts;
  QSet<QString> summaries;
};

// The patient shown for a recording, from its patient link.
struct RecordingLibraryPatientMeta {
  QString name;
  QString personalId;
  bool operator==(const RecordingLibraryPatientMeta&) const = default;
};

struct RecordingLibraryCloudSnapshot {
  QStringList audioNames;  // in listing order
  RecordingLibraryFlags flags;
  QHash<QString, RecordingLibraryPatientMeta> patients;  // by base name

  QSet<QString> uploadedAudioNames() const { return QSet<QString>(audioNames.begin(), audioNames.end()); }
};

namespace RecordingLibraryItems {
// One item per pending local file name (not in the cloud), newest first.
QList<RecordingItem> pendingLocal(const QStringList& pendingNames);
// Pending files, then the cloud's audio, with their flags and patients, newest first; items of
// the epoch's date last.
QList<RecordingItem> mergeLocalAndCloud(const RecordingLibraryCloudSnapshot& snapshot, const QStringList& pendingNames);
// Raises the flags the library shows; true when any flag changed.
bool applyFlags(QList<RecordingItem>& items, const RecordingLibraryFlags& flags);
// An item lacks metadata without a summary, or with a summary but no transcript.
bool hasOutstandingMetadata(const QList<RecordingItem>& items);
QList<RecordingItem> outstandingMetadata(const QList<RecordingItem>& items);
// Newest first; the epoch's date last.
void sortNewestFirst(QList<RecordingItem>& items);
}  // namespace RecordingLibraryItems

// One cloud recording of a patient, from a backend job and its patient link.
struct PatientRecording {
  QString audioFileName;
  bool hasAudio = false;
  bool hasTranscript = false;
  bool hasSummary = false;
  QString jobStatus;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> updatedAt;
  std::optional<QDateTime> nearestBooking;
};

namespace PatientRecordingLibraryItem {
// The recording as a library item for the cloud detail page: dated by the job's creation, else by
// its file name.
RecordingItem toRecordingItem(const PatientRecording& recording, const QString& patientName, const QString& personalId);
}  // namespace PatientRecordingLibraryItem
