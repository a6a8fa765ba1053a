// Installing a theme on widgets. Kept apart from the theme's data because installing also puts the
// application's widget style in place, and that style reads the theme.
#pragma once

class AppTheme;
class QWidget;

namespace theme_install {

// Installs `theme` on `subtree` and everything below it: palette, font, page background and the
// application's widget style (text fields, dividers). A window that should follow the subtree (a
// dialog) sets Qt::WA_WindowPropagation.
void applyTo(const AppTheme& theme, QWidget* subtree);

// Installs `theme` as the application's: on `root` as `applyTo` does, and as the application
// palette, font and tooltip palette, which every window and every widget under a style sheet falls
// back to (Qt drops the inherited palette below a widget that has a style sheet).
void install(const AppTheme& theme, QWidget* root);

}  // namespace theme_install
