#include "shell/home_scaffold.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "analytics/views/analytics_dashboard_page.h"
#include "base/prefs/preferences.h"
#include "onboarding/tour_shell_hooks.h"
#include "patients/views/patients_overview_page.h"
#include "schedule/views/schedule_page.h"
#include "settings/settings_page.h"
#include "recordings/recording_library_session_cache.h"
#include "recordings/views/recordings_page.h"
#include "shell/recorder_pill_props.h"
#include "shell/shell_log.h"
#include "shell/shell_navigation.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/view_catalogue.h"
#include "ui/theme/kv_tokens.h"
#include "ui/widgets/after_next_frame.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "ui/widgets/focus_order.h"
#include "accounts/login/login_auth.h"
#include "accounts/login/login_page.h"
#include "accounts/login/login_page_dependencies.h"
#include "ui/widgets/modal_overlay.h"

namespace {

// The page of a tab whose screen is not part of this build yet: its label, centred and muted.
class PlaceholderPage : public QWidget {
 public:
  PlaceholderPage(ShellTabId id, const QString& label, QWidget* parent) : QWidget(parent) {
    setObjectName(shell_tabs::nameOf(id) + QStringLiteral("_page"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(label, this);
    text->setTextFormat(Qt::PlainText);
    text->setObjectName(QStringLiteral("placeholderTitle"));
    QFont font = text->font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    text->setFont(font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, KvTokens::of(this).mutedText);
    text->setPalette(palette);
    layout->addWidget(text, 0, Qt::AlignCenter);
  }
};

// `stillSignedIn` is asked once the setup guide has answered: the prompts are for the account that
// was signed in when they were planned, and a shell signed out meanwhile shows none of them.
Task<void> runFirstRunPrompt(QPointer<HomeScaffold> shell, ShellTourHooks* tour, std::function<bool()> stillSignedIn) {
  bool showGuide = false;
  try {
    Task<bool> asking = tour->setupGuideShouldAutoShow();
    showGuide = co_await std::move(asking);
  } catch (...) {
    qCWarning(lcShell).noquote() << QStringLiteral("Setup guide check failed: ") +
                                        describeError(std::current_exception());
  }
  if (!shell || !shell->isVisible() || !stillSignedIn()) co_return;
  if (showGuide) tour->showSetupGuide(shell);
  else tour->maybePromptAfterBoot(shell);
}

}  // namespace

HomeScaffold::HomeScaffold(QWidget* parent) : HomeScaffold(Services{}, parent) {}

HomeScaffold::HomeScaffold(Services services, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _tour(_services.tour ? *_services.tour : TourShellHooks::product()),
      _users(_services.users),
      _collapse(ShellPreferencesRepo(_services.preferences ? *_services.preferences : Preferences::instance())) {
  setObjectName(QStringLiteral("HomeScaffold"));
  _layers = new QStackedLayout(this);
  _loading = new QWidget(this);
  _loading->setObjectName(QStringLiteral("shellLoading"));
  auto* loadingLayout = new QVBoxLayout(_loading);
  loadingLayout->addWidget(new CircularProgressIndicator(_loading), 0, Qt::AlignCenter);
  _frame = new DesktopShellFrame({}, this, _services.pill);
  _frame->setObjectName(QStringLiteral("shellFrame"));
  _layers->addWidget(_loading);
  _layers->addWidget(_frame);
  _layers->setCurrentWidget(_loading);
  // The tour over the frame (not one of the stacked pages: it covers whichever shows).
  _tourLayer = _tour.makeLayer(this);
  if (_tourLayer) {
    _tourLayer->setGeometry(rect());
    _tourLayer->raise();
    _tourLayer->show();
  }

  // The first tab the user sees is Home, unless the shell takes the place of one the user was using.
  _current = ShellTabId::dashboard;
  if (_services.place) {
    _ownRegisterLastKnown = _services.place->ownRegister;
    if (_services.place->tab != ShellTabId::dashboard) _restore = _services.place->tab;
    _settingsScrollToRestore = _services.place->settingsScroll;
  }
  _collapseSub = _collapse.flag.listen([this](const bool&) { rebuild(); });
  _collapse.load();
  auto navigate = [guard = QPointer<HomeScaffold>(this)](const QString& tabId) {
    if (guard) guard->selectTabByName(tabId);
  };
  _tour.setTabNavigation(navigate);
  ShellNavigation::instance().setHandler(navigate);
  _tour.onTabChanged(shell_tabs::nameOf(_current));

  // The back action of the keyboard: Escape and the platform's Back keys, while the focus is in the
  // shell (a dialog over it keeps Escape for itself).
  setFocusPolicy(Qt::ClickFocus);
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Back)}) {
    auto* back = new QShortcut(keys, this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &HomeScaffold::backAttempt);
  }

