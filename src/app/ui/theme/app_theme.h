// The application's two themes: one warm, paper-like palette in a light and a dark variant, with
// the Inter typeface for text. A theme is installed on a widget (the root view, or any subtree
// that should look different) and reaches everything below it through Qt's palette, font and
// style-sheet inheritance; `AppTheme::of` finds the theme that applies to a widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QString>

#include "ui/theme/text_style.h"

class QWidget;

enum class Brightness { Light, Dark };

// Colour roles of a theme. The palette sets the main roles; the others take their standard
// defaults from those (a container is its base colour, tertiary is secondary, outline is the
// on-surface colour, shadow and scrim are black).
struct AppColorScheme {
  Brightness brightness = Brightness::Light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor outline, outlineVariant;
  QColor shadow, scrim;
  QColor inverseSurface, onInverseSurface, inversePrimary, surfaceTint;

  bool isDark() const { return brightness == Brightness::Dark; }
};

// The type scale, every style in Inter and in the on-surface colour.
struct AppTextTheme {
  TextStyle displayLarge, displayMedium, displaySmall;
  TextStyle headlineLarge, headlineMedium, headlineSmall;
  TextStyle titleLarge, titleMedium, titleSmall;
  TextStyle bodyLarge, bodyMedium, bodySmall;
  TextStyle labelLarge, labelMedium, labelSmall;
};

struct DividerThemeData {
  QColor color;
  double thickness = 1;
  double space = 1;
};

struct InputDecorationThemeData {
  bool filled = true;
  QColor fillColor;
  TextStyle labelStyle;          // the label while it sits inside the field
  TextStyle floatingLabelStyle;  // the label once it floats above the text
  bool floatingLabelAuto = true;
  bool floatingLabelAlignStart = true;
  double borderRadius = 14;
  double borderWidth = 1.5;
  QColor enabledBorderColor;
  QColor focusedBorderColor;
};

struct BottomNavigationBarThemeData {
  QColor backgroundColor;
  double elevation = 0;
  bool fixedLayout = true;
  QColor selectedItemColor;
  TextStyle selectedLabelStyle;
  QColor unselectedItemColor;
  TextStyle unselectedLabelStyle;
};

struct DrawerThemeData {
  QColor backgroundColor;
  QColor scrimColor;
};

struct SnackBarThemeData {
  QColor backgroundColor;
  TextStyle contentTextStyle;
  QColor actionTextColor;
  double elevation = 8;
  double borderRadius = 14;
  bool floating = true;
  QMargins insetPadding;  // around a floating snack bar
};

class AppTheme {
 public:
  static const AppTheme& light();
  static const AppTheme& dark();
  static const AppTheme& forBrightness(Brightness brightness);

  // The theme installed on the nearest of `context` and its ancestors; the light theme when none
  // is installed there.
  static const AppTheme& of(const QWidget* context);

  Brightness brightness = Brightness::Light;
  AppColorScheme colorScheme;
  AppTextTheme textTheme;
  AppTextTheme primaryTextTheme;
  QColor iconColor;
  DividerThemeData divider;
  InputDecorationThemeData inputDecoration;
  BottomNavigationBarThemeData bottomNavigationBar;
  DrawerThemeData drawer;
  SnackBarThemeData snackBar;
  QColor scaffoldBackground;

  bool isDark() const { return brightness == Brightness::Dark; }

  // Qt's palette of this theme (page background as window, surface as base, …).
  QPalette palette() const;
  // The default text font (body medium).
  QFont defaultFont() const;

  // Name of the widget property that marks where a theme is installed ("light" or "dark"). The
  // installing functions are in ui/theme/theme_install.h, beside the widget style that reads the
  // theme.
  static constexpr const char* kThemeProperty = "appThemeBrightness";

 private:
  static AppTheme _build(Brightness brightness);
};
