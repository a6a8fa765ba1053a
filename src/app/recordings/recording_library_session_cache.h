// The process-wide memory of the Recordings tab's library: the items of the last load that ended
// well and the load in flight. A tab page made later in the process shows the kept items at once,
// and pages that load at the same time share one load.
//
// Only a load that succeeded is kept: a failed one is forgotten, so the next page loads anew
// instead of awaiting the old failure. `clear` (sign-out, another user) forgets both, and a load
// that was running then can no longer fill the cache: every load carries the generation it began
// in, and only a load of the current generation stores or forgets anything.
#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "base/async/shared_operation.h"
#include "recordings/recording_item.h"

using RecordingLibraryItemList = QList<std::shared_ptr<RecordingItem>>;

class RecordingLibrarySessionCache {
 public:
  static RecordingLibrarySessionCache& instance();

  RecordingLibrarySessionCache() = default;
  RecordingLibrarySessionCache(const RecordingLibrarySessionCache&) = delete;
  RecordingLibrarySessionCache& operator=(const RecordingLibrarySessionCache&) = delete;

  // Absent until the first load has ended well.
  const std::optional<RecordingLibraryItemList>& items() const { return _items; }
  // Absent when no load runs.
  const std::optional<SharedOperation<RecordingLibraryItemList>>& loadInFlight() const { return _load; }

  // A new load begins: its generation, which it passes to the calls below.
  quint64 beginLoad() { return ++_generation; }
  bool isCurrent(quint64 generation) const { return generation == _generation; }
  // Records the running load of `generation`; nothing when that generation is over.
  void setLoadInFlight(quint64 generation, SharedOperation<RecordingLibraryItemList> load);
  // Keeps the items (the list is copied, the items are shared) and forgets the load in flight;
  // nothing when `generation` is over.
  void storeLoaded(quint64 generation, RecordingLibraryItemList items);
  // Forgets the failed load of `generation`, when it is still the current one.
  void forgetFailedLoad(quint64 generation);
  // Forgets the items and the load in flight.
  void clear();

 private:
  std::optional<RecordingLibraryItemList> _items;
  std::optional<SharedOperation<RecordingLibraryItemList>> _load;
  quint64 _generation = 0;
};
