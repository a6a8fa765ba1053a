// Services for the voice profile card over a fixed profile (none by default) that nothing changes:
// no cloud backup, no enrolment, no developer mode.
#pragma once

#include <optional>

#include "base/async/task.h"
#include "base/async/value_notifier.h"
#include "recording/views/voice_profile_card.h"

struct StillVoiceProfile {
  ValueNotifier<std::optional<VoiceProfile>> profile;
  ValueNotifier<bool> pending{false};
  VoiceProfileCard::Services services() {
    return {.profile = &profile,
            .cloudDeletionPending = &pending,
            .ensureLoaded = [this]() -> Task<std::optional<VoiceProfile>> { co_return profile.value(); },
            .cloudRestoreAvailable = []() -> Task<bool> { co_return false; },
            .thresholdOverride = []() -> Task<std::optional<double>> { co_return std::nullopt; },
            .setThresholdOverride = [](std::optional<double>) -> Task<void> { co_return; },
            .restoreFromCloud = []() -> Task<bool> { co_return false; },
            .revoke = []() -> Task<bool> { co_return true; },
            .developerMode = [] { return false; },
            .openEnrollment = [](QWidget*) -> Task<std::optional<bool>> { co_return std::nullopt; }};
  }
};
