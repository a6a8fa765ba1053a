#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include "base/prefs/sqlite_preferences.h"
#include "base/prefs/prefs_keys.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace prefs_keys_test {

namespace {
struct KeyCase {
  QString key;
  const char* expected;
};

// Every key of the store, with variable parts that a real device produces (a file name with a
// slash, a signed-out segment, a user id that looks like a prefix of another).
std::vector<KeyCase> allKeys() {
  return {
      {PrefsKeys::appLocale, "appLocale"},
      {PrefsKeys::themeMode, "themeMode"},
      {PrefsKeys::desktopSidebarCollapsed, "desktopSidebarCollapsed"},
      {PrefsKeys::shownLocalTranscriptionConsent, "shownLocalTranscriptionConsent"},
      {PrefsKeys::localWhisperModelId, "localWhisperModelId"},
      {PrefsKeys::localWhisperModelAutomatic, "localWhisperModelAutomatic"},
      {PrefsKeys::localTranscriptionLanguage, "localTranscriptionLanguage"},
      {PrefsKeys::localTranscriptionLanguageConfigured, "localTranscriptionLanguageConfigured"},
      {PrefsKeys::speakerThresholdOverride, "speakerThresholdOverride"},
      {PrefsKeys::recTemplateId("2024/05/visit 1.wav"), "recTemplateId:2024/05/visit 1.wav"},
      {PrefsKeys::recTemplateText("2024/05/visit 1.wav"), "recTemplateText:2024/05/visit 1.wav"},
      {PrefsKeys::odoFindings("noauth", "nopatient"), "odoFindings:noauth:nopatient"},
      {PrefsKeys::odoDismissed("uid1", "job-7"), "odoDismissed:uid1:job-7"},
      {PrefsKeys::tolbekLocalTemplateId, "tolbekLocalTemplateId"},
      {PrefsKeys::tolbekLocalTemplateOverrideText, "tolbekLocalTemplateOverrideText"},
      {PrefsKeys::healthForms("local"), "healthForms:local"},
      {PrefsKeys::healthFormsSelectedId("local"), "healthForms:selectedId:local"},
      {PrefsKeys::healthFormDraft("uid1"), "healthFormDraft:uid1"},
      {PrefsKeys::healthFormPreviewPaneOpen, "healthFormPreviewPaneOpen"},
      {PrefsKeys::visitAudit("uid1"), "visitAudit:uid1"},
      {PrefsKeys::analyticsReportBlockOrder, "analyticsReportBlockOrder"},
      {PrefsKeys::analyticsReportHiddenBlocks, "analyticsReportHiddenBlocks"},
      {PrefsKeys::tourOptOut, "tour_optout"},
      {PrefsKeys::setupGuideDone, "setup_guide_done"},
      {PrefsKeys::knownOwners, "knownOwners"},
      {PrefsKeys::healthFormsDeletedIds("uid1"), "healthForms:deletedIds:uid1"},
  };
}
}  // namespace

TEST(PrefsKeys, EveryKeyIsSpelledAsStoredAndStaysApartInTheStore) {
  const auto keys = allKeys();
  ASSERT_EQ(keys.size(), 26u);
  QTemporaryDir dir;
  const QString path = dir.path() + "/preferences.db";
  {
    SqlitePreferences prefs(path);
    for (const auto& k : keys) {
      EXPECT_EQ(k.key, QString::fromUtf8(k.expected));
      prefs.setString(k.key, QString("value of " + k.key));
    }
  }
  SqlitePreferences prefs(path);
  QSet<QString> seen;
  for (const auto& k : keys) {
    EXPECT_EQ(prefs.getString(k.key), QString("value of " + k.key)) << k.expected;
    EXPECT_FALSE(seen.contains(k.key)) << k.expected;
    seen.insert(k.key);
  }
  // The slash in a recording name stays inside the key: no group, no neighbour of "2024".
  EXPECT_FALSE(prefs.contains(PrefsKeys::recTemplateId("2024")));
}

TEST(PrefsKeys, BuildersKeepTheirArgumentsAsGiven) {
  struct Case {
    QString key;
    const char* expected;
  };
  const Case cases[] = {
      // Nothing is substituted for an empty argument: the owners pick "local", "noauth", "nopatient".
      {PrefsKeys::healthForms(""), "healthForms:"},
      {PrefsKeys::odoFindings("", ""), "odoFindings::"},
      // A user id is taken as it is; two users never share a key.
      {PrefsKeys::visitAudit(" uid "), "visitAudit: uid "},
      {PrefsKeys::odoFindings("u1", "p:2"), "odoFindings:u1:p:2"},
      {PrefsKeys::odoDismissed("u1", "rec/a.wav"), "odoDismissed:u1:rec/a.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, QString::fromUtf8(c.expected));
  EXPECT_NE(PrefsKeys::healthForms("selectedId:x"), PrefsKeys::healthFormsSelectedId("y"));
  EXPECT_NE(PrefsKeys::odoFindings("uid1", "p"), PrefsKeys::odoFindings("uid2", "p"));
}

}  // namespace prefs_keys_test
