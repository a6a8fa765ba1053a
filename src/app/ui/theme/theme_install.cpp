/*
 * Puts a theme on a widget tree, or on the whole application and then the tree, with fonts and
 * style made ready before the palette and font are set.
 */
#include "ui/theme/theme_install.h"

#include <QApplication>
#include <QToolTip>
#include <QWidget>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_style.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/system_color_scheme.h"

namespace theme_install {

void applyTo(const AppTheme& theme, QWidget* subtree) {
  if (!subtree) return;
  app_fonts::ensureLoaded();
  AppStyle::ensureInstalled();
  subtree->setProperty(AppTheme::kThemeProperty, theme.isDark() ? QStringLiteral("dark") : QStringLiteral("light"));
  subtree->setPalette(theme.palette());
  subtree->setFont(theme.defaultFont());
  subtree->setAutoFillBackground(true);
}

void install(const AppTheme& theme, QWidget* root) {
  // Has to come before setPalette, after which the application palette holds the theme's colours
  // instead of the platform's.
  holdPlatformPaletteReading();
  app_fonts::ensureLoaded();
  AppStyle::ensureInstalled();
  QApplication::setPalette(theme.palette());
  QApplication::setFont(theme.defaultFont());
  QToolTip::setPalette(theme.palette());
  applyTo(theme, root);
}

}  // namespace theme_install
