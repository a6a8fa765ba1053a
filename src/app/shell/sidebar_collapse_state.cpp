/*
 * Loads and saves the sidebar flag through detached coroutines, so neither load() nor toggle()
 * waits for storage. Failures are caught and logged inside the coroutines and leave the flag as it
 * is.
 */
#include "shell/sidebar_collapse_state.h"

#include "base/async/stream.h"
#include "base/async/task.h"
#include "shell/shell_log.h"

namespace {

// Takes the repo by value and a weak token, because the state object may be destroyed while the
// read is pending.
Task<void> readInto(ShellPreferencesRepo repo, std::weak_ptr<bool> alive, SidebarCollapseState* state) {
  bool stored = false;
  try {
    Task<bool> reading = repo.readDesktopSidebarCollapsed();
    stored = co_await std::move(reading);
  } catch (...) {
    qCWarning(lcShell).noquote() << QStringLiteral("Sidebar collapse read failed: ") +
                                        describeError(std::current_exception());
    co_return;  // stays expanded
  }
  // Must come before `state` is touched: once the token has expired, the pointer dangles.
  if (alive.expired()) co_return;
  state->flag.set(stored);
}

Task<void> write(ShellPreferencesRepo repo, bool collapsed) {
  try {
    Task<void> saving = repo.saveDesktopSidebarCollapsed(collapsed);
    co_await std::move(saving);
  } catch (...) {
    qCWarning(lcShell).noquote() << QStringLiteral("Sidebar collapse write failed: ") +
                                        describeError(std::current_exception());
  }
}

}  // namespace

SidebarCollapseState::SidebarCollapseState(ShellPreferencesRepo repo) : _repo(repo) {}

SidebarCollapseState::~SidebarCollapseState() { _alive.reset(); }

void SidebarCollapseState::load() { detach(readInto(_repo, _alive, this), "sidebar collapse: read"); }

void SidebarCollapseState::toggle() {
  flag.set(!flag.value());
  // Reads the flag after the change, so the new value is written.
  detach(write(_repo, flag.value()), "sidebar collapse: write");
}
