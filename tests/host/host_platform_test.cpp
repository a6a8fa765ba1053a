// Platform-independent parts of the host's window and text handling.
#include <gtest/gtest.h>

#include "host_project.h"
#include "utf16_cases.h"
#include "window_scaling.h"

void PrintTo(const WindowBounds& b, std::ostream* out) {
  *out << "(" << b.x << ", " << b.y << ") " << b.width << " x " << b.height;
}

TEST(HostText, Utf16ToUtf8FollowsTheCaseTable) {
  for (const Utf16Case& c : Utf16Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  }
}

TEST(HostWindowScaling, OriginAndSizeFollowTheMonitorDpi) {
  struct Case {
    int dpi;
    WindowBounds expected;
  };
  const Case cases[] = {
      {96, {10, 10, 1280, 720}},
      {120, {12, 12, 1600, 900}},  // 12.5 is truncated
      {144, {15, 15, 1920, 1080}},
      {168, {17, 17, 2240, 1260}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(ScaleWindowBounds(10, 10, 1280, 720, c.dpi), c.expected);
  }
}
