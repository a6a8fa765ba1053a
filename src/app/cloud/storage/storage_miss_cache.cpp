/*
 * Keeps one process-wide table from an object's path to the time until which it counts as missing.
 * Expiry is checked at lookup, so an outdated entry stays in memory until its own path is asked
 * for, marked again, or the table is cleared.
 */
#include "cloud/storage/storage_miss_cache.h"

#include "base/time/app_clock.h"
#include "cloud/storage/storage_client.h"

StorageMissCache& StorageMissCache::instance() {
  // Allocated once and never deleted, so it can still be used while other static objects are
  // destroyed at exit.
  static StorageMissCache* cache = new StorageMissCache();
  return *cache;
}

void StorageMissCache::markMissing(const QString& path, std::chrono::seconds ttl) {
  _missingUntil.insert(path, AppClock::now().addSecs(ttl.count()));
}

bool StorageMissCache::isKnownMissing(const QString& path) {
  auto it = _missingUntil.find(path);
  if (it == _missingUntil.end()) return false;
  if (AppClock::now() > *it) {
    _missingUntil.erase(it);
    return false;
  }
  return true;
}

void StorageMissCache::clear() { _missingUntil.clear(); }

namespace StorageMissCacheRef {

bool isKnownMissing(const StorageReference& ref) { return StorageMissCache::instance().isKnownMissing(ref.fullPath()); }

void markMissing(const StorageReference& ref, std::chrono::seconds ttl) {
  StorageMissCache::instance().markMissing(ref.fullPath(), ttl);
}

}  // namespace StorageMissCacheRef
