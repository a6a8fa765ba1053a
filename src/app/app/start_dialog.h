// The frame of the small windows a start shows before the application's own window: the product's
// name in the title bar, its icon beside the text as a desktop message shows it, its theme, and the
// user's language and direction.
#pragma once

#include <QIcon>
#include <QLocale>

#include "ui/theme/app_theme.h"

class QDialog;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace start_dialog {

// The application's icon, as the executable carries it.
QIcon appIcon();

// The title, icon, theme, language and direction of the window.
void frame(QDialog* dialog, const AppTheme& theme, const QLocale& locale);

// A paragraph of plain text, wrapped at the windows' text width.
QLabel* textLabel(QDialog* dialog, const char* name, const TextStyle& style);

// The icon beside the text column, and the buttons below (none: no row).
QVBoxLayout* messageLayout(QDialog* dialog, QVBoxLayout* text, QHBoxLayout* buttons);

// A paragraph in the interface's direction, also where it opens with a name written the other way
// ("DizoduRorari" in Arabic).
void setParagraph(QLabel* label, const QString& text, Qt::LayoutDirection direction);

}  // namespace start_dialog
