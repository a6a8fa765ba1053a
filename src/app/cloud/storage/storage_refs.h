// References of the cloud storage client for object paths of the project's default bucket.
#pragma once

#include <QString>

#include "cloud/storage/storage_client.h"

class StorageRefs {
 public:
  // The reference to `path` in the project's bucket (no network access).
  static StorageReference ref(const QString& path);
  // The reference for a gs:// address or a download URL.
  static StorageReference refFromURL(const QString& url);
};
