/*
 * Answers whether the guide opens by itself from the session flag first and the stored flag
 * second, while markCompleted sets the session flag at once and leaves the stored one to a
 * detached task.
 */
#include "onboarding/setup_guide_service.h"

#include "base/async/stream.h"
#include "onboarding/onboarding_log.h"

SetupGuideService& SetupGuideService::instance() {
  static auto* service = new SetupGuideService(SetupGuidePreferencesRepo());  // never destroyed: outlives Qt
  return *service;
}

Task<bool> SetupGuideService::shouldAutoShow() {
  if (_shownThisSession) co_return false;
  bool completed = false;
  try {
    Task<bool> reading = _repo.readCompleted();
    completed = co_await std::move(reading);
  } catch (...) {
    qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [setupGuide] completed read failed: ") +
                                           describeError(std::current_exception());
    co_return false;
  }
  co_return !completed;
}

void SetupGuideService::markCompleted() {
  _shownThisSession = true;
  // The repo goes in as a parameter, which the coroutine's frame copies; a lambda capture would
  // die with the temporary lambda while the write may still be running.
  detach(
      [](SetupGuidePreferencesRepo repo) -> Task<void> {
        try {
          Task<void> saving = repo.saveCompleted();
          co_await std::move(saving);
        } catch (...) {
          qCWarning(lcOnboarding).noquote() << QStringLiteral("⚠️ [setupGuide] completed write failed: ") +
                                                 describeError(std::current_exception());
        }
      }(_repo),
      "setup guide: store completed");
}
