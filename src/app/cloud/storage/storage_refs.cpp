/*
 * Forwards both lookups to the process-wide StorageClient and keeps no state itself.
 */
#include "cloud/storage/storage_refs.h"

StorageReference StorageRefs::ref(const QString& path) { return StorageClient::instance().ref(path); }

StorageReference StorageRefs::refFromURL(const QString& url) { return StorageClient::instance().refFromURL(url); }
