// The recording-recovery service. At start-up only its start step runs, which brings up the
// application bootstrap. It publishes the recoverable recording sessions for the Home tab's
// recovery banner; nothing in this build records a session that could be recovered, so the list
// stays empty and the banner shows nothing.
#pragma once

#include <QList>
#include <QString>

#include "base/async/value_notifier.h"

// A recording session that ended without being finished.
struct RecoverySession {
  QString id;
  bool operator==(const RecoverySession&) const = default;
};

// The store of unfinished sessions; this build keeps none, so it has no operations.
class CrashRecoveryRepo {};

class RecordingRecoveryService {
 public:
  static RecordingRecoveryService& instance();

  RecordingRecoveryService() = default;
  RecordingRecoveryService(const RecordingRecoveryService&) = delete;
  RecordingRecoveryService& operator=(const RecordingRecoveryService&) = delete;

  void start();

  ValueNotifier<QList<RecoverySession>>& sessions() { return _sessions; }

 private:
  CrashRecoveryRepo _repo;
  ValueNotifier<QList<RecoverySession>> _sessions;
};
