/*
 * Builds a light and a dark theme from two small colour palettes and finds the one that applies to
 * a widget. A palette is expanded into a full colour scheme, from which the text styles and the
 * component themes are derived in turn, so a change of one palette entry reaches every role copied
 * from it. Each theme is built once, on first use, and handed out by reference. palette() maps the
 * same colours onto Qt's roles for widgets drawn by the toolkit.
 */
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "ui/theme/app_fonts.h"
#include "ui/theme/system_color_scheme.h"

namespace {


// The palettes below fill these fields by position. All share one type, so reordering them without
// reordering the values compiles and silently swaps colours.
struct Palette {
  QRgb pageBackground, surface, onSurface, onSurfaceVariant, surfaceContainerHighest, outlineVariant,
      primary, secondary, error;
};

// Values are 0xAARRGGBB; the leading FF makes each colour opaque.
constexpr Palette kLightPalette{0xFFFAF6F1, 0xFFFDFBF7, 0xFF1F1916, 0xFF7A6F66, 0xFFF3EBE0,
                                0xFFE8DFD3, 0xFFC8533A, 0xFF7A8C6A, 0xFFC8533A};
constexpr Palette kDarkPalette{0xFF1A1612, 0xFF231E19, 0xFFF3EBE0, 0xFF8A7D72, 0xFF2C251F,
                               0xFF3A312A, 0xFFE87A5E, 0xFF7A8C6A, 0xFFC8533A};

// fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would ignore.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Replaces the colour's alpha rather than scaling it: an opacity of 0.32 gives qRound(81.6) = 82
// whatever the alpha was before.
QColor withAlpha(QColor c, double opacity) {
  c.setAlpha(qRound(opacity * 255));
  return c;
}

AppColorScheme buildScheme(Brightness brightness, const Palette& p) {
  AppColorScheme cs;
  cs.brightness = brightness;
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  cs.primary = argb(p.primary);
  cs.onPrimary = white;
  cs.secondary = argb(p.secondary);
  cs.onSecondary = white;
  cs.error = argb(p.error);
  cs.onError = white;
  cs.surface = argb(p.surface);
  cs.onSurface = argb(p.onSurface);
  cs.onSurfaceVariant = argb(p.onSurfaceVariant);
  cs.surfaceContainerHighest = argb(p.surfaceContainerHighest);
  cs.outlineVariant = argb(p.outlineVariant);
  // Roles the palette does not name take their standard defaults.
  cs.primaryContainer = cs.primary;
  cs.onPrimaryContainer = cs.onPrimary;
  cs.secondaryContainer = cs.secondary;
  cs.onSecondaryContainer = cs.onSecondary;
  // Order matters from here on: the tertiary roles copy the secondary ones, and the tertiary
  // containers then copy the tertiary roles. An assignment moved above its source would copy a
  // colour not yet set.
  cs.tertiary = cs.secondary;
  cs.onTertiary = cs.onSecondary;
  cs.tertiaryContainer = cs.tertiary;
  cs.onTertiaryContainer = cs.onTertiary;
  cs.errorContainer = cs.error;
  cs.onErrorContainer = cs.onError;
  cs.surfaceContainerLowest = cs.surface;
  cs.surfaceContainerLow = cs.surface;
  cs.surfaceContainer = cs.surface;
  cs.surfaceContainerHigh = cs.surface;
  cs.outline = cs.onSurface;
  cs.shadow = black;
  cs.scrim = black;
  cs.inverseSurface = cs.onSurface;
  cs.onInverseSurface = cs.surface;
  cs.inversePrimary = cs.onPrimary;
  cs.surfaceTint = cs.primary;
  return cs;
}

// The one place that picks the family for the text scale; the sizes and weights come from the
// table below.
TextStyle scaleStyle(double size, int weight, double letterSpacing, const QColor& color) {
  return TextStyle{app_fonts::kInter, size, weight, letterSpacing, color};
}

AppTextTheme buildTextTheme(const QColor& color) {
  AppTextTheme t;
  t.displayLarge = scaleStyle(57, 400, -0.25, color);
  t.displayMedium = scaleStyle(45, 400, 0, color);
  t.displaySmall = scaleStyle(36, 400, 0, color);
  t.headlineLarge = scaleStyle(32, 400, 0, color);
  t.headlineMedium = scaleStyle(28, 400, 0, color);
  t.headlineSmall = scaleStyle(24, 400, 0, color);
  t.titleLarge = scaleStyle(22, 400, 0, color);
  t.titleMedium = scaleStyle(16, 500, 0.15, color);
  t.titleSmall = scaleStyle(14, 500, 0.1, color);
  t.bodyLarge = scaleStyle(16, 400, 0.5, color);
  t.bodyMedium = scaleStyle(14, 400, 0.25, color);
  t.bodySmall = scaleStyle(12, 400, 0.4, color);
  t.labelLarge = scaleStyle(14, 500, 0.1, color);
  t.labelMedium = scaleStyle(12, 500, 0.5, color);
  t.labelSmall = scaleStyle(11, 500, 0.5, color);
  return t;
}

}  // namespace

