#include "window_scaling.h"

WindowBounds ScaleWindowBounds(int x, int y, int width, int height, int dpi) {
  const double scale = dpi / static_cast<double>(kBaseDpi);
  return {static_cast<int>(x * scale), static_cast<int>(y * scale), static_cast<int>(width * scale),
          static_cast<int>(height * scale)};
}
