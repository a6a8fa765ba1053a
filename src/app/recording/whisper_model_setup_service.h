// Which Whisper model a recording uses (the session model): the user's own downloaded choice, else
// the largest downloaded model that suits the device's memory and the transcription language.
// Every resolution reads the disk, the model preference and the user settings again, and keeps
// the device's model preference in step with an automatic choice; it holds no state of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "accounts/user_settings_data.h"
#include "accounts/whisper_preferences_repo.h"
#include "base/async/task.h"
#include "recording/whisper_model.h"

struct WhisperModelSetup {
  WhisperModel recommended;
  // The chosen downloaded model, or the recommended one when none is downloaded.
  WhisperModel sessionModel;
  // The downloaded catalogue models, in catalogue order.
  QStringList downloadedIds;

  bool hasSessionModel() const { return downloadedIds.contains(sessionModel.id); }
};

class WhisperModelSetupService {
 public:
  struct Functions {
    std::function<Task<int>()> deviceRamMb;
    std::function<Task<bool>(WhisperModel)> isModelDownloaded;
    // None when nobody is signed in and the device has no preferences; may fail.
    std::function<Task<std::optional<UserSettingsData>>()> loadUserSettings;
    std::function<Task<std::optional<LocalWhisperModelPreference>>()> readModelPreference;
    // Saves (model id, automatic); none removes the preference.
    std::function<Task<void>(std::optional<QString> modelId, bool automatic)> saveModelChoice;
  };

  static WhisperModelSetupService& instance();
  explicit WhisperModelSetupService(Functions functions);

  // For the transcription language of the user settings ("sv" when none can be loaded).
  Task<WhisperModelSetup> resolve();
  // For the given language; the settings are still read for their saved model id.
  Task<WhisperModelSetup> resolveForLanguage(std::optional<QString> language);
  // The user's own choice: saved with automatic = false.
  Task<void> selectManually(WhisperModel model);
  // After the model's files were deleted: a preference naming it is removed.
  Task<void> handleDeletedModel(WhisperModel model);

 private:
  Task<std::optional<UserSettingsData>> _loadSettings();
  Task<WhisperModelSetup> _resolve(QString tag, std::optional<UserSettingsData> settings);

  Functions _functions;
};
