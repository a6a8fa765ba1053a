// The upload-sync service: uploads pending recordings and delivers summaries to the journal.
// It announces every recording that a pass uploaded on `onUploadDone`.
#pragma once

#include <variant>

#include "core/async/stream.h"

class UploadSyncService {
 public:
  static UploadSyncService& instance();

  UploadSyncService();
  UploadSyncService(const UploadSyncService&) = delete;
  UploadSyncService& operator=(const UploadSyncService&) = delete;

  // Returns at once; the passes report their own failures.
  void start();

  // One event (no payload) for each pending audio file that a pass uploaded; it never ends.
  // Asynchronous broadcast: listeners hear it on a later turn of the event loop.
  Stream<std::monostate> onUploadDone() const;

 private:
  friend struct UploadSyncServiceTestPeer;

  StreamController<std::monostate> _uploadDone;
};
