/*
 * Builds the style by position, so the arguments must keep the field order of `TextStyle`.
 */
#include "ui/theme/kv_text.h"

#include "ui/theme/app_fonts.h"

TextStyle KVText::mono(double fontSize, std::optional<QColor> color, std::optional<int> fontWeight,
                       std::optional<double> letterSpacing) {
  return TextStyle{app_fonts::kJetBrainsMono, fontSize, fontWeight, letterSpacing, color};
}
