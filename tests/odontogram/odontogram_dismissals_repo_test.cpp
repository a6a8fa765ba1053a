#include <gtest/gtest.h>

#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "odontogram/odontogram_dismissals_repo.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace odontogram_dismissals_repo_test {

TEST(OdontogramDismissalsRepo, DismissedKeysAreKeptPerUserAndRecording) {
  MemoryPreferences prefs;
  std::optional<QString> uid = QStringLiteral("u1");
  OdontogramDismissalsRepo repo([&] { return uid; }, &prefs);
  const QSet<QString> keys = {"16|caries|MO", "36|missing|"};

  EXPECT_EQ(OdontogramDismissalsRepo::dismissedMarksKey("rec/1.m4a", QStringLiteral("u1")), "odoDismissed:u1:rec/1.m4a");
  EXPECT_EQ(OdontogramDismissalsRepo::dismissedMarksKey("r1", std::nullopt), "odoDismissed:noauth:r1");
  EXPECT_TRUE(repo.readDismissedMarkKeysForCurrentUser("never-stored").isEmpty());

  repo.saveDismissedMarkKeysForCurrentUser(keys, "rec/1.m4a");
  EXPECT_EQ(repo.readDismissedMarkKeysForCurrentUser("rec/1.m4a"), keys);
  EXPECT_TRUE(repo.readDismissedMarkKeys("rec/1.m4a", QStringLiteral("u2")).isEmpty()) << "another user";
  EXPECT_TRUE(repo.readDismissedMarkKeysForCurrentUser("rec/2.m4a").isEmpty()) << "another recording";

  // A later save replaces the list.
  repo.saveDismissedMarkKeys({"11|watch|"}, "rec/1.m4a", QStringLiteral("u1"));
  EXPECT_EQ(repo.readDismissedMarkKeysForCurrentUser("rec/1.m4a"), QSet<QString>{"11|watch|"});

  // Signed out: kept under "noauth", seen only while nobody is signed in.
  uid.reset();
  EXPECT_TRUE(repo.readDismissedMarkKeysForCurrentUser("rec/1.m4a").isEmpty());
  repo.saveDismissedMarkKeysForCurrentUser(keys, "rec/1.m4a");
  EXPECT_EQ(prefs.getStringList("odoDismissed:noauth:rec/1.m4a").value_or(QStringList()).size(), 2);
  EXPECT_EQ(repo.readDismissedMarkKeysForCurrentUser("rec/1.m4a"), keys);
  uid = QStringLiteral("u1");
  EXPECT_EQ(repo.readDismissedMarkKeysForCurrentUser("rec/1.m4a"), QSet<QString>{"11|watch|"});
}

// Lists under a key no account reads (an owner no account of this device is, a damaged prefix) are
// named at their recording, never a list an account reads: a user who stored only dismissals is
// one of the device's owners too.
TEST(OdontogramDismissalsRepo, ListsUnderAKeyNoAccountReadsAreNamedAtTheirRecording) {
  MemoryPreferences prefs;
  OdontogramDismissalsRepo repo([] { return std::optional<QString>("u1"); }, &prefs);
  ASSERT_TRUE(known_owners::note(prefs, QStringLiteral("u2")));  // another repository's owner
  repo.saveDismissedMarkKeysForCurrentUser({"16|caries|MO"}, "r1");
  repo.saveDismissedMarkKeys({"16|caries|MO"}, "r1", std::nullopt);
  const struct {
    const char* key;
    bool named;  // at r1
  } cases[] = {
      {"odoDismissed:uX:r1", true},          // an owner no account is
      {"odoDismisXed:u1:r1", true},          // a damaged prefix
      {"odoDismissedu1:r1", true},           // its separator lost
      {"odoDismissed:u2:r1", false},         // another account's
      {"odoDismissed:uX:r2", false},         // another recording's
      {"odoFindings:uX:r1", false},          // the chart's cache, which the cloud gives back
  };
  QStringList expected;
  for (const auto& c : cases) {
    prefs.setStringList(QString::fromLatin1(c.key), {"11|watch|"});
    if (c.named) expected << QString::fromLatin1(c.key);
  }
  QStringList named = repo.keptForNoAccount("r1");
  named.sort();
  expected.sort();
  EXPECT_EQ(named, expected);
  EXPECT_TRUE(repo.keptForNoAccount("r3").isEmpty());
  EXPECT_EQ(repo.readDismissedMarkKeysForCurrentUser("r1"), QSet<QString>{"16|caries|MO"});
}

TEST(OdontogramDismissalsRepo, AStoreThatRefusesTheListReachesTheCaller) {
  MemoryPreferences prefs;
  OdontogramDismissalsRepo repo([] { return std::optional<QString>("u1"); }, &prefs);
  prefs.setFailing(true);
  EXPECT_THROW(repo.saveDismissedMarkKeysForCurrentUser({"16|caries|MO"}, "r1"), PreferencesWriteError);
}

}  // namespace odontogram_dismissals_repo_test
