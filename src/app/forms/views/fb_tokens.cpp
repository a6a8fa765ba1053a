/*
 * Keeps the builder's two colour sets and picks between them by the theme of a widget, picks one
 * of four built-in texts by the catalogue's language, and makes the monospaced font. The colour
 * sets are function statics, so the references handed out stay valid until the program ends. A
 * text lookup from a widget first finds the locale name and then leaves the choice to
 * inLanguage().
 */
#include "forms/views/fb_tokens.h"

#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_style.h"

const FbTokens& FbTokens::light() {
  // The values fill the fields by position, so they must keep the order in which FbTokens declares
  // them. The top byte is the opacity: 0x1F in accentTint is 31 of 255, about 12 percent.
  static const FbTokens tokens{QColor::fromRgba(0xFFFAF6F1), QColor::fromRgba(0xFF1F1916), QColor::fromRgba(0xFF7A6F66),
                               QColor::fromRgba(0xFFFDFBF7), QColor::fromRgba(0xFFF3EBE0), QColor::fromRgba(0xFFE8DFD3),
                               QColor::fromRgba(0xFFC8533A), QColor::fromRgba(0x1FC8533A), QColor::fromRgba(0xFF7A8C6A),
                               QColor::fromRgba(0xFFD68B3E), QColor::fromRgba(0x1AD68B3E)};
  return tokens;
}

const FbTokens& FbTokens::dark() {
  static const FbTokens tokens{QColor::fromRgba(0xFF1A1612), QColor::fromRgba(0xFFF3EBE0), QColor::fromRgba(0xFF8A7D72),
                               QColor::fromRgba(0xFF231E19), QColor::fromRgba(0xFF2C251F), QColor::fromRgba(0xFF3A312A),
                               QColor::fromRgba(0xFFE87A5E), QColor::fromRgba(0x2EE87A5E), QColor::fromRgba(0xFF9EB088),
                               QColor::fromRgba(0xFFE8A55E), QColor::fromRgba(0x1AE8A55E)};
  return tokens;
}

const FbTokens& FbTokens::of(const QWidget* context) {
  return AppTheme::of(context).isDark() ? dark() : light();
}

// The code must match exactly: "sv" gives Swedish, while "sv_SE" or an empty code falls through to
// Arabic.
QString FbText::inLanguage(const QString& code) const {
  if (code == u"uk") return QString::fromUtf8(uk);
  if (code == u"sv") return QString::fromUtf8(sv);
  if (code == u"en") return QString::fromUtf8(en);
  return QString::fromUtf8(ar);
}

QString FbText::in(const QWidget* context) const {
  const AppLocalizations* catalogue = AppLocalizations::of(context);
  return inLanguage(catalogue ? catalogue->localeName() : QString());
}

QFont fbMono(double pixelSize, int weight, double letterSpacing) {
  TextStyle style;
  style.fontFamily = app_fonts::kJetBrainsMono;
  style.fontSize = pixelSize;
  style.fontWeight = weight;
  style.letterSpacing = letterSpacing;
  return style.font();
}
