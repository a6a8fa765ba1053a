// The title bar's menus (File, Go, View, Help) and the keyboard shortcuts of the window, as data:
// which entries there are, their glyphs, shortcut texts and ticks, and what each one does. The
// title bar draws them; the chrome binds the shortcuts.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/theme/material_symbols.h"
#include "ui/theme/theme_mode_service.h"

class AppLocalizations;

// One entry of a title-bar menu. An entry with a submenu opens it instead of acting.
struct TitleBarMenuItem {
  QString label;
  SymbolIcon icon;
  QString shortcutText;  // none when empty
  bool ticked = false;
  std::function<void()> action;
  std::vector<TitleBarMenuItem> submenu;

  bool opensSubmenu() const { return !submenu.empty(); }
};

// An entry of a menu's list; none stands for a divider.
using TitleBarMenuEntry = std::optional<TitleBarMenuItem>;

struct TitleBarMenu {
  QString title;
  QList<TitleBarMenuEntry> entries;
};

// What the entries do, and the state their ticks show.
struct TitleBarActions {
  std::function<void(const QString& tabId)> navigate;
  std::function<void()> quit;
  ThemeMode themeMode = ThemeMode::System;
  std::function<void(ThemeMode)> setThemeMode;
  std::function<void()> startTour;
  std::function<void()> showShortcuts;
  std::function<void()> showAbout;
  QLocale interfaceLocale;  // a supported locale: its language is ticked
  std::function<void(const QLocale&)> setLocale;
};

namespace title_bar {

// The tabs of the Go menu and of Ctrl+1 … Ctrl+6, in this order.
const QStringList& goTabIds();

// File, Go, View, Help.
QList<TitleBarMenu> menus(const AppLocalizations& l10n, const TitleBarActions& actions);

// The language the Languages submenu ticks: the chosen one, or with none chosen the view's, each as
// its supported locale (English for a language the interface does not have).
QLocale interfaceLocale(const std::optional<QLocale>& chosen, const QLocale& view);

// A keyboard shortcut of the window: its keys (Control and one key; Shift, Alt and Meta released)
// and what it does.
struct Shortcut {
  QKeySequence keys;
  std::function<void()> action;
};
// Ctrl+R, Ctrl+D, Ctrl+, , Ctrl+/, Ctrl+1 … Ctrl+6 and Ctrl+Q.
QList<Shortcut> shortcuts(const std::function<void(const QString& tabId)>& navigate,
                          const std::function<void()>& showShortcuts, const std::function<void()>& quit);

// The rows of the keyboard-shortcuts dialog: label and keys.
QList<std::pair<QString, QString>> shortcutRows(const AppLocalizations& l10n);

}  // namespace title_bar
