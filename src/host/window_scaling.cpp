#include "window_scaling.h"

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
