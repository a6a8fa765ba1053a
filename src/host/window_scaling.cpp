#include "window_scaling.h"

#include <cmath>

WindowBounds ScaleWindowBounds(int x, int y, int width, int height, int dpi) {
  const double scale = dpi / static_cast<double>(kBaseDpi);
  return {static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
          static_cast<int>(height * scale)};
}

WindowBounds FitWindowBounds(WindowBounds window, WindowBounds available) {
  const int width = window.width < available.width ? window.width : available.width;
  const int height = window.height < available.height ? window.height : available.height;
  const auto within = [](int at, int size, int start, int room) {
    if (at + size > start + room) at = start + room - size;
    return at < start ? start : at;
  };
  return {within(window.x, width, available.x, available.width), within(window.y, height, available.y, available.height), width,
          height};
}

WindowBounds RoomWithinDevicePixels(WindowBounds available, double scale) {
  if (scale <= 0) return available;
  // The fewest device pixels that round to `logical` at this scale, and the largest logical size
  // whose device size (rounded as the platform rounds) stays within them.
  const auto within = [scale](int logical) {
    const int device = static_cast<int>(std::ceil((logical - 0.5) * scale - 1e-9));
    int size = logical;
    while (size > 0 && std::lround(size * scale) > device) --size;
    return size;
  };
  return {available.x, available.y, within(available.width), within(available.height)};
}
