/*
 * Checks the settings of the device rather than of a user, kept by three repositories over an
 * in-memory preference store: consent, sidebar state, Whisper model and transcription language.
 * Each test makes its own store and hands it to the repositories, so values pass between them only
 * through that store. A value is written through a repository or put straight into the store, then
 * read back from either side, which pins both the stored keys and the reading rules. The
 * repository calls return tasks, and runTask drives each one to its result.
 */
#include <gtest/gtest.h>

#include "base/prefs/prefs_keys.h"
#include "accounts/plan_preferences_repo.h"
#include "accounts/shell_preferences_repo.h"
#include "accounts/whisper_preferences_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace device_preferences_test {

TEST(DevicePreferences, ConsentAndSidebarStartFalseAndAreSharedByEveryUserOfTheDevice) {
  MemoryPreferences prefs;
  PlanPreferencesRepo plan(prefs);
  ShellPreferencesRepo shell(prefs);
  EXPECT_FALSE(runTask(plan.hasShownLocalTranscriptionConsent()));
  EXPECT_FALSE(runTask(shell.readDesktopSidebarCollapsed()));

  runTask(plan.markLocalTranscriptionConsentShown());
  runTask(shell.saveDesktopSidebarCollapsed(true));
  // A repository made later (another user's session) reads the same device values.
  EXPECT_TRUE(runTask(PlanPreferencesRepo(prefs).hasShownLocalTranscriptionConsent()));
  EXPECT_TRUE(runTask(ShellPreferencesRepo(prefs).readDesktopSidebarCollapsed()));
  // Spells the key out instead of using the constant, so a change to the constant's text fails
  // here; values stored under the old key would no longer be found.
  EXPECT_EQ(prefs.all().value("shownLocalTranscriptionConsent"), QVariant(true));

  runTask(shell.saveDesktopSidebarCollapsed(false));
  EXPECT_FALSE(runTask(shell.readDesktopSidebarCollapsed()));
  // Puts a text where a bool belongs. QVariant itself would convert "yes" to true, so the
  // repository has to look at the stored type as well.
  prefs.setValue(PrefsKeys::shownLocalTranscriptionConsent, QStringLiteral("yes"));
  EXPECT_FALSE(runTask(plan.hasShownLocalTranscriptionConsent())) << "only a stored true counts";
}

TEST(WhisperPreferences, ModelPreferenceNeedsANonBlankId) {
  MemoryPreferences prefs;
  WhisperPreferencesRepo repo(prefs);
  EXPECT_EQ(runTask(repo.readModelPreference()), std::nullopt);

  runTask(repo.saveModelPreference(true, "whisper-base"));
  EXPECT_EQ(runTask(repo.readModelPreference()), (LocalWhisperModelPreference{"whisper-base", true}));

  // One read shows two rules: the id "  small  " comes back as "small", and an absent automatic
  // flag counts as false.
  prefs.setString(PrefsKeys::localWhisperModelId, "  small  ");
  prefs.remove(PrefsKeys::localWhisperModelAutomatic);
  EXPECT_EQ(runTask(repo.readModelPreference()), (LocalWhisperModelPreference{"small", false}));

  prefs.setString(PrefsKeys::localWhisperModelId, "   ");
  EXPECT_EQ(runTask(repo.readModelPreference()), std::nullopt);

  // Both keys are stored first, so their absence afterwards proves that clearing removed them.
  runTask(repo.saveModelPreference(false, "tiny"));
  runTask(repo.clearModelPreference());
  EXPECT_FALSE(prefs.contains(PrefsKeys::localWhisperModelId));
  EXPECT_FALSE(prefs.contains(PrefsKeys::localWhisperModelAutomatic));
}

TEST(WhisperPreferences, LanguagePreferenceExistsOnlyOnceConfigured) {
  MemoryPreferences prefs;
  WhisperPreferencesRepo repo(prefs);
  // A stored language alone does not count: the read also needs the separate configured flag,
  // which is still absent here.
  prefs.setString(PrefsKeys::localTranscriptionLanguage, "sv");
  EXPECT_EQ(runTask(repo.readTranscriptionLanguagePreference()), std::nullopt) << "not configured yet";

  // An empty `read` still means a configured preference, one without a language; that differs from
  // the missing preference checked above.
  struct Case {
    std::optional<QString> saved;
    std::optional<QString> read;
  };
  const Case cases[] = {{QStringLiteral(" en "), QStringLiteral("en")},
                        {QStringLiteral("   "), std::nullopt},
                        {std::nullopt, std::nullopt},
                        {QStringLiteral("uk"), QStringLiteral("uk")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved.value_or("<none>").toStdString());
    runTask(repo.saveTranscriptionLanguagePreference(c.saved));
    EXPECT_EQ(prefs.getBool(PrefsKeys::localTranscriptionLanguageConfigured), true);
    // The cases share one store, so the blank text, which follows " en ", also proves that the old
    // "en" is removed.
    EXPECT_EQ(prefs.contains(PrefsKeys::localTranscriptionLanguage), c.read.has_value());
    EXPECT_EQ(runTask(repo.readTranscriptionLanguagePreference()), LocalTranscriptionLanguagePreference{c.read});
  }
}

TEST(DevicePreferences, SavesFailWhenTheStoreRefusesTheWrite) {
  MemoryPreferences prefs;
  prefs.setFailing(true);
  WhisperPreferencesRepo whisper(prefs);
  PlanPreferencesRepo plan(prefs);
  ShellPreferencesRepo shell(prefs);
  const struct {
    const char* name;
    std::function<Task<void>()> save;
  } cases[] = {
      {"model", [&] { return whisper.saveModelPreference(true, "tiny"); }},
      {"model cleared", [&] { return whisper.clearModelPreference(); }},
      {"language", [&] { return whisper.saveTranscriptionLanguagePreference(QStringLiteral("sv")); }},
      {"language cleared", [&] { return whisper.saveTranscriptionLanguagePreference(std::nullopt); }},
      {"consent", [&] { return plan.markLocalTranscriptionConsentShown(); }},
      {"sidebar", [&] { return shell.saveDesktopSidebarCollapsed(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(runTask(c.save()), PreferencesWriteError);
  }
  // A refused save leaves nothing behind, not even one of the two keys that a model save writes.
  EXPECT_TRUE(prefs.all().isEmpty());
}

}  // namespace device_preferences_test
