// Platform-independent parts of the host's window and text handling.
#include <gtest/gtest.h>

#include <cmath>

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

// The window at the host's first place and size lies within the room of every screen at every
// scale, as large as it was where that fits; the room's origin need not be 0 (a panel on the left).
TEST(HostWindowScaling, TheWindowFitsTheScreensRoom) {
  for (const WindowBounds screen : {WindowBounds{0, 0, 1280, 720}, WindowBounds{0, 0, 1280, 800}, WindowBounds{0, 0, 1366, 768},
                                    WindowBounds{0, 0, 1920, 1080}}) {
    for (const double scale : {1.0, 1.25, 1.5}) {
      for (const WindowBounds room : {WindowBounds{0, 0, int(screen.width / scale), int(screen.height / scale) - 30},
                                      WindowBounds{48, 24, int(screen.width / scale) - 48, int(screen.height / scale) - 24}}) {
        for (const WindowBounds window : {WindowBounds{10, 10, 1280, 720}, WindowBounds{-50, 900, 800, 600}}) {
          SCOPED_TRACE(testing::Message() << room.x << "," << room.y << " " << room.width << "x" << room.height << " window "
                                          << window.x << "," << window.y << " " << window.width << "x" << window.height);
          const WindowBounds fitted = FitWindowBounds(window, room);
          EXPECT_GE(fitted.x, room.x);
          EXPECT_GE(fitted.y, room.y);
          EXPECT_LE(fitted.x + fitted.width, room.x + room.width);
          EXPECT_LE(fitted.y + fitted.height, room.y + room.height);
          EXPECT_EQ(fitted.width, std::min(window.width, room.width));
          EXPECT_EQ(fitted.height, std::min(window.height, room.height));
        }
      }
    }
  }
  // A window that fits stays where it is.
  EXPECT_EQ(FitWindowBounds({10, 10, 1280, 720}, {0, 0, 1920, 1050}), (WindowBounds{10, 10, 1280, 720}));
}

// The room the platform gives in logical pixels (device pixels over the scale, rounded) never lets a
// window of its size take more device pixels than the screen has, at any scale and screen size, and
// loses at most one logical pixel to the rounding.
TEST(HostWindowScaling, TheRoomNeverExceedsTheScreensDevicePixels) {
  for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 2.25}) {
    for (int device = 480; device <= 2600; ++device) {
      const int logical = int(std::lround(device / scale));
      const WindowBounds room = RoomWithinDevicePixels({0, 0, logical, logical}, scale);
      SCOPED_TRACE(testing::Message() << device << " device pixels at " << scale << ": room " << room.width);
      ASSERT_LE(std::lround(room.width * scale), device);
      ASSERT_GE(room.width, int(std::floor(device / scale)) - 1);
      ASSERT_EQ(room.height, room.width);
    }
  }
  // 1366 × 768 at 150 %: the platform says 911 × 512; a window 911 wide would be 1367 device pixels.
  EXPECT_EQ(RoomWithinDevicePixels({0, 0, 911, 512}, 1.5), (WindowBounds{0, 0, 910, 512}));
  EXPECT_EQ(RoomWithinDevicePixels({0, 0, 1280, 720}, 1.0), (WindowBounds{0, 0, 1280, 720}));
}
