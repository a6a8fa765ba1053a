// The monospaced text style of the design system (clock times, elapsed times, counters, small
// status labels).
#pragma once

#include <QColor>
#include <optional>

#include "ui/theme/text_style.h"

struct KVText {
  // JetBrains Mono at `fontSize` with exactly the given properties; whatever is not given (the
  // colour included) comes from the surroundings.
  static TextStyle mono(double fontSize, std::optional<QColor> color = std::nullopt,
                        std::optional<int> fontWeight = std::nullopt,
                        std::optional<double> letterSpacing = std::nullopt);
};
