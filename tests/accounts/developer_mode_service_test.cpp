/*
 * Checks the hidden switch that turns developer mode on after ten logo taps within two seconds. A
 * fake clock replaces the application's time, so taps happen at exact milliseconds without
 * waiting. The tests watch the answer of each tap, the current value and the number of
 * notifications, and then check that an enabled service ignores further input.
 */
#include <gtest/gtest.h>

#include "base/time/app_clock.h"
#include "accounts/developer_mode_service.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace developer_mode_service_test {

namespace {

// Replaces the process-wide clock for as long as it lives. The installed function points at this
// object, so the object must stay in place, and the destructor must put an empty function back.
struct FakeClock {
  FakeClock() {
    AppClock::setNowForTesting([this] { return base.addMSecs(offsetMs); });
  }
  ~FakeClock() { AppClock::setNowForTesting({}); }
  QDateTime base = QDateTime::fromString("2024-05-01T10:00:00Z", Qt::ISODate);
  qint64 offsetMs = 0;
};

}  // namespace

TEST(DeveloperModeService, TenTapsWithinTwoSecondsSwitchItOnForGood) {
  struct Case {
    const char* name;
    std::vector<qint64> tapsMs;  // times of the taps after the first
    int switchingTap;            // 1-based index of the tap that answers true; 0: none
  };
  // The limit is inclusive: a span of 2000 ms counts and 2001 does not. In the last case the tap
  // at 0 is too old, so the ten from 3000 to 3900 count and the eleventh tap switches. At 0.5 s
  // apart only five taps fit in 2 s.
  const Case cases[] = {
      {"nine quick taps", {0, 100, 200, 300, 400, 500, 600, 700, 800}, 0},
      {"ten quick taps", {0, 100, 200, 300, 400, 500, 600, 700, 800, 900}, 10},
      {"tenth tap exactly 2 s after the first", {0, 200, 400, 600, 800, 1000, 1200, 1400, 1600, 2000}, 10},
      {"tenth tap 2.001 s after the first", {0, 200, 400, 600, 800, 1000, 1200, 1400, 1600, 2001}, 0},
      {"every 0.5 s", {0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000, 5500}, 0},
      {"slow start, then ten quick", {0, 3000, 3100, 3200, 3300, 3400, 3500, 3600, 3700, 3800, 3900}, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    DeveloperModeService service;
    int notified = 0;
    auto sub = service.enabled().listen([&](bool) { ++notified; });
    int switchedAt = 0;
    for (size_t i = 0; i < c.tapsMs.size(); ++i) {
      // Times are offsets from the base, not steps from the previous tap.
      clock.offsetMs = c.tapsMs[i];
      if (service.registerLogoTap()) {
        EXPECT_EQ(switchedAt, 0) << "only one tap answers true";
        switchedAt = static_cast<int>(i) + 1;
      }
    }
    EXPECT_EQ(switchedAt, c.switchingTap);
    EXPECT_EQ(service.enabled().value(), c.switchingTap != 0);
    // Subscribing alone must not notify, or the cases that never switch would count 1.
    EXPECT_EQ(notified, c.switchingTap != 0 ? 1 : 0);
  }
}

TEST(DeveloperModeService, StaysOnAndFurtherTapsAndActivationsChangeNothing) {
  FakeClock clock;
  DeveloperModeService service;
  // The clock stands still here, so ten taps at the same instant are enough.
  for (int i = 0; i < 10; ++i) service.registerLogoTap();
  ASSERT_TRUE(service.enabled().value());
  clock.offsetMs = 100;
  EXPECT_FALSE(service.registerLogoTap()) << "the eleventh tap";
  EXPECT_FALSE(service.activate());
  EXPECT_TRUE(service.enabled().value());

  // A fresh service shows that activate() works without taps and that a later tap then answers
  // false.
  DeveloperModeService other;
  EXPECT_TRUE(other.activate());
  EXPECT_FALSE(other.registerLogoTap());
}

}  // namespace developer_mode_service_test
