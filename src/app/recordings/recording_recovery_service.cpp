/*
 * Creates the shared service on first use and passes its start on to the application bootstrap.
 */
#include "recordings/recording_recovery_service.h"

#include "base/events/app_bootstrap.h"

RecordingRecoveryService& RecordingRecoveryService::instance() {
  static auto* service = new RecordingRecoveryService();  // never destroyed
  return *service;
}

void RecordingRecoveryService::start() { AppBootstrap::ensureStarted(); }
