// Storage objects found missing, remembered for a while so that they are not asked for again at
// once. Process-wide and in memory only; times come from AppClock.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <chrono>

class StorageReference;

class StorageMissCache {
 public:
  static StorageMissCache& instance();

  // Remembers the path as missing until now + ttl (replacing an earlier entry of the path).
  void markMissing(const QString& path, std::chrono::seconds ttl);
  // True while the path is remembered and its time has not passed (also at exactly that time);
  // an entry whose time has passed is dropped.
  bool isKnownMissing(const QString& path);
  void clear();

 private:
  QHash<QString, QDateTime> _missingUntil;
};

// The cache's operations on a storage reference, keyed by the reference's full path.
namespace StorageMissCacheRef {

inline constexpr std::chrono::seconds kDefaultTtl{60};

bool isKnownMissing(const StorageReference& ref);
void markMissing(const StorageReference& ref, std::chrono::seconds ttl = kDefaultTtl);

}  // namespace StorageMissCacheRef
