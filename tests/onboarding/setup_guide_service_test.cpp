// Whether the setup guide opens by itself, on an in-memory store that can be told to fail.
#include <gtest/gtest.h>

#include "base/errors/app_exception.h"
#include "base/prefs/prefs_keys.h"
#include "onboarding/setup_guide_service.h"
#include "support/async_test.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace setup_guide_service_test {

namespace {

// Counts reads; a failing store throws on every read and refuses every write.
class FlakyPreferences : public MemoryPreferences {
 public:
  std::optional<QVariant> value(const QString& key) const override {
    ++reads;
    if (failReads) throw AppException(QStringLiteral("store unreadable"));
    return MemoryPreferences::value(key);
  }
  mutable int reads = 0;
  bool failReads = false;
};

const QString kKey = QString(PrefsKeys::setupGuideDone);

}  // namespace

TEST(SetupGuideService, OpensOnlyOnAFreshDeviceAndOncePerRun) {
  FlakyPreferences prefs;
  SetupGuideService firstRun{SetupGuidePreferencesRepo(prefs)};
  EXPECT_TRUE(runTask(firstRun.shouldAutoShow()));

  firstRun.markShownThisSession();
  const int readsBefore = prefs.reads;
  EXPECT_FALSE(runTask(firstRun.shouldAutoShow()));
  EXPECT_EQ(prefs.reads, readsBefore) << "a guide shown in this run needs no read";
  EXPECT_EQ(prefs.writes(), 0);

  firstRun.markCompleted();
  ASSERT_TRUE(spinUntil([&] { return prefs.getBool(kKey) == true; }));

  SetupGuideService nextRun{SetupGuidePreferencesRepo(prefs)};
  EXPECT_FALSE(runTask(nextRun.shouldAutoShow()));
}

TEST(SetupGuideService, AnUnreadableStoreAnswersFalseWithOneLine) {
  FlakyPreferences prefs;
  prefs.failReads = true;
  LogCapture log;
  SetupGuideService service{SetupGuidePreferencesRepo(prefs)};
  EXPECT_FALSE(runTask(service.shouldAutoShow()));
  EXPECT_EQ(log.startingWith(QStringLiteral("⚠️ [setupGuide] completed read failed: store unreadable")).size(), 1);
}

TEST(SetupGuideService, AFailedWriteIsOnlyLoggedAndTheNextRunOffersTheGuideAgain) {
  FlakyPreferences prefs;
  prefs.setFailing(true);
  LogCapture log;
  SetupGuideService service{SetupGuidePreferencesRepo(prefs)};
  service.markCompleted();
  EXPECT_TRUE(service.shownThisSession());
  ASSERT_TRUE(spinUntil([&] {
    return log.startingWith(QStringLiteral("⚠️ [setupGuide] completed write failed: ")).size() == 1;
  }));
  EXPECT_FALSE(runTask(service.shouldAutoShow()));

  prefs.setFailing(false);
  SetupGuideService nextRun{SetupGuidePreferencesRepo(prefs)};
  EXPECT_TRUE(runTask(nextRun.shouldAutoShow()));
}

}  // namespace setup_guide_service_test
