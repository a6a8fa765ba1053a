/*
 * Works on value copies of the shared items: each query copies the list first, and only raised
 * flags are written back through the shared pointers.
 */
#include "recordings/recording_library_list_controller.h"

QList<RecordingItem> RecordingLibraryListController::values() const {
  QList<RecordingItem> out;
  out.reserve(_items.size());
  for (const auto& item : _items)
    if (item) out << *item;
  return out;
}

bool RecordingLibraryListController::applyMetadataFlags(const RecordingLibraryFlags& flags) {
  QList<RecordingItem> copies = values();
  if (!RecordingLibraryItems::applyFlags(copies, flags)) return false;
  // Only the flags go back: a pane may have linked a patient to an item meanwhile.
  qsizetype i = 0;
  for (const auto& item : _items) {
    // Null entries have no copy, so i moves only for real items: with [A, null, B] the copies are
    // [A, B] and B reads copies[1]. This needs applyFlags to keep the copies' count and order.
    if (!item) continue;
    const RecordingItem& raised = copies[i++];
    item->hasTranscript = raised.hasTranscript;
    item->hasSummary = raised.hasSummary;
  }
  return true;
}

bool RecordingLibraryListController::hasOutstandingMetadata() const {
  return RecordingLibraryItems::hasOutstandingMetadata(values());
}

QList<RecordingItem> RecordingLibraryListController::outstandingMetadata() const {
  return RecordingLibraryItems::outstandingMetadata(values());
}