AppTheme AppTheme::_build(Brightness brightness) {
  const Palette& p = brightness == Brightness::Dark ? kDarkPalette : kLightPalette;
  AppTheme t;
  t.brightness = brightness;
  t.colorScheme = buildScheme(brightness, p);
  // Refers to the scheme inside `t`, so it has to be filled first. The same holds for textTheme,
  // whose styles the component themes below copy.
  const AppColorScheme& cs = t.colorScheme;

  t.textTheme = buildTextTheme(cs.onSurface);
  t.primaryTextTheme = t.textTheme;
  t.iconColor = cs.onSurface;
  t.divider = DividerThemeData{cs.outlineVariant, 1, 1};

  // AppStyle reads the fill, border and radius values set here when it paints text fields.
  InputDecorationThemeData& in = t.inputDecoration;
  in.filled = true;
  in.fillColor = cs.surface;
  in.labelStyle = t.textTheme.bodyMedium.withColor(cs.onSurfaceVariant);
  in.floatingLabelStyle = t.textTheme.bodySmall.withColor(cs.primary);
  in.floatingLabelAuto = true;
  in.floatingLabelAlignStart = true;
  in.borderRadius = 14;
  in.borderWidth = 1.5;
  in.enabledBorderColor = cs.outlineVariant;
  in.focusedBorderColor = cs.primary;

  BottomNavigationBarThemeData& nav = t.bottomNavigationBar;
  nav.backgroundColor = cs.surface;
  nav.elevation = 0;
  nav.fixedLayout = true;
  nav.selectedItemColor = cs.primary;
  nav.selectedLabelStyle = t.textTheme.labelSmall.withWeight(600);
  nav.unselectedItemColor = cs.onSurfaceVariant;
  nav.unselectedLabelStyle = t.textTheme.labelSmall;

  t.drawer = DrawerThemeData{cs.surface, withAlpha(QColor(Qt::black), 0.32)};

  SnackBarThemeData& snack = t.snackBar;
  // The bar swaps the page's roles, with the text colour as background and the surface as text:
  // dark on the light theme, light on the dark one.
  snack.backgroundColor = cs.onSurface;
  snack.contentTextStyle = t.textTheme.bodyMedium.merge(TextStyle{{}, 13.5, 600, {}, cs.surface});
  snack.actionTextColor = argb(p.pageBackground);
  snack.elevation = 8;
  snack.borderRadius = 14;
  snack.floating = true;
  snack.insetPadding = QMargins(24, 0, 24, 24);

  t.scaffoldBackground = argb(p.pageBackground);
  return t;
}

const AppTheme& AppTheme::light() {
  // A function-local static is built by the first call, and C++ lets only one thread build it. The
  // reference stays valid until the program exits, so callers may keep it.
  static const AppTheme theme = _build(Brightness::Light);
  return theme;
}

const AppTheme& AppTheme::dark() {
  static const AppTheme theme = _build(Brightness::Dark);
  return theme;
}

const AppTheme& AppTheme::forBrightness(Brightness brightness) {
  return brightness == Brightness::Dark ? dark() : light();
}

// The nearest marked widget wins, starting with the widget itself, so a marked subtree overrides
// its ancestors. The walk follows parentWidget() and so passes from a dialog to the window that
// owns it. A null widget, or a chain without a mark, gives the light theme.
const AppTheme& AppTheme::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant mark = w->property(kThemeProperty);
    // Any mark other than "dark" counts as light and still ends the walk, so a light subtree can
    // sit inside a dark one.
    if (mark.isValid()) return mark.toString() == QLatin1String("dark") ? dark() : light();
  }
  return light();
}

QPalette AppTheme::palette() const {
  const AppColorScheme& cs = colorScheme;
  QPalette p;
  // QPalette::All writes the active, inactive and disabled groups together, so the disabled
  // colours have to be set after these calls or they would be overwritten.
  auto setAll = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
  setAll(QPalette::Window, scaffoldBackground);
  setAll(QPalette::WindowText, cs.onSurface);
  setAll(QPalette::Base, cs.surface);
  setAll(QPalette::AlternateBase, cs.surfaceContainerHighest);
  setAll(QPalette::Text, cs.onSurface);
  setAll(QPalette::PlaceholderText, cs.onSurfaceVariant);
  setAll(QPalette::Button, cs.surface);
  setAll(QPalette::ButtonText, cs.onSurface);
  setAll(QPalette::BrightText, cs.onError);
  setAll(QPalette::Highlight, cs.primary);
  setAll(QPalette::HighlightedText, cs.onPrimary);
  setAll(QPalette::Link, cs.primary);
  setAll(QPalette::LinkVisited, cs.primary);
  setAll(QPalette::ToolTipBase, cs.onSurface);
  setAll(QPalette::ToolTipText, cs.surface);
  setAll(QPalette::Light, cs.surface);
  setAll(QPalette::Midlight, cs.surfaceContainerHighest);
  setAll(QPalette::Mid, cs.outlineVariant);
  setAll(QPalette::Dark, cs.onSurfaceVariant);
  setAll(QPalette::Shadow, cs.shadow);
  // Disabled content is the on-surface colour at 38 % opacity.
  const QColor disabled = withAlpha(cs.onSurface, 0.38);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
    p.setColor(QPalette::Disabled, role, disabled);
  // A selection in a disabled widget fades to an alpha of 31 instead of keeping the primary
  // colour.
  p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(cs.onSurface, 0.12));
  return p;
}

// Inter at size 14 and weight 400, as the text scale sets bodyMedium.
QFont AppTheme::defaultFont() const { return textTheme.bodyMedium.font(); }
