/*
 * Lets a load change the kept list or the running load only while its generation is current; clear
 * needs no check, as it advances the generation itself.
 */
#include "recordings/recording_library_session_cache.h"

RecordingLibrarySessionCache& RecordingLibrarySessionCache::instance() {
  static auto* cache = new RecordingLibrarySessionCache();  // lives until the process ends
  return *cache;
}

void RecordingLibrarySessionCache::setLoadInFlight(quint64 generation, SharedOperation<RecordingLibraryItemList> load) {
  // A finished load is not recorded, as nothing might come later to reset it.
  if (!isCurrent(generation) || load.isFinished()) return;
  _load = std::move(load);
}

void RecordingLibrarySessionCache::storeLoaded(quint64 generation, RecordingLibraryItemList items) {
  if (!isCurrent(generation)) return;
  _items = std::move(items);
  _load.reset();
}

void RecordingLibrarySessionCache::forgetFailedLoad(quint64 generation) {
  if (!isCurrent(generation)) return;
  _load.reset();
}

void RecordingLibrarySessionCache::clear() {
  ++_generation;
  _items.reset();
  _load.reset();
}
