/*
 * Builds the library's list of recordings from local and cloud file names and the metadata known
 * for them. mergeLocalAndCloud is the full path: it makes the items, raises their flags, attaches
 * patients and sorts. Flags and patients are looked up by the base name that RecordingName::parse
 * gives, not by the whole file name.
 */
#include "recordings/recording_item.h"

#include <algorithm>

#include "base/text/recording_name.h"

namespace {

// Dating and sorting share this value, which is how the sort recognises an undated item.
QDateTime epochLocal() { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime(); }

RecordingItem itemFor(const QString& fileName, bool inCloud) {
  RecordingItem item;
  item.fileName = fileName;
  item.date = recordingLibraryDateForFile(fileName);
  item.inCloud = inCloud;
  return item;
}

}  // namespace

QDateTime recordingLibraryDateForFile(const QString& fileName) {
  return RecordingName::timestamp(RecordingName::parse(fileName)).value_or(epochLocal());
}

namespace RecordingLibraryItems {

void sortNewestFirst(QList<RecordingItem>& items) {
  const QDateTime epoch = epochLocal();
  std::stable_sort(items.begin(), items.end(), [&epoch](const RecordingItem& a, const RecordingItem& b) {
    const bool aFallback = a.date == epoch;
    const bool bFallback = b.date == epoch;
    // Undated items go last by this test, not by their value: 1960, epoch, 2024 becomes 2024,
    // 1960, epoch. The sort is stable, so equal dates keep their earlier order.
    if (aFallback != bFallback) return bFallback;
    return a.date > b.date;
  });
}

QList<RecordingItem> pendingLocal(const QStringList& pendingNames) {
  QList<RecordingItem> items;
  for (const QString& name : pendingNames) items << itemFor(name, false);
  sortNewestFirst(items);
  return items;
}

// Reports only changes from false to true, so applying the same flags again returns false.
bool applyFlags(QList<RecordingItem>& items, const RecordingLibraryFlags& flags) {
  bool changed = false;
  for (RecordingItem& item : items) {
    const QString base = RecordingName::parse(item.fileName);
    if (!item.hasTranscript && flags.transcripts.contains(base)) {
      item.hasTranscript = true;
      changed = true;
    }
    if (!item.hasSummary && flags.summaries.contains(base)) {
      item.hasSummary = true;
      changed = true;
    }
  }
  return changed;
}

QList<RecordingItem> mergeLocalAndCloud(const RecordingLibraryCloudSnapshot& snapshot, const QStringList& pendingNames) {
  QList<RecordingItem> items;
  // The two lists are not matched against each other: a name present in both gives two items.
  for (const QString& name : pendingNames) items << itemFor(name, false);
  for (const QString& name : snapshot.audioNames) items << itemFor(name, true);
  applyFlags(items, snapshot.flags);
  for (RecordingItem& item : items) {
    const auto meta = snapshot.patients.constFind(RecordingName::parse(item.fileName));
    if (meta == snapshot.patients.cend()) continue;
    item.patientName = meta->name;
    item.personalId = meta->personalId;
  }
  sortNewestFirst(items);
  return items;
}

bool hasOutstandingMetadata(const QList<RecordingItem>& items) { return !outstandingMetadata(items).isEmpty(); }

QList<RecordingItem> outstandingMetadata(const QList<RecordingItem>& items) {
  QList<RecordingItem> out;
  for (const RecordingItem& item : items) {
    // One missing flag is enough; only an item with both is left out.
    if (!item.hasSummary || !item.hasTranscript) out << item;
  }
  return out;
}

}  // namespace RecordingLibraryItems

namespace PatientRecordingLibraryItem {

RecordingItem toRecordingItem(const PatientRecording& recording, const QString& patientName, const QString& personalId) {
  RecordingItem item;
  item.fileName = recording.audioFileName;
  // value_or evaluates its argument first, so the file name is parsed even when createdAt is set.
  item.date = recording.createdAt.value_or(recordingLibraryDateForFile(recording.audioFileName));
  item.inCloud = recording.hasAudio;
  item.hasTranscript = recording.hasTranscript;
  item.hasSummary = recording.hasSummary;
  item.patientName = patientName;
  item.personalId = personalId;
  return item;
}

}  // namespace PatientRecordingLibraryItem
