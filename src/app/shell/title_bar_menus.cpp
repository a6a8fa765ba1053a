/*
 * Builds the menus, the shortcut bindings and the shortcut dialog's rows as plain values, with no
 * state of its own beyond a cached list of tab ids. The Go table feeds all three, so its rows keep
 * the same order and digit everywhere. The fixed entries, such as Ctrl+R, are written out
 * separately in menus(), shortcuts() and shortcutRows(), and a change to one has to be made in the
 * others too. Actions reach the outside only through callbacks the caller passes in.
 */
#include "shell/title_bar_menus.h"

#include "shell/shell_tabs.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_service.h"

namespace title_bar {

namespace {

// A row's position in the table gives its digit: index 0 is Ctrl+1 and index 5 is Ctrl+6, so
// reordering the rows moves the keys. The scheme holds for nine rows at most, as a tenth would
// have no single digit key.
struct GoEntry {
  ShellTabId tab;
  SymbolIcon icon;
};
// The Go menu's glyphs (Report and Forms point the other way from right to left).
constexpr GoEntry kGo[] = {
    {ShellTabId::dashboard, {0xE9B2, false}}, {ShellTabId::recordings, {0xE1B8, false}},
    {ShellTabId::schedule, {0xEBCC, false}},  {ShellTabId::scan, {0xE5FA, false}},
    {ShellTabId::analytics, {0xF190, true}},  {ShellTabId::forms, {0xE85D, true}},
};

QString ctrl(const QString& key) { return QStringLiteral("Ctrl+") + key; }

TitleBarMenuItem item(QString label, SymbolIcon icon, QString shortcutText, std::function<void()> action,
                      bool ticked = false) {
  TitleBarMenuItem i;
  i.label = std::move(label);
  i.icon = icon;
  i.shortcutText = std::move(shortcutText);
  i.ticked = ticked;
  i.action = std::move(action);
  return i;
}

}  // namespace

// The list is built on the first call and kept for the life of the process, so the returned
// reference stays valid.
const QStringList& goTabIds() {
  static const QStringList ids = [] {
    QStringList list;
    for (const GoEntry& e : kGo) list << shell_tabs::nameOf(e.tab);
    return list;
  }();
  return ids;
}

// The closures copy the callbacks they need, so the menus may outlive `a`. Ticks are worked out
// here once: after a change of theme mode or language the menus must be built again to show it.
QList<TitleBarMenu> menus(const AppLocalizations& l10n, const TitleBarActions& a) {
  auto go = [navigate = a.navigate](const QString& tabId) {
    return [navigate, tabId] {
      // Calling an empty std::function throws, so an action that was not supplied does nothing
      // instead.
      if (navigate) navigate(tabId);
    };
  };
  auto call = [](const std::function<void()>& fn) {
    return [fn] {
      if (fn) fn();
    };
  };

  TitleBarMenu file{l10n.shell_menuFile(),
                    {item(l10n.shell_menuNewRecording(), {0xE31D, false}, ctrl(QStringLiteral("R")),
                          go(QStringLiteral("dashboard"))),
                     item(l10n.shell_menuScanDocument(), {0xE5FA, false}, ctrl(QStringLiteral("D")),
                          go(QStringLiteral("scan"))),
                     std::nullopt,
                     item(l10n.shell_menuSettings(), {0xE8B8, false}, ctrl(QStringLiteral(",")),
                          go(QStringLiteral("settings"))),
                     std::nullopt,
                     item(l10n.shell_menuQuit(), {0xE9BA, true}, ctrl(QStringLiteral("Q")), call(a.quit))}};

  TitleBarMenu goMenu{l10n.shell_menuGo(), {}};
  for (qsizetype n = 0; n < qsizetype(std::size(kGo)); ++n)
    goMenu.entries << item(shell_tabs::labelOf(kGo[n].tab, l10n), kGo[n].icon, ctrl(QString::number(n + 1)),
                           go(shell_tabs::nameOf(kGo[n].tab)));

  auto theme = [setThemeMode = a.setThemeMode](ThemeMode mode) {
    return [setThemeMode, mode] {
      if (setThemeMode) setThemeMode(mode);
    };
  };
  // Following the system ticks neither.
  TitleBarMenu view{l10n.shell_menuView(),
                    {item(l10n.shell_menuLight(), {0xE518, false}, {}, theme(ThemeMode::Light),
                          a.themeMode == ThemeMode::Light),
                     item(l10n.shell_menuDark(), {0xE51C, false}, {}, theme(ThemeMode::Dark),
                          a.themeMode == ThemeMode::Dark)}};

  // Carries no action, because an entry with a submenu opens that instead.
  TitleBarMenuItem languages = item(l10n.shell_menuLanguages(), {0xE8E2, false}, {}, {});
  for (const QLocale& locale : LocaleService::supportedLocales()) {
    // Only the language is compared, not the territory, so supported locales sharing a language
    // would all be ticked.
    languages.submenu.push_back(item(LocaleService::nativeLanguageLabel(locale), {0xEA07, false}, {},
                                     [setLocale = a.setLocale, locale] {
                                       if (setLocale) setLocale(locale);
                                     },
                                     locale.language() == a.interfaceLocale.language()));
  }
  TitleBarMenu help{l10n.shell_menuHelp(),
                    {item(l10n.shell_menuGuidedTour(), {0xEF75, false}, {}, call(a.startTour)),
                     item(l10n.shell_menuKeyboardShortcuts(), {0xE312, false}, ctrl(QStringLiteral("/")),
                          call(a.showShortcuts)),
                     std::nullopt, std::move(languages), std::nullopt,
                     item(l10n.shell_menuAbout(), {0xE88E, false}, {}, call(a.showAbout))}};
  return {file, goMenu, view, help};
}

// A chosen locale wins over the view's, and both pass through the same mapping to a supported one.
QLocale interfaceLocale(const std::optional<QLocale>& chosen, const QLocale& view) {
  return LocaleService::supportedLocaleFor(chosen ? *chosen : view);
}

// `navigate` is wrapped with a check for an empty function, while `showShortcuts` and `quit` go
// into the list as they are, so an empty one stays an empty action there.
QList<Shortcut> shortcuts(const std::function<void(const QString& tabId)>& navigate,
                          const std::function<void()>& showShortcuts, const std::function<void()>& quit) {
  auto go = [navigate](const QString& tabId) {
    return [navigate, tabId] {
      if (navigate) navigate(tabId);
    };
  };
  QList<Shortcut> list{
      {QKeySequence(Qt::CTRL | Qt::Key_R), go(QStringLiteral("dashboard"))},
      {QKeySequence(Qt::CTRL | Qt::Key_D), go(QStringLiteral("scan"))},
      {QKeySequence(Qt::CTRL | Qt::Key_Comma), go(QStringLiteral("settings"))},
      {QKeySequence(Qt::CTRL | Qt::Key_Slash), showShortcuts},
  };
  // Qt's digit key codes are consecutive, so n = 2 gives Key_3 and the third tab of the Go table.
  for (qsizetype n = 0; n < goTabIds().size(); ++n)
    list << Shortcut{QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n)), go(goTabIds()[n])};
  list << Shortcut{QKeySequence(Qt::CTRL | Qt::Key_Q), quit};
  return list;
}

QList<std::pair<QString, QString>> shortcutRows(const AppLocalizations& l10n) {
  QList<std::pair<QString, QString>> rows{
      {l10n.shell_menuNewRecording(), ctrl(QStringLiteral("R"))},
      {l10n.shell_menuScanDocument(), ctrl(QStringLiteral("D"))},
      {l10n.shell_menuSettings(), ctrl(QStringLiteral(","))},
  };
  for (qsizetype n = 0; n < qsizetype(std::size(kGo)); ++n)
    rows.append({shell_tabs::labelOf(kGo[n].tab, l10n), ctrl(QString::number(n + 1))});
  rows.append({l10n.shell_menuKeyboardShortcuts(), ctrl(QStringLiteral("/"))});
  rows.append({l10n.shell_menuQuit(), ctrl(QStringLiteral("Q"))});
  return rows;
}

}  // namespace title_bar
