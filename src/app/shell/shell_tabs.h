// The shell's tabs: which exist for the sign-in state and the journal integration, in which order
// the tab bar and the sidebar list them, and how a current tab that is not present is corrected.
// Pure data and rules, without views.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "accounts/current_user_document.h"

class AppLocalizations;

// In declaration order; the name of a value is the tab id the menus, shortcuts, sidebar, tour and
// Home tab ask for.
enum class ShellTabId { analytics, recordings, dashboard, schedule, patient, settings, scan, forms };

namespace shell_tabs {

// The journal integration that means the clinic's own booking register.
inline constexpr const char* kOwnRegister = "DizoduRorari";

QString nameOf(ShellTabId id);
// The tab whose id is exactly `name` (case-sensitive); none for any other text.
std::optional<ShellTabId> byName(const QString& name);

// The tabs present, in tab order: recordings, analytics (signed in), dashboard, schedule and
// patient (own register), scan, forms, settings.
QList<ShellTabId> tabsFor(bool ownRegister, bool signedIn);
// The position of `id` in `tabs`, or -1.
int indexOfId(const QList<ShellTabId>& tabs, ShellTabId id);

struct Position {
  ShellTabId current;  // after correction: the shell keeps it
  int index;
};
// Where the current tab stands in `tabs`. A tab that is not present becomes settings (schedule,
// patient) or Home (any other); Home when that is absent too.
Position safeIndex(const QList<ShellTabId>& tabs, ShellTabId current);

// Whether the own booking register is in use for this build of the shell, from the latest
// journal-integration answer (none yet: `lastKnown`); an answer for a signed-in user updates
// `lastKnown`, one without a user clears it.
bool ownRegisterFrom(const std::optional<JournalIntegrationState>& state, bool& lastKnown);

// One sidebar entry: the tab id, the icon-font glyph (drawn filled when selected) and the label.
struct SidebarItem {
  QString id;
  char32_t glyph = 0;
  std::optional<char32_t> unselectedGlyph;
  QString label;
  bool operator==(const SidebarItem&) const = default;
};

char32_t glyphOf(ShellTabId id);
QString labelOf(ShellTabId id, const AppLocalizations& l10n);

struct SidebarItems {
  QList<SidebarItem> main;    // of the present tabs: dashboard, schedule, recordings, scan, analytics, forms, patient
  QList<SidebarItem> bottom;  // settings
};
SidebarItems sidebarItemsFor(const QList<ShellTabId>& tabs, const AppLocalizations& l10n);

// The guided tour's anchor id of a sidebar entry: "nav-" and the entry's id.
QString anchorIdFor(const QString& itemId);

}  // namespace shell_tabs
