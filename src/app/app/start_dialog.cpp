/*
 * Shared building blocks for the start-up dialogs. A caller first runs frame(), which puts locale,
 * direction, theme and style sheet on the dialog, then creates labels, fills them through
 * setParagraph() and finally hands its text column to messageLayout(). The functions keep no
 * state; what they create belongs to the dialog.
 */
#include "app/start_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/text/bidi_text.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/view_helpers.h"

namespace start_dialog {

namespace {
// Sets the window's width where no button row is wider: margins 24 + 24, icon 48, gap 16 and text
// 380 make 492.
constexpr int kTextWidth = 380;
constexpr int kIconSize = 48;
}  // namespace

QIcon appIcon() { return QIcon(QStringLiteral(":/assets/app_icon.ico")); }

void frame(QDialog* dialog, const AppTheme& theme, const QLocale& locale) {
  dialog->setWindowTitle(QStringLiteral("DizoduRorari"));
  dialog->setWindowIcon(appIcon());
  dialog->setLocale(locale);
  dialog->setLayoutDirection(l10n::layoutDirection(locale));
  theme_install::applyTo(theme, dialog);
  const AppColorScheme& cs = theme.colorScheme;
  // The primary colour at 8% opacity, so the dialog's background shows through a hovered secondary
  // button.
  QColor hover = cs.primary;
  hover.setAlphaF(0.08);
  // Buttons pick their look by the dynamic property "role". The transparent 2px border holds the
  // room that the focus border takes, so a button does not change size when it gains focus.
  dialog->setStyleSheet(
      QStringLiteral("QDialog { background-color: %1; }\n"
                     "QPushButton { border-radius: 18px; padding: 8px 20px; min-height: 20px;"
                     " border: 2px solid transparent; }\n"
                     "QPushButton[role=\"primary\"] { background: %2; color: %3; }\n"
                     "QPushButton[role=\"secondary\"] { background: transparent; color: %4; }\n"
                     "QPushButton[role=\"secondary\"]:hover { background: %5; }\n"
                     "QPushButton:focus { border-color: %6; }\n"
                     "QPushButton:disabled { color: %7; }\n")
          .arg(cssRgba(cs.surfaceContainerHigh), cssRgba(cs.primary), cssRgba(cs.onPrimary), cssRgba(cs.primary),
               cssRgba(hover), cssRgba(cs.onSurface), cssRgba(cs.outline)));
}

QLabel* textLabel(QDialog* dialog, const char* name, const TextStyle& style) {
  auto* label = new QLabel(dialog);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFixedWidth(kTextWidth);
  style.applyTo(label);
  return label;
}

// Call once per dialog, since a widget takes only one layout. The text and button layouts must not
// have a parent yet; they become part of the outer one.
QVBoxLayout* messageLayout(QDialog* dialog, QVBoxLayout* text, QHBoxLayout* buttons) {
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(24, 24, 24, 20);
  outer->setSpacing(20);
  // Keeps the dialog at its size hint, so the user cannot resize it and it follows its content.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* top = new QHBoxLayout();
  top->setSpacing(16);
  auto* icon = new QLabel(dialog);
  icon->setObjectName(QStringLiteral("startDialogIcon"));
  icon->setTextFormat(Qt::PlainText);
  icon->setPixmap(appIcon().pixmap(kIconSize, kIconSize));
  icon->setFixedSize(kIconSize, kIconSize);
  top->addWidget(icon, 0, Qt::AlignTop);
  text->setSpacing(10);
  top->addLayout(text, 1);
  outer->addLayout(top);
  if (buttons) {
    buttons->setSpacing(8);
    outer->addLayout(buttons);
  }
  return outer;
}

void setParagraph(QLabel* label, const QString& text, Qt::LayoutDirection direction) {
  // A left-to-right interface gets the text unchanged; only right-to-left needs its starting
  // direction forced.
  label->setText(direction == Qt::RightToLeft ? bidi_text::startingIn(direction, text) : text);
}

}  // namespace start_dialog