  _recordingSub = RecordingState::isRecordingNotifier().listen([this](const bool&) { rebuild(); });
  _userStateSub = _users.watchCurrentShellUserState().listen([this](const ShellUserState& s) { onUserState(s); });
}

QWidget* HomeScaffold::page(ShellTabId id) const {
  const auto it = _pages.find(id);
  return it == _pages.end() ? nullptr : it->second;
}

void HomeScaffold::onUserState(const ShellUserState& state) {
  const bool wasSignedIn = _userState && _userState->isSignedIn;
  _userState = state;
  // The clinic is the signed-in user's: the pages and overlays of another account go at once.
  std::optional<QString> account = _users.currentUserUid();
  if (_pagesAccount && *_pagesAccount != account) dropAccountViews();
  _pagesAccount = std::move(account);
  if (state.isSignedIn && !wasSignedIn) {
    // A new watch after each sign-in; until it answers, the last known register holds.
    _journal.reset();
    Stream<JournalIntegrationState> journal = _services.journalIntegration
                                                  ? _services.journalIntegration()
                                                  : _users.watchJournalIntegrationStateForCurrentUser();
    _journalSub = journal.listen([this](const JournalIntegrationState& s) { onJournalIntegration(s); },
                                 [](std::exception_ptr error) {
                                   qCWarning(lcShell).noquote() << QStringLiteral("Journal integration watch failed: ") +
                                                                       describeError(error);
                                 });
  } else if (!state.isSignedIn) {
    _journalSub.cancel();
    _journal.reset();
  }
  rebuild();
}

void HomeScaffold::dropAccountViews() {
  for (auto it = _pages.begin(); it != _pages.end();) {
    // The Home tab holds the recording in progress: while one runs it stays (it follows the user
    // itself); otherwise it goes with the others, and with it the previous account's patients.
    if (it->first == ShellTabId::dashboard && RecordingState::isRecording()) {
      ++it;
      continue;
    }
    it->second->hide();
    it->second->deleteLater();
    it = _pages.erase(it);
  }
  // What a page opened over the window (a patient, the booking editor) belongs to the same account;
  // the sign-in card stays.
  if (QWidget* host = ModalOverlay::hostFor(this)) {
    for (ModalOverlay* overlay : host->findChildren<ModalOverlay*>()) {
      if (overlay->objectName() == QLatin1String(LoginPage::kOverlayName) || overlay->isClosing()) continue;
      overlay->close();
    }
  }
  RecordingLibrarySessionCache::instance().clear();
}

void HomeScaffold::onJournalIntegration(const JournalIntegrationState& state) {
  if (!_userState || !_userState->isSignedIn) return;
  _journal = state;
  rebuild();
}

void HomeScaffold::selectTabByName(const QString& tabId) {
  if (const std::optional<ShellTabId> id = shell_tabs::byName(tabId)) selectTab(*id);
}

void HomeScaffold::selectTab(ShellTabId id) {
  _restore.reset();
  _current = id;
  rebuild();
  _tour.onTabChanged(shell_tabs::nameOf(id));
  focusCurrentPage();
}

void HomeScaffold::focusCurrentPage() {
  QWidget* page = this->page(_current);
  if (!page || !page->isVisible()) return;
  // The focus stays where the user has it in the page, in the tour's card or in a dialog; from the
  // navigation (the sidebar, the drawer, a menu, a shortcut) or from a page now hidden it goes to
  // the page's first control.
  QWidget* now = QApplication::focusWidget();
  if (now && now->window() != window()) return;
  if (now && now->isVisible()) {
    if (page->isAncestorOf(now)) return;
    if (_tourLayer && _tourLayer->isAncestorOf(now)) return;
    for (QWidget* p = now; p; p = p->parentWidget())
      if (qobject_cast<ModalOverlay*>(p)) return;
  }
  focus_order::focusFirstInside(page);
}

QWidget* HomeScaffold::pageFor(ShellTabId id) {
  QWidget*& page = _pages[id];
  if (page) return page;
  if (id == ShellTabId::dashboard) {
    page = makeDashboardPage();
  } else if (_services.makePage) {
    page = _services.makePage(id, _frame);
  }
  // The Settings page of a shell that replaces another one scrolls back to where the user was.
  if (auto* settingsPage = qobject_cast<SettingsPage*>(page); settingsPage && _settingsScrollToRestore > 0)
    settingsPage->restoreScrollOffset(std::exchange(_settingsScrollToRestore, 0));
  if (!page && id == ShellTabId::schedule) {
    SchedulePage::Services services;
    services.anchors = [tour = &_tour](const QString& anchorId) { return tour->anchorKeyFor(anchorId); };
    page = new SchedulePage(std::move(services), _frame);
  }
  if (!page && id == ShellTabId::recordings) {
    RecordingsPage::Services services;
    services.anchors = [tour = &_tour](const QString& anchorId) { return tour->anchorKeyFor(anchorId); };
    page = new RecordingsPage(std::move(services), _frame);
  }
  if (!page && id == ShellTabId::analytics) page = new AnalyticsDashboardPage(_frame);
  if (!page && id == ShellTabId::patient) page = new PatientsOverviewPage(_frame);
  if (!page) page = new PlaceholderPage(id, shell_tabs::labelOf(id, l10n::catalogueFor(this)), _frame);
  return page;
}

