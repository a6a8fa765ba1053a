// The look of the login card's controls, from the theme that applies to them.
#pragma once

#include <QColor>
#include <QIcon>
#include <QLocale>
#include <QString>

#include "ui/theme/text_style.h"

struct AppColorScheme;
class QAbstractButton;
class QLabel;
class QWidget;

namespace login_style {

// "#rrggbb" or "rgba(r, g, b, a)" for a style sheet.
QString css(const QColor& color);
QColor withOpacity(QColor color, double opacity);

// The style sheet of the card's filled buttons (`QPushButton[loginFilled="true"]`): the primary
// colour with its on-primary text, rounded corners and semi-bold text; disabled, the primary colour
// at 42 % opacity and the text at 72 %, so that it stays readable.
QString loginCardButtonStyle(const AppColorScheme& scheme);

// The style of an eyebrow: small, bold, letter-spaced capitals in `color`. Scripts whose letters
// join (Arabic) get no letter spacing.
TextStyle eyebrowStyle(const TextStyle& base, const QColor& color, const QLocale& locale);

// A full-width filled button with an optional leading icon of the icon font.
QAbstractButton* filledButton(QWidget* parent, const QString& objectName, const QString& iconName = {});
// A borderless button in the primary colour.
QAbstractButton* textButton(QWidget* parent, const QString& objectName);

// A label in `style` that wraps and shows plain text.
QLabel* textLabel(QWidget* parent, const QString& objectName, const TextStyle& style, Qt::Alignment alignment = {});

// Sets a button's icon from the icon font in the colours of its enabled and disabled states.
void setButtonIcon(QAbstractButton* button, const QString& iconName, const QColor& color, const QColor& disabledColor,
                   int size = 20);

// A small apple (the fruit) for the Apple sign-in button; the icon font has no such mark.
QIcon appleIcon(const QColor& color, const QColor& disabledColor, int size = 20);

}  // namespace login_style
