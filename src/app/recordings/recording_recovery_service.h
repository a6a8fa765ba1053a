// The recording-recovery service. At start-up only its start step runs, which brings up the
// application bootstrap.
#pragma once

class RecordingRecoveryService {
 public:
  static RecordingRecoveryService& instance();

  RecordingRecoveryService() = default;
  RecordingRecoveryService(const RecordingRecoveryService&) = delete;
  RecordingRecoveryService& operator=(const RecordingRecoveryService&) = delete;

  void start();
};