QWidget* HomeScaffold::makeDashboardPage() {
  DashboardPage::Services services = _services.dashboard;
  if (!services.controller.journalIntegration) {
    services.controller.journalIntegration = _services.journalIntegration;
    if (!services.controller.journalIntegration)
      services.controller.journalIntegration = [users = _users] { return users.watchJournalIntegrationStateForCurrentUser(); };
  }
  if (!services.layout.shellUser)
    services.layout.shellUser = [users = _users] { return users.watchCurrentShellUserState(); };
  if (!services.layout.organizationAccess)
    services.layout.organizationAccess = [users = _users] { return users.watchOrganizationAccessForCurrentUser(); };
  if (!services.layout.anchors) {
    services.layout.anchors = [tour = &_tour](const QString& anchorId) { return tour->anchorKeyFor(anchorId); };
  }
  auto navigate = [guard = QPointer<HomeScaffold>(this)](const QString& tabId) {
    if (guard) guard->selectTabByName(tabId);
  };
  return new DashboardPage(std::move(services), navigate, _frame);
}

void HomeScaffold::rebuild() {
  if (!_userState) return;  // the loading page until the first sign-in state
  const bool signedIn = _userState->isSignedIn;
  bool ownRegister = false;
  if (signedIn) {
    maybeScheduleFirstRunPrompt();
    ownRegister = shell_tabs::ownRegisterFrom(_journal, _ownRegisterLastKnown);
  } else {
    maybeShowLoginPrompt();
  }
  _tabs = shell_tabs::tabsFor(ownRegister, signedIn);
  if (_restore) {
    // The tab of the replaced shell comes back once it is present again; it is given up when the
    // tabs are settled without it (signed out, or the journal integration has answered).
    const ShellTabId wanted = *_restore;
    if (_tabs.contains(wanted)) {
      _restore.reset();
      _current = wanted;
      _tour.onTabChanged(shell_tabs::nameOf(wanted));
    } else if (!signedIn || _journal) {
      _restore.reset();
    }
  }

  TourEnvironment environment;
  for (ShellTabId id : _tabs) environment.tabs.insert(shell_tabs::nameOf(id));
  _tour.updateEnvironment(environment);

  const AppLocalizations& l10n = l10n::catalogueFor(this);
  const shell_tabs::SidebarItems items = shell_tabs::sidebarItemsFor(_tabs, l10n);
  const shell_tabs::Position position = shell_tabs::safeIndex(_tabs, _current);
  _current = position.current;

  DesktopShellFrame::Props props;
  props.items = items.main;
  props.bottomItems = items.bottom;
  for (const QList<shell_tabs::SidebarItem>* list : {&items.main, &items.bottom})
    for (const shell_tabs::SidebarItem& item : *list)
      props.anchorKeys.insert(item.id, _tour.anchorKeyFor(shell_tabs::anchorIdFor(item.id)));
  props.selectedId = shell_tabs::nameOf(_current);
  props.index = position.index;
  for (ShellTabId id : _tabs) props.pages << pageFor(id);
  // Pages of tabs that are gone stay made (and keep their state) but hidden.
  for (const auto& [id, page] : _pages)
    if (!_tabs.contains(id)) page->hide();
  props.recording = RecordingState::isRecording();
  props.onHome = _current == ShellTabId::dashboard;
  props.collapsed = _collapse.collapsed();
  if (signedIn) {
    props.userLabel = _userState->label;
    props.userEmail = _userState->email;
  }
  const QPointer<HomeScaffold> guard(this);
  props.onSelect = [guard](const QString& id) {
    if (guard) guard->selectTabByName(id);
  };
  props.onCollapseToggle = [guard] {
    if (guard) guard->_collapse.toggle();
  };
  props.collapseLabel = l10n.shell_collapse();
  props.pill = recorderPillPropsFor(
      this,
      [guard] {
        if (guard) guard->selectTab(ShellTabId::dashboard);
      },
      [guard](bool forAnotherAccount) {
        if (guard) guard->onPillStopped(forAnotherAccount);
      });
  _frame->setProps(std::move(props));
  _layers->setCurrentWidget(_frame);
  // Showing a stacked page raises it: the tour stays above.
  if (_tourLayer) _tourLayer->raise();
  // Keys reach the shell until the user puts the focus elsewhere.
  if (!window()->focusWidget()) setFocus(Qt::OtherFocusReason);
}

void HomeScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_tourLayer) _tourLayer->setGeometry(rect());
}

void HomeScaffold::onPillStopped(bool forAnotherAccount) {
  if (!isVisible()) return;
  SnackMessenger* messenger = SnackMessenger::of(this);
  if (!messenger) return;
  const AppLocalizations& l10n = l10n::catalogueFor(this);
  // Not in this account's recordings: nothing to view there.
  if (forAnotherAccount) {
    messenger->showSnackBar(l10n.recordingOwner_keptNotice(), SnackOptions{});
    return;
  }
  // The notice waits for the user: a bar that left on a timer would take its action with it.
  SnackAction viewRecordings{l10n.shell_viewRecordings(), [guard = QPointer<HomeScaffold>(this)] {
                               if (guard) guard->selectTab(ShellTabId::recordings);
                             }};
  messenger->showSnackBar(l10n.shell_recordingSaved(), SnackOptions{std::move(viewRecordings), 0, true});
}

void HomeScaffold::backAttempt() {
  switch (_tour.phase()) {
    case TourPhase::running:
      _tour.hideTour();
      break;
    case TourPhase::welcome:
      _tour.declineWelcome();
      break;
    case TourPhase::idle:
    case TourPhase::voice:
    case TourPhase::ended:
      break;
  }
}

HomeScaffold::Place HomeScaffold::place() const {
  Place place{.tab = _restore ? *_restore : _current, .ownRegister = _ownRegisterLastKnown};
  place.firstRunAsked = _firstRunScheduled || (_services.place && _services.place->firstRunAsked);
  const auto settings = _pages.find(ShellTabId::settings);
  if (auto* settingsPage = settings != _pages.end() ? qobject_cast<SettingsPage*>(settings->second) : nullptr) {
    place.settingsScroll = settingsPage->scrollOffset();
  } else {
    place.settingsScroll = _settingsScrollToRestore;  // not shown in this shell: kept for the next one
  }
  return place;
}

void HomeScaffold::maybeScheduleFirstRunPrompt() {
  // Asked once a run: a shell that replaces another one (a change of theme or language) does not
  // bring the question back.
  if (_services.place && _services.place->firstRunAsked) _firstRunScheduled = true;
  if (_firstRunScheduled) return;
  _firstRunScheduled = true;
  AfterNextFrame::schedule(this, [this] {
    QTimer::singleShot(1000, this, [this] {
      if (!isVisible()) return;
      // Signed out before the prompt came: no welcome over the sign-in prompt; the next sign-in
      // plans it again.
      const auto stillSignedIn = [this] {
        if (_users.currentUserUid()) return true;
        _firstRunScheduled = false;
        return false;
      };
      if (!stillSignedIn()) return;
      detach(runFirstRunPrompt(this, &_tour, stillSignedIn), "shell: first-run prompt");
    });
  });
}

void HomeScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A prompt given up while the shell was hidden comes back when it is shown again.
  if (_userState && !_userState->isSignedIn) maybeShowLoginPrompt();
}

void HomeScaffold::maybeShowLoginPrompt() {
  if (_signInPromptPending) return;
  _signInPromptPending = true;
  AfterNextFrame::schedule(this, [this] {
    // A shell hidden meanwhile (its window closed, or the root view moved on to another screen)
    // opens no modal over whatever is shown now; a later signed-out build asks again.
    if (_users.currentUserUid() || !isVisible()) {
      _signInPromptPending = false;
      return;
    }
    const TourPhase phase = _tour.phase();
    if (phase == TourPhase::welcome || phase == TourPhase::running || phase == TourPhase::voice) _tour.endTour();
    openLoginPrompt();
  });
}

void HomeScaffold::openLoginPrompt() {
  // A modal of an earlier shell (the root view builds the shell anew on a change of language or
  // theme) stays open; this shell waits for it instead of opening a second one.
  ModalOverlay* overlay = ModalOverlay::find(this, QString::fromLatin1(LoginPage::kOverlayName));
  if (!overlay) {
    const LoginPageDependencies& dependencies =
        _services.loginDependencies ? *_services.loginDependencies : LoginPageDependencies::defaults();
    LoginAuth& auth = _services.loginAuth ? *_services.loginAuth : LoginAuth::cloud();
    overlay = showLoginModal(this, true, dependencies, auth);
  }
  _prompt = overlay;
  connect(overlay, &ModalOverlay::closed, this, [this] { _signInPromptPending = false; });
}
