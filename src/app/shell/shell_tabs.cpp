/*
 * Decides which tabs exist and translates a tab id into its name, glyph, label and sidebar entry.
 * The shell's state goes through ownRegisterFrom() to tabsFor(), and the resulting list feeds both
 * safeIndex() and sidebarItemsFor(). Nothing is stored here: the remembered register answer
 * belongs to the caller and is passed by reference.
 */
#include "shell/shell_tabs.h"

#include <array>

#include "ui/l10n/app_localizations.h"

namespace shell_tabs {

namespace {

// The ids byName() searches. A new tab must be added here too, or its name is not found.
constexpr std::array<ShellTabId, 8> kAll{ShellTabId::analytics, ShellTabId::recordings, ShellTabId::dashboard,
                                         ShellTabId::schedule,  ShellTabId::patient,    ShellTabId::settings,
                                         ShellTabId::scan,      ShellTabId::forms};

}  // namespace

QString nameOf(ShellTabId id) {
  switch (id) {
    case ShellTabId::analytics: return QStringLiteral("analytics");
    case ShellTabId::recordings: return QStringLiteral("recordings");
    case ShellTabId::dashboard: return QStringLiteral("dashboard");
    case ShellTabId::schedule: return QStringLiteral("schedule");
    case ShellTabId::patient: return QStringLiteral("patient");
    case ShellTabId::settings: return QStringLiteral("settings");
    case ShellTabId::scan: return QStringLiteral("scan");
    case ShellTabId::forms: return QStringLiteral("forms");
  }
  return {};
}

std::optional<ShellTabId> byName(const QString& name) {
  for (ShellTabId id : kAll)
    if (nameOf(id) == name) return id;
  return std::nullopt;
}

// Order matters, since positions are indexes into this list. Signed in without the own register it
// is recordings, analytics, dashboard, scan, forms, settings, so dashboard is 2; signed out,
// dashboard moves to 1.
QList<ShellTabId> tabsFor(bool ownRegister, bool signedIn) {
  QList<ShellTabId> tabs{ShellTabId::recordings};
  if (signedIn) tabs.append(ShellTabId::analytics);
  tabs.append(ShellTabId::dashboard);
  if (ownRegister) tabs << ShellTabId::schedule << ShellTabId::patient;
  tabs << ShellTabId::scan << ShellTabId::forms << ShellTabId::settings;
  return tabs;
}

int indexOfId(const QList<ShellTabId>& tabs, ShellTabId id) { return int(tabs.indexOf(id)); }

// Needed whenever the list changes under the current tab. If the register goes away while schedule
// is open, a signed-in user lands on settings at index 5; if analytics goes on sign-out, the
// result is dashboard at index 1.
Position safeIndex(const QList<ShellTabId>& tabs, ShellTabId current) {
  int index = indexOfId(tabs, current);
  if (index >= 0) return {current, index};
  current = current == ShellTabId::schedule || current == ShellTabId::patient ? ShellTabId::settings
                                                                               : ShellTabId::dashboard;
  index = indexOfId(tabs, current);
  if (index >= 0) return {current, index};
  // Reached when the replacement is missing as well. The index is -1 if the list has no dashboard
  // either.
  return {ShellTabId::dashboard, indexOfId(tabs, ShellTabId::dashboard)};
}

bool ownRegisterFrom(const std::optional<JournalIntegrationState>& state, bool& lastKnown) {
  // No answer leaves the memory untouched, so the register tabs do not vanish while one is
  // awaited.
  if (!state) return lastKnown;
  if (!state->hasCurrentFirebaseUser) {
    // Clearing the memory keeps one user's register from carrying over to the time after sign-out:
    // a missing answer that follows then also gives false.
    lastKnown = false;
    return false;
  }
  lastKnown = state->journalIntegration == QLatin1String(kOwnRegister);
  return lastKnown;
}

char32_t glyphOf(ShellTabId id) {
  switch (id) {
    case ShellTabId::dashboard: return 0xE9B2;
    case ShellTabId::schedule: return 0xEBCC;
    case ShellTabId::recordings: return 0xE1B8;
    case ShellTabId::scan: return 0xE5FA;
    case ShellTabId::analytics: return 0xF092;
    case ShellTabId::forms: return 0xE85D;
    case ShellTabId::patient: return 0xEA21;
    case ShellTabId::settings: return 0xE8B8;
  }
  return 0;
}

QString labelOf(ShellTabId id, const AppLocalizations& l10n) {
  switch (id) {
    case ShellTabId::recordings: return l10n.shell_tabRecordings();
    case ShellTabId::analytics: return l10n.shell_tabReport();
    case ShellTabId::dashboard: return l10n.shell_tabHome();
    case ShellTabId::schedule: return l10n.shell_tabSchedule();
    case ShellTabId::patient: return l10n.shell_tabPatients();
    case ShellTabId::scan: return l10n.shell_tabScan();
    case ShellTabId::forms: return l10n.shell_tabForms();
    case ShellTabId::settings: return l10n.shell_tabSettings();
  }
  return {};
}

SidebarItems sidebarItemsFor(const QList<ShellTabId>& tabs, const AppLocalizations& l10n) {
  // Both glyph fields get the same code point.
  auto item = [&](ShellTabId id) { return SidebarItem{nameOf(id), glyphOf(id), glyphOf(id), labelOf(id, l10n)}; };
  SidebarItems items;
  // The sidebar has its own order, so the ids are walked in that order and filtered by presence
  // instead of walking `tabs`.
  for (ShellTabId id : {ShellTabId::dashboard, ShellTabId::schedule, ShellTabId::recordings, ShellTabId::scan,
                        ShellTabId::analytics, ShellTabId::forms, ShellTabId::patient})
    if (tabs.contains(id)) items.main.append(item(id));
  if (tabs.contains(ShellTabId::settings)) items.bottom.append(item(ShellTabId::settings));
  return items;
}

QString anchorIdFor(const QString& itemId) { return QStringLiteral("nav-") + itemId; }

}  // namespace shell_tabs
