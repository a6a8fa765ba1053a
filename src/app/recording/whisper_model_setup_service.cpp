/*
 * Combines device memory, language, files on disk and saved preferences into one decision about
 * the model to use. Both public resolve methods load the settings, derive a language tag and hand
 * over to _resolve, which recommends a model, lists the downloaded ones, weighs the stored
 * preference against the one in the settings and picks the best. It may then write the result back
 * as the preference. All outside access goes through the injected functions, which instance()
 * binds to the real services.
 */
#include "recording/whisper_model_setup_service.h"

#include <QLoggingCategory>
#include <memory>

#include "accounts/user_settings_service.h"
#include "recording/device_capabilities_repo.h"
#include "recording/whisper_service.h"

Q_LOGGING_CATEGORY(lcWhisperSetup, "app.recording")

WhisperModelSetupService& WhisperModelSetupService::instance() {
  static auto* service = [] {
    // The lambdas hold shared ownership, so both repositories live as long as the functions that
    // use them.
    auto capabilities = std::make_shared<DeviceCapabilitiesRepo>();
    auto preferences = std::make_shared<WhisperPreferencesRepo>();
    Functions functions{
        .deviceRamMb = [capabilities] { return capabilities->totalRamMbOrFallback(); },
        .isModelDownloaded =
            [](WhisperModel model) { return WhisperService::instance().isModelDownloaded(std::move(model)); },
        .loadUserSettings = [] { return UserSettingsService::instance().ensureLoaded(); },
        .readModelPreference = [preferences] { return preferences->readModelPreference(); },
        .saveModelChoice = [](std::optional<QString> modelId, bool automatic) {
          return UserSettingsService::instance().setLocalModelId(std::move(modelId), automatic);
        },
    };
    return new WhisperModelSetupService(std::move(functions));  // never destroyed
  }();
  return *service;
}

WhisperModelSetupService::WhisperModelSetupService(Functions functions) : _functions(std::move(functions)) {}

// A failed load is logged and treated like absent settings, so a model can still be resolved
// without them.
Task<std::optional<UserSettingsData>> WhisperModelSetupService::_loadSettings() {
  try {
    std::optional<UserSettingsData> settings = co_await _functions.loadUserSettings();
    co_return settings;
  } catch (const std::exception& error) {
    qCWarning(lcWhisperSetup).noquote() << QStringLiteral("Whisper model setup: settings not loaded: ") +
                                               QString::fromUtf8(error.what());
  }
  co_return std::nullopt;
}

Task<WhisperModelSetup> WhisperModelSetupService::resolve() {
  std::optional<UserSettingsData> settings = co_await _loadSettings();
  // The tag is taken out in its own statement because the next one moves the settings away;
  // reading both within one call would depend on the order in which arguments are evaluated.
  QString tag = settings ? settings->whisperTranscriptionLanguageTag() : QStringLiteral("sv");
  WhisperModelSetup setup = co_await _resolve(std::move(tag), std::move(settings));
  co_return setup;
}

Task<WhisperModelSetup> WhisperModelSetupService::resolveForLanguage(std::optional<QString> language) {
  std::optional<UserSettingsData> settings = co_await _loadSettings();
  QString tag = UserSettingsData::whisperTranscriptionLanguageTagFrom(language);
  WhisperModelSetup setup = co_await _resolve(std::move(tag), std::move(settings));
  co_return setup;
}

Task<WhisperModelSetup> WhisperModelSetupService::_resolve(QString tag, std::optional<UserSettingsData> settings) {
  const int ramMb = co_await _functions.deviceRamMb();
  const WhisperModel recommended = WhisperModelRegistry::recommendedForLanguage(ramMb, tag);

  QStringList downloadedIds;
  // Asks for one model after another, which gives the ids their catalogue order.
  for (const WhisperModel& model : WhisperModelRegistry::all()) {
    const bool downloaded = co_await _functions.isModelDownloaded(model);
    if (downloaded) downloadedIds.append(model.id);
  }

  const std::optional<LocalWhisperModelPreference> stored = co_await _functions.readModelPreference();
  // A stored preference takes precedence entirely, even if its model is gone. The settings' id is
  // considered only without one, and only if it is in the catalogue and downloaded; it then counts
  // as a manual choice.
  std::optional<QString> candidate;
  bool automatic = true;
  if (stored) {
    candidate = stored->modelId;
    automatic = stored->automatic;
  } else if (settings && settings->localModelId && WhisperModelRegistry::tryById(settings->localModelId) &&
             downloadedIds.contains(*settings->localModelId)) {
    candidate = settings->localModelId;
    automatic = false;
  }

  // A manual choice counts only while it is downloaded.
  std::optional<QString> preferred;
  if (!automatic && candidate && downloadedIds.contains(*candidate)) preferred = candidate;

  // The multilingual fallback is allowed just for a Swedish-tuned recommendation. With a
  // multilingual one, that family has already been searched as the model's own.
  const std::optional<WhisperModel> best =
      WhisperModelRegistry::bestDownloaded(recommended.swedishTuned, downloadedIds, preferred, recommended);

  if (best) {
    const std::optional<QString> bestId = best->id;
    // Here best equals preferred, because bestDownloaded returns a downloaded preference first.
    if (!stored && preferred) {
      // The choice came from the user document: it becomes this device's preference.
      co_await _functions.saveModelChoice(bestId, false);
    } else if (automatic && !(stored && stored->modelId == best->id)) {
      // Written only when the id differs from the stored one, so repeated resolutions with the
      // same result save nothing. If Small is stored as automatic and a fitting Medium is
      // downloaded later, Medium replaces it.
      co_await _functions.saveModelChoice(bestId, true);
    }
    // A stored manual choice is kept even while it is not downloaded.
  }

  // With nothing downloaded, sessionModel is the recommended model and hasSessionModel() is false,
  // so callers must check that before using its files.
  co_return WhisperModelSetup{recommended, best.value_or(recommended), downloadedIds};
}

// Doesn't check that the model is downloaded. Until it is, _resolve passes over the choice but
// leaves it stored.
Task<void> WhisperModelSetupService::selectManually(WhisperModel model) {
  const std::optional<QString> modelId = model.id;
  co_await _functions.saveModelChoice(modelId, false);
}

Task<void> WhisperModelSetupService::handleDeletedModel(WhisperModel model) {
  const std::optional<LocalWhisperModelPreference> stored = co_await _functions.readModelPreference();
  // A preference for another model must survive the deletion. Without this test, deleting an
  // unused model would wipe the user's manual choice.
  if (!stored || stored->modelId != model.id) co_return;
  const std::optional<QString> none;
  // With the preference removed, the next resolution starts from the settings or an automatic
  // choice again.
  co_await _functions.saveModelChoice(none, true);
}
