/*
 * Creates the shared service on first use and hands out the stream side of the controller that it
 * owns.
 */
#include "upload_sync_service.h"

UploadSyncService& UploadSyncService::instance() {
  static auto* service = new UploadSyncService();  // never destroyed
  return *service;
}

UploadSyncService::UploadSyncService() : _uploadDone(StreamController<std::monostate>::asyncBroadcast()) {}

void UploadSyncService::start() {}

Stream<std::monostate> UploadSyncService::onUploadDone() const { return _uploadDone.stream(); }
