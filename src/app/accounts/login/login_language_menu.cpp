/*
 * Paints a rounded chip with a globe and a short language label, and opens a popup menu of the
 * supported languages on a click. currentLocale decides which language counts as current, for the
 * chip's label and for the menu's check mark alike. A chosen entry is handed to LocaleService as a
 * detached task, so the click returns without waiting for it. The label is read in the constructor
 * and is not refreshed by the choice itself.
 */
#include "accounts/login/login_language_menu.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/material_symbols.h"
#include "accounts/login/login_style.h"

namespace {
constexpr int kMenuIconSize = 16;
}

LoginLanguageMenu::LoginLanguageMenu(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("LoginLanguageMenu"));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  const QLocale current = currentLocale(this);
  setText(LocaleService::shortLabel(current));
  setAccessibleName(LocaleService::languageLabel(current));
  AppTheme::of(parent).textTheme.labelMedium.withWeight(700).applyTo(this);
  connect(this, &QAbstractButton::clicked, this, &LoginLanguageMenu::openMenu);
}

// Each path ends in supportedLocaleFor, so the result can be matched against the entries of the
// menu. The last one covers a null context or one without a catalogue.
QLocale LoginLanguageMenu::currentLocale(const QWidget* context) {
  if (const auto chosen = LocaleService::instance().current()) return LocaleService::supportedLocaleFor(*chosen);
  // The interface's language: the one its catalogue speaks.
  if (const AppLocalizations* l10n = context ? AppLocalizations::of(context) : nullptr)
    return LocaleService::supportedLocaleFor(QLocale(l10n->localeName()));
  return LocaleService::supportedLocaleFor(l10n::resolveAppLocale(std::nullopt));
}

QSize LoginLanguageMenu::sizeHint() const {
  // The same distances as in paintEvent: a label 20 wide gives 10 + 16 + 6 + 20 + 12 = 64. Change
  // both together.
  return {10 + kMenuIconSize + 6 + fontMetrics().horizontalAdvance(text()) + 12, 30};
}

void LoginLanguageMenu::openMenu() {
  // The menu deletes itself on close, which clears the QPointer; until then a second call does not
  // open another one.
  if (_menu) return;
  _menu = new QMenu(this);
  _menu->setObjectName(QStringLiteral("loginLanguageMenuPopup"));
  _menu->setAttribute(Qt::WA_DeleteOnClose);
  auto* group = new QActionGroup(_menu);
  const QLocale current = currentLocale(this);
  for (const QLocale& locale : LocaleService::supportedLocales()) {
    QAction* action = _menu->addAction(LocaleService::languageLabel(locale));
    action->setCheckable(true);
    // Only the language is compared, so a difference in region does not leave the menu without a
    // check mark.
    action->setChecked(locale.language() == current.language());
    group->addAction(action);
    connect(action, &QAction::triggered, this, [locale] {
      detach(LocaleService::instance().setLocale(locale), "login: language choice");
    });
  }
  // Not exec(): the menu runs on the application's own event loop.
  _menu->popup(mapToGlobal(QPoint(layoutDirection() == Qt::RightToLeft ? 0 : width() - _menu->sizeHint().width(),
                                  height() + 4)));
}

void LoginLanguageMenu::paintEvent(QPaintEvent*) {
  const AppColorScheme& cs = AppTheme::of(this).colorScheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel of inset puts the one-pixel outline fully inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(hasFocus() ? cs.primary : cs.outlineVariant, 1));
  p.setBrush(underMouse() ? login_style::withOpacity(cs.primary, 0.08) : cs.surface);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int textWidth = fontMetrics().horizontalAdvance(text());
  const int iconX = rtl ? width() - 10 - kMenuIconSize : 10;
  material_symbols::paint(p, QRectF(iconX, (height() - kMenuIconSize) / 2.0, kMenuIconSize, kMenuIconSize),
                          QStringLiteral("language"), cs.onSurfaceVariant);
  p.setPen(cs.onSurface);
  p.setFont(font());
  // From right to left, a chip 64 wide with a label of 20 has its icon at 38 and its text at 38 -
  // 6 - 20 = 12, the mirror of the other layout.
  const int textX = rtl ? iconX - 6 - textWidth : iconX + kMenuIconSize + 6;
  p.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignCenter, text());
}
