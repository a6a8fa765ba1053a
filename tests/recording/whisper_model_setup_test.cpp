/*
 * Checks how a Whisper model is chosen for a device, first through the lookups of
 * `WhisperModelRegistry` and then through `WhisperModelSetupService`, which gets its view of the
 * device as lambdas over a `Device`. Those lambdas read the device's members when called, so a
 * test can change memory, downloads or settings between two calls of one service. A chosen model
 * goes through `WhisperPreferencesRepo` into the device's store, and the tests read it back from
 * there. A resolution can write a preference, so calls that share a device can build on each
 * other.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "accounts/whisper_preferences_repo.h"
#include "base/errors/app_exception.h"
#include "base/prefs/prefs_keys.h"
#include "recording/whisper_model_setup_service.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace whisper_model_setup_test {

namespace {

// Dereferences the lookup unchecked, so `id` has to be in the catalogue; for an unknown id such as
// "whisper-tiny" `tryById` gives an empty result.
WhisperModel model(const char* id) { return *WhisperModelRegistry::tryById(QString::fromLatin1(id)); }

// A device: its memory, the models on its disk, its preferences store and the user's settings.
struct Device {
  // Between the bounds of 4096 and 7168 MB, so a device left at this default is recommended a
  // Medium model.
  int ramMb = 6144;
  QSet<QString> downloaded;
  std::optional<UserSettingsData> settings;
  bool settingsFail = false;
  MemoryPreferences prefs;
  // Has to stay below `prefs`: members are initialized in declaration order, and this one is built
  // from the store.
  WhisperPreferencesRepo preferences{prefs};

  // The lambdas capture `this`, so the device has to outlive the service and stay where it is.
  // Those that are coroutines reach `this` through their closure, so the closures have to live
  // until the tasks are done as well.
  WhisperModelSetupService service() {
    WhisperModelSetupService::Functions functions{
        .deviceRamMb = [this]() -> Task<int> { co_return ramMb; },
        .isModelDownloaded = [this](WhisperModel m) -> Task<bool> { co_return downloaded.contains(m.id); },
        .loadUserSettings = [this]() -> Task<std::optional<UserSettingsData>> {
          if (settingsFail) throw AppException(QStringLiteral("offline"));
          co_return settings;
        },
        .readModelPreference = [this] { return preferences.readModelPreference(); },
        .saveModelChoice = [this](std::optional<QString> id, bool automatic) -> Task<void> {
          if (id)
            co_await preferences.saveModelPreference(automatic, *id);
          else
            co_await preferences.clearModelPreference();
        },
    };
    return WhisperModelSetupService(std::move(functions));
  }
  // Writes the two keys past the repo and the service, to put a device into the state an earlier
  // choice would have left. A test that counts writes takes its starting count afterwards.
  void storePreference(const QString& id, bool automatic) {
    prefs.setString(PrefsKeys::localWhisperModelId, id);
    prefs.setBool(PrefsKeys::localWhisperModelAutomatic, automatic);
  }
  std::optional<LocalWhisperModelPreference> preference() { return runTask(preferences.readModelPreference()); }
};

// An empty string is a language setting too and resolves as automatic detection, while absent
// settings resolve as Swedish.
UserSettingsData settingsWithLanguage(std::optional<QString> language) {
  UserSettingsData s;
  s.transcriptionLanguage = std::move(language);
  s.transcriptionLanguageConfigured = true;
  return s;
}

}  // namespace

// The bounds are tested from both sides: 4095 MB gives Small and 4096 Medium, 7167 still Medium
// and 7168 Large. The tag picks the family: `sv` in either case, also with a region after `-` or
// `_`, gives the Swedish-tuned models; the other tags here, empty and absent ones included, give
// the multilingual ones.
TEST(WhisperModelRegistry, RecommendationByMemoryAndLanguage) {
  const struct {
    int ramMb;
    std::optional<QString> tag;
    const char* id;
  } cases[] = {
      {4095, "sv", "kb-whisper-small-int8"},   {4096, "sv", "kb-whisper-medium-int8"},
      {7167, "sv-SE", "kb-whisper-medium-int8"}, {7168, "SV", "kb-whisper-large-int8"},
      {0, "sv_FI", "kb-whisper-small-int8"},   {4095, "en", "whisper-small-int8"},
      {4096, "", "whisper-medium-int8"},       {7168, std::nullopt, "whisper-large-int8"},
      {65536, "svenska", "whisper-large-int8"},  // not a Swedish tag
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhisperModelRegistry::recommendedForLanguage(c.ramMb, c.tag).id, c.id)
        << c.ramMb << " " << c.tag.value_or("<none>").toStdString();
  }
  EXPECT_EQ(WhisperModelRegistry::modelsForLanguage(QStringLiteral(" sv ")).size(), 3);
  EXPECT_EQ(WhisperModelRegistry::modelsForLanguage(std::nullopt).at(2).id, "whisper-turbo-int8");
  EXPECT_FALSE(WhisperModelRegistry::tryById(std::nullopt));
  EXPECT_FALSE(WhisperModelRegistry::tryById(QStringLiteral("whisper-tiny")));
  EXPECT_EQ(WhisperModelRegistry::byIdOrFallback(QStringLiteral("kb-whisper-medium-int8")).label, "Medium");
}

// `recommended` serves twice: its family is the one searched and its size the upper bound. With
// Swedish Medium recommended and all three Swedish sizes downloaded, Large is passed over and
// Medium wins.
TEST(WhisperModelRegistry, BestDownloadedKeepsToTheMemoryBoundAndTheLanguage) {
  const WhisperModel svMedium = model("kb-whisper-medium-int8");
  const WhisperModel enLarge = model("whisper-large-int8");
  const struct {
    const char* name;
    // Lets a Swedish recommendation fall back on the multilingual models when no Swedish-tuned one
    // is downloaded. The bound still holds there: with Medium recommended, `whisper-large-int8` is
    // passed over for `whisper-medium-int8`.
    bool allowMultilingual;
    QStringList downloaded;
    // Counts only if it is also downloaded, and then wins even above the bound.
    std::optional<QString> preferred;
    WhisperModel recommended;
    std::optional<QString> best;
  } cases[] = {
      {"largest that fits", true, {"kb-whisper-small-int8", "kb-whisper-medium-int8", "kb-whisper-large-int8"},
       std::nullopt, svMedium, "kb-whisper-medium-int8"},
      {"a preferred download wins over the bound", true, {"kb-whisper-small-int8", "kb-whisper-large-int8"},
       "kb-whisper-large-int8", svMedium, "kb-whisper-large-int8"},
      {"a preferred model not downloaded does not count", true, {"kb-whisper-small-int8"}, "kb-whisper-large-int8",
       svMedium, "kb-whisper-small-int8"},
      {"the multilingual pass for Swedish", true, {"whisper-medium-int8", "whisper-large-int8"}, std::nullopt, svMedium,
       "whisper-medium-int8"},
      {"no multilingual pass when not allowed", false, {"whisper-medium-int8"}, std::nullopt, svMedium, std::nullopt},
      {"Turbo before Medium", false, {"whisper-medium-int8", "whisper-turbo-int8"}, std::nullopt, enLarge,
       "whisper-turbo-int8"},
      {"never Swedish-tuned for another language", false, {"kb-whisper-large-int8"}, std::nullopt, enLarge,
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto best = WhisperModelRegistry::bestDownloaded(c.allowMultilingual, c.downloaded, c.preferred, c.recommended);
    EXPECT_EQ(best ? std::optional<QString>(best->id) : std::nullopt, c.best) << c.name;
  }
}

// Runs one `resolve()` per row on a new device. An automatic preference follows the best download,
// while a manual one stays stored even when its model is gone and another is used for the session.
TEST(WhisperModelSetupService, ResolutionTable) {
  const struct {
    const char* name;
    int ramMb;
    std::optional<UserSettingsData> settings;
    QStringList downloaded;
    std::optional<LocalWhisperModelPreference> stored;
    const char* recommended;
    // Equals the recommendation when no download qualifies; `hasSession` is then false, which
    // tells this from a real choice.
    const char* session;
    bool hasSession;
    std::optional<LocalWhisperModelPreference> storedAfter;
  } cases[] = {
      {"Swedish on 6 GB, nothing downloaded", 6144, std::nullopt, {}, std::nullopt, "kb-whisper-medium-int8",
       "kb-whisper-medium-int8", false, std::nullopt},
      {"only Small downloaded: chosen and saved as automatic", 6144, std::nullopt, {"kb-whisper-small-int8"},
       std::nullopt, "kb-whisper-medium-int8", "kb-whisper-small-int8", true,
       LocalWhisperModelPreference{"kb-whisper-small-int8", true}},
      {"only Large downloaded: beyond the bound, nothing chosen", 6144, std::nullopt, {"kb-whisper-large-int8"},
       std::nullopt, "kb-whisper-medium-int8", "kb-whisper-medium-int8", false, std::nullopt},
      {"a manual choice of Large counts beyond the bound", 6144, std::nullopt, {"kb-whisper-large-int8"},
       LocalWhisperModelPreference{"kb-whisper-large-int8", false}, "kb-whisper-medium-int8", "kb-whisper-large-int8",
       true, LocalWhisperModelPreference{"kb-whisper-large-int8", false}},
      {"English with only Swedish-tuned models", 6144, settingsWithLanguage("en"),
       {"kb-whisper-small-int8", "kb-whisper-medium-int8"}, std::nullopt, "whisper-medium-int8", "whisper-medium-int8",
       false, std::nullopt},
      {"English with a manual Swedish-tuned choice", 6144, settingsWithLanguage("en"), {"kb-whisper-small-int8"},
       LocalWhisperModelPreference{"kb-whisper-small-int8", false}, "whisper-medium-int8", "kb-whisper-small-int8",
       true, LocalWhisperModelPreference{"kb-whisper-small-int8", false}},
      {"Swedish with only the multilingual Medium", 6144, settingsWithLanguage("sv-SE"), {"whisper-medium-int8"},
       std::nullopt, "kb-whisper-medium-int8", "whisper-medium-int8", true,
       LocalWhisperModelPreference{"whisper-medium-int8", true}},
      {"automatic detection uses the multilingual family", 6144, settingsWithLanguage(""), {"whisper-small-int8"},
       std::nullopt, "whisper-medium-int8", "whisper-small-int8", true,
       LocalWhisperModelPreference{"whisper-small-int8", true}},
      {"an automatic preference already naming the choice is not rewritten", 8192, std::nullopt,
       {"kb-whisper-large-int8"}, LocalWhisperModelPreference{"kb-whisper-large-int8", true}, "kb-whisper-large-int8",
       "kb-whisper-large-int8", true, LocalWhisperModelPreference{"kb-whisper-large-int8", true}},
      {"an automatic preference follows a better download", 8192, std::nullopt,
       {"kb-whisper-small-int8", "kb-whisper-large-int8"}, LocalWhisperModelPreference{"kb-whisper-small-int8", true},
       "kb-whisper-large-int8", "kb-whisper-large-int8", true,
       LocalWhisperModelPreference{"kb-whisper-large-int8", true}},
      {"a manual choice no longer downloaded stays stored", 6144, std::nullopt, {"kb-whisper-small-int8"},
       LocalWhisperModelPreference{"kb-whisper-medium-int8", false}, "kb-whisper-medium-int8",
       "kb-whisper-small-int8", true, LocalWhisperModelPreference{"kb-whisper-medium-int8", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    device.ramMb = c.ramMb;
    device.settings = c.settings;
    for (const QString& id : c.downloaded) device.downloaded.insert(id);
    if (c.stored) device.storePreference(c.stored->modelId, c.stored->automatic);
    // Taken after the stored preference is set up, so the difference counts only what `resolve()`
    // writes.
    const int writesBefore = device.prefs.writes();

    WhisperModelSetupService service = device.service();
    const WhisperModelSetup setup = runTask(service.resolve());
    EXPECT_EQ(setup.recommended.id, c.recommended);
    EXPECT_EQ(setup.sessionModel.id, c.session);
    EXPECT_EQ(setup.hasSessionModel(), c.hasSession);
    EXPECT_EQ(device.preference(), c.storedAfter);
    // Reading back an equal value would not show a needless write, so the rows that expect no
    // change compare the counter too. At 8192 MB with Large already stored as automatic, the
    // counter has to stand still.
    if (c.stored == c.storedAfter) {
      EXPECT_EQ(device.prefs.writes(), writesBefore) << "nothing written";
    }
  }
}

TEST(WhisperModelSetupService, DownloadedIdsComeInCatalogueOrder) {
  Device device;
  // The set has no order of its own, so the order checked below has to come from the service:
  // Swedish-tuned before multilingual, and Small before Large.
  device.downloaded = {"whisper-large-int8", "kb-whisper-small-int8", "whisper-small-int8"};
  WhisperModelSetupService service = device.service();
  EXPECT_EQ(runTask(service.resolve()).downloadedIds,
            (QStringList{"kb-whisper-small-int8", "whisper-small-int8", "whisper-large-int8"}));
}

// The document's Large lies beyond the default 6144 MB, for which Medium is the bound, yet it is
// used because it is downloaded. It is stored with `automatic` false, so it ranks as the user's
// own choice.
TEST(WhisperModelSetupService, AModelIdOfTheUserDocumentBecomesTheDevicesManualChoice) {
  Device device;
  device.settings = settingsWithLanguage("sv");
  device.settings->localModelId = QStringLiteral("kb-whisper-large-int8");
  device.downloaded = {"kb-whisper-small-int8", "kb-whisper-large-int8"};
  WhisperModelSetupService service = device.service();
  EXPECT_EQ(runTask(service.resolve()).sessionModel.id, "kb-whisper-large-int8");
  EXPECT_EQ(device.preference(), (LocalWhisperModelPreference{"kb-whisper-large-int8", false}));

  // Not downloaded, or not a catalogue id: it does not count.
  for (const char* id : {"kb-whisper-medium-int8", "whisper-tiny"}) {
    Device other;
    other.settings = settingsWithLanguage("sv");
    other.settings->localModelId = QString::fromLatin1(id);
    other.downloaded = {"kb-whisper-small-int8"};
    WhisperModelSetupService otherService = other.service();
    EXPECT_EQ(runTask(otherService.resolve()).sessionModel.id, "kb-whisper-small-int8") << id;
    EXPECT_EQ(other.preference(), (LocalWhisperModelPreference{"kb-whisper-small-int8", true})) << id;
  }
}

TEST(WhisperModelSetupService, LanguageSourcesAndUnloadableSettings) {
  Device device;
  // Above 7168 MB, so Large is recommended in both families and the ids below differ by language
  // alone. With nothing downloaded, no call here leaves a preference for the next.
  device.ramMb = 8192;
  device.settings = settingsWithLanguage("en");
  WhisperModelSetupService service = device.service();
  EXPECT_EQ(runTask(service.resolveForLanguage(QStringLiteral("sv-SE"))).recommended.id, "kb-whisper-large-int8")
      << "the given language wins over the settings'";
  EXPECT_EQ(runTask(service.resolveForLanguage(QStringLiteral("swe"))).recommended.id, "whisper-large-int8")
      << "a tag that is not two letters means automatic detection";

  // The exception has to end inside `resolve()`, which then goes on without settings; let out, it
  // would fail the test.
  device.settingsFail = true;
  EXPECT_EQ(runTask(service.resolve()).recommended.id, "kb-whisper-large-int8") << "Swedish when settings fail";
  device.settingsFail = false;
  device.settings = std::nullopt;
  EXPECT_EQ(runTask(service.resolve()).recommended.id, "kb-whisper-large-int8") << "Swedish without settings";
}

TEST(WhisperModelSetupService, ManualSelectionAndDeletion) {
  Device device;
  device.downloaded = {"kb-whisper-small-int8", "kb-whisper-medium-int8"};
  WhisperModelSetupService service = device.service();
  runTask(service.selectManually(model("kb-whisper-small-int8")));
  EXPECT_EQ(device.preference(), (LocalWhisperModelPreference{"kb-whisper-small-int8", false}));
  // Medium is downloaded and fits 6144 MB, so an automatic choice would take it; Small shows that
  // the manual one is honoured.
  EXPECT_EQ(runTask(service.resolve()).sessionModel.id, "kb-whisper-small-int8");

  // Deleting another model leaves the choice alone.
  runTask(service.handleDeletedModel(model("kb-whisper-medium-int8")));
  EXPECT_EQ(device.preference(), (LocalWhisperModelPreference{"kb-whisper-small-int8", false}));

  // Deleting the chosen model removes the preference; the next resolution chooses automatically.
  device.downloaded.remove("kb-whisper-small-int8");
  runTask(service.handleDeletedModel(model("kb-whisper-small-int8")));
  EXPECT_FALSE(device.preference());
  EXPECT_FALSE(device.prefs.contains(PrefsKeys::localWhisperModelAutomatic));
  EXPECT_EQ(runTask(service.resolve()).sessionModel.id, "kb-whisper-medium-int8");
  EXPECT_EQ(device.preference(), (LocalWhisperModelPreference{"kb-whisper-medium-int8", true}));
}

}  // namespace whisper_model_setup_test
