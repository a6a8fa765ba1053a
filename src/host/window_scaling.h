// Where the top-level window lands on a monitor of a given DPI. Shared by the Windows host and its
// tests, so it carries no platform code.
#pragma once

// The DPI at which one logical pixel is one physical pixel.
inline constexpr int kBaseDpi = 96;

struct WindowBounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowBounds&) const = default;
};

// Physical bounds of a window whose origin and size are given in logical pixels: each value is
// multiplied by dpi / 96 and truncated toward zero.
WindowBounds ScaleWindowBounds(int x, int y, int width, int height, int dpi);

// `window` moved and shrunk as little as needed to lie within `available` (a screen's room for
// windows): a window larger than the room takes the room's size, one that sticks out moves in.
WindowBounds FitWindowBounds(WindowBounds window, WindowBounds available);

// A screen's room for windows in logical pixels, as the platform gives it at `scale` (its device
// pixels divided by the scale and rounded), made no larger than any window whose device pixels lie
// within the screen: a room of 911 at 1.5 may stand for 1366 device pixels, and a window 911 wide
// would take 1367.
WindowBounds RoomWithinDevicePixels(WindowBounds available, double scale);
