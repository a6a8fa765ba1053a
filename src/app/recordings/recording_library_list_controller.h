// The Recordings tab's current library items. The items are shared with the process-wide cache
// (and with an open detail pane), so a flag raised here is seen by all of them.
#pragma once

#include "recordings/recording_library_session_cache.h"

class RecordingLibraryListController {
 public:
  const RecordingLibraryItemList& items() const { return _items; }
  // Keeps a copy of the list; the items stay shared.
  void setItems(const RecordingLibraryItemList& items) { _items = items; }
  void clear() { _items.clear(); }

  // Raises the content flags of the items; true when any changed.
  bool applyMetadataFlags(const RecordingLibraryFlags& flags);
  bool hasOutstandingMetadata() const;
  QList<RecordingItem> outstandingMetadata() const;

 private:
  QList<RecordingItem> values() const;

  RecordingLibraryItemList _items;
};
