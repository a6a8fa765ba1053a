// The home screen of the application view: the shell frame with its sidebar (or top bar and
// drawer), one page per tab and the recorder pill. Until the first sign-in state has arrived it
// shows a progress indicator. Which tabs exist follows the sign-in state and the user's journal
// integration; a current tab that is gone is corrected at the next build. While nobody is signed
// in it opens the sign-in modal after the next drawn frame, and opens it again on a later
// signed-out build once it has closed; after the first signed-in frame it offers the first-run
// prompt once per run. When another account (or nobody) is signed in, the tab pages made for the
// previous one and the overlays they opened go, so nothing of one clinic shows under another.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "accounts/users_repo.h"
#include "base/async/stream.h"
#include "base/async/subscription.h"
#include "onboarding/shell_tour_hooks.h"
#include "recording/recording_state.h"
#include "shell/dashboard_page.h"
#include "shell/desktop_shell_frame.h"
#include "shell/shell_tabs.h"
#include "shell/sidebar_collapse_state.h"
#include "ui/widgets/modal_overlay.h"

class LoginAuth;
class LoginPageDependencies;
class Preferences;
class QStackedLayout;

class HomeScaffold : public QWidget {
  Q_OBJECT
 public:
  // Where the user is: what a shell built anew (after a change of language or theme) takes over
  // from the one it replaces.
  struct Place {
    ShellTabId tab = ShellTabId::dashboard;
    bool ownRegister = false;  // the last known journal integration, so that its tabs do not flicker away
    // The first-run question (setup guide or tour) was asked already: the new shell does not ask again.
    bool firstRunAsked = false;
    // The vertical offset of the Settings page's cards, which the new Settings page scrolls back to.
    int settingsScroll = 0;
  };

  // What the shell reaches; an empty member takes the product's default.
  struct Services {
    UsersRepo::Options users;
    const LoginPageDependencies* loginDependencies = nullptr;
    LoginAuth* loginAuth = nullptr;
    // The journal integration of the signed-in user; default: the users repository's watch.
    std::function<Stream<JournalIntegrationState>()> journalIntegration;
    Preferences* preferences = nullptr;  // the kept collapse choice; default: the device's
    RecorderPill::Services pill;
    ShellTourHooks* tour = nullptr;  // default: TourShellHooks::product()
    // The Home tab's collaborators; its user streams default to the shell's.
    DashboardPage::Services dashboard;
    // The screen of a tab, made on its first showing for the signed-in account; none, or a null answer: the Schedule
    // tab's own page for that tab, the Recordings tab's for that one, a placeholder for the others.
    std::function<QWidget*(ShellTabId id, QWidget* parent)> makePage;
    // The place of the shell this one replaces; none: the first tab is Home.
    std::optional<Place> place;
  };

  explicit HomeScaffold(QWidget* parent = nullptr);
  HomeScaffold(Services services, QWidget* parent = nullptr);

  // The last sign-in state heard, or none before the first.
  const std::optional<ShellUserState>& userState() const { return _userState; }
  bool signInPromptPending() const { return _signInPromptPending; }
  // The sign-in modal this shell opened or joined, while it is open.
  ModalOverlay* signInPrompt() const { return _prompt; }

  ShellTabId currentTab() const { return _current; }
  Place place() const;
  // The tabs of the last build, in tab order.
  QList<ShellTabId> tabs() const { return _tabs; }
  // The page of a tab once it has been made, else none. It stays until another account (or nobody)
  // is signed in; the Home tab's page stays then only while a recording runs.
  QWidget* page(ShellTabId id) const;
  DesktopShellFrame* frame() const { return _frame; }
  // The tour's view over the frame, when the tour hooks give one.
  QWidget* tourLayer() const { return _tourLayer; }

  // A tab chosen by its id (sidebar, Home tab); an id that names no tab is ignored.
  void selectTabByName(const QString& tabId);
  // The back action: it never leaves the shell; it hides a running tour or declines its welcome.
  void backAttempt();

 private:
  void onUserState(const ShellUserState& state);
  void onJournalIntegration(const JournalIntegrationState& state);
  // Drops the pages that show an account's data and closes the overlays they opened.
  void dropAccountViews();
  void selectTab(ShellTabId id);
  // After the user went to another tab: the keyboard focus to the page's first control.
  void focusCurrentPage();
  void rebuild();
  QWidget* pageFor(ShellTabId id);
  QWidget* makeDashboardPage();
  void maybeShowLoginPrompt();
  void openLoginPrompt();
  void maybeScheduleFirstRunPrompt();
  void onPillStopped(bool forAnotherAccount);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:

  Services _services;
  ShellTourHooks& _tour;
  UsersRepo _users;
  Subscription _userStateSub;
  Subscription _journalSub;
  Subscription _recordingSub;
  Subscription _collapseSub;
  std::optional<ShellUserState> _userState;
  std::optional<JournalIntegrationState> _journal;
  // The account the made pages belong to (none: nobody signed in); unset before the first state.
  std::optional<std::optional<QString>> _pagesAccount;
  bool _ownRegisterLastKnown = false;
  bool _signInPromptPending = false;
  bool _firstRunScheduled = false;
  ShellTabId _current = ShellTabId::dashboard;
  // The tab taken over from a replaced shell, until it is present or can no longer appear.
  std::optional<ShellTabId> _restore;
  QList<ShellTabId> _tabs;
  std::map<ShellTabId, QWidget*> _pages;
  int _settingsScrollToRestore = 0;  // the replaced shell's, until this shell's Settings page takes it
  SidebarCollapseState _collapse;
  QPointer<ModalOverlay> _prompt;
  QStackedLayout* _layers;
  QWidget* _loading;
  DesktopShellFrame* _frame;
  QWidget* _tourLayer = nullptr;
};
