/*
 * Holds the two colour sets as function-local statics, built at first use and shared by reference
 * from then on; `of` picks one through the colour scheme of the theme found for a widget.
 */
#include "ui/theme/kv_tokens.h"

#include "ui/theme/app_theme.h"

const KvTokens& KvTokens::light() {
  // The values fill the fields by position: two swapped colours would still compile. Each is
  // 0xAARRGGBB, so accentTint is the accent at alpha 0x1F, 31/255 or about 12%.
  static const KvTokens tokens{
      QColor::fromRgba(0xFFFAF6F1),  // pageBackground
      QColor::fromRgba(0xFF1F1916),  // text
      QColor::fromRgba(0xFF7A6F66),  // mutedText
      QColor::fromRgba(0xFFFDFBF7),  // surface
      QColor::fromRgba(0xFFF3EBE0),  // raisedSurface
      QColor::fromRgba(0xFFE8DFD3),  // line
      QColor::fromRgba(0xFFC8533A),  // accent
      QColor::fromRgba(0x1FC8533A),  // accentTint
      QColor::fromRgba(0xFF7A8C6A),  // sage
      QColor::fromRgba(0xFFD68B3E),  // amber
      QColor::fromRgba(0xFF2A4360),  // blue
      false,
  };
  return tokens;
}

const KvTokens& KvTokens::dark() {
  // Here the tint is stronger: alpha 0x2E is 46/255, about 18%.
  static const KvTokens tokens{
      QColor::fromRgba(0xFF1A1612),  // pageBackground
      QColor::fromRgba(0xFFF3EBE0),  // text
      QColor::fromRgba(0xFF8A7D72),  // mutedText
      QColor::fromRgba(0xFF231E19),  // surface
      QColor::fromRgba(0xFF2C251F),  // raisedSurface
      QColor::fromRgba(0xFF3A312A),  // line
      QColor::fromRgba(0xFFE87A5E),  // accent
      QColor::fromRgba(0x2EE87A5E),  // accentTint
      QColor::fromRgba(0xFF9EB088),  // sage
      QColor::fromRgba(0xFFE8A55E),  // amber
      QColor::fromRgba(0xFFA8C4E0),  // blue
      true,
  };
  return tokens;
}

const KvTokens& KvTokens::of(const QWidget* context) {
  return AppTheme::of(context).colorScheme.isDark() ? dark() : light();
}
