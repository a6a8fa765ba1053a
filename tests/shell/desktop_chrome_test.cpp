// The window chrome: the shortcuts and the Go entries with the shell's corrections (also while a
// dialog is open), the theme and language ticks, switching between open menus by pointing, a
// language change that closes the whole menu and rebuilds it, maximise and restore, moving and
// resizing by hand where the window system cannot, the window buttons' hover colours, the title bar
// from right to left, and quitting, which asks first while a visit is being recorded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "accounts/login/login_test_window.h"
#include "base/prefs/preferences.h"
#include "onboarding/shell_tour_hooks.h"
#include "recording/recording_state.h"
#include "shell/desktop_chrome.h"
#include "shell/desktop_title_bar.h"
#include "shell/home_scaffold.h"
#include "shell/title_bar_dialogs.h"
#include "shell/title_bar_menu_panel.h"
#include "shell/title_bar_menus.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/detached_work.h"
#include "support/fake_signed_in_user.h"
#include "support/local_pipeline_harness.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/kv_tokens.h"
#include "ui/theme/theme_install.h"
#include "ui/theme/theme_mode_service.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace desktop_chrome_test {

namespace {

const QString kWindowChannel = QStringLiteral("test.shell.window_manager");

struct TourStarts : ShellTourHooks {
  int starts = 0;
  void startTour() override { ++starts; }
};

// A window set up as the root view sets up the application's, with the chrome around `child`; the
// window-manager plugin is a fake that keeps what it was asked and cannot move or resize by itself.
struct ChromeFixture {
  MemoryPreferences prefs;
  ThemeModeService theme{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locale{LocalePreferencesRepo(prefs)};
  TourStarts tour;
  ValueNotifier<bool> active{false}, paused{false};
  bool stopFails = false;
  QStringList calls;  // window-manager methods and the recording's stop, in order
  bool maximized = false;
  QWidget window;
  FakeMethodHandler plugin{kWindowChannel, [this](const QString& method, const QVariant&) {
                             calls << method;
                             if (method == u"isMaximized") return engine::MethodResult::success(maximized);
                             if (method == u"maximize") maximized = true;
                             if (method == u"unmaximize") maximized = false;
                             if (method == u"close") window.close();
                             if (method == u"startDragging" || method == u"startResizing")
                               return engine::MethodResult::success(false);
                             return engine::MethodResult::success();
                           }};
  WindowManager windowManager{kWindowChannel};
  Subscription localeSub;
  QStringList navigations;
  DesktopChrome* chrome = nullptr;

  // Without a child: a page with a button that counts its clicks.
  explicit ChromeFixture(QWidget* child = nullptr, bool recordNavigation = true, LocalPipelineService* jobs = nullptr,
                         std::function<LocalPipelineService*()> jobsAtQuit = {}) {
    window.resize(1280, 800);
    applyLanguage();
    theme_install::install(AppTheme::light(), &window);
    // What the root view does on a change of language.
    localeSub = locale.locale().listen([this](const std::optional<QLocale>&) { applyLanguage(); });
    new SnackMessenger(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!child) {
      child = new QWidget();
      auto* button = new QPushButton(QStringLiteral("page button"), child);
      button->setObjectName(QStringLiteral("pageButton"));
      button->setGeometry(100, 100, 200, 40);
      QObject::connect(button, &QPushButton::clicked, [this] { ++pageClicks; });
    }
    ChromeServices services;
    services.window = &windowManager;
    services.theme = &theme;
    services.locale = &locale;
    services.tour = &tour;
    if (recordNavigation) services.navigate = [this](const QString& id) { navigations << id; };
    RecorderPill::Session session;
    session.active = &active;
    session.paused = &paused;
    session.elapsed = [] { return std::chrono::milliseconds(0); };
    session.patient = [] { return std::optional<Patient>(); };
    session.pause = session.resume = []() -> Task<void> { co_return; };
    session.stop = [this]() -> Task<bool> {
      calls << QStringLiteral("stop");
      if (stopFails) throw AppException(QStringLiteral("the recorder did not answer"));
      active.set(false);
      co_return false;
    };
    services.recording = session;
    services.jobs = jobs;
    services.jobsAtQuit = std::move(jobsAtQuit);
    chrome = new DesktopChrome(child, services);
    layout->addWidget(chrome);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  ~ChromeFixture() { RecordingState::setRecording(false); }

  void applyLanguage() {
    const QLocale l = l10n::resolveAppLocale(locale.current());
    window.setLocale(l);
    window.setLayoutDirection(l10n::layoutDirection(l));
    AppLocalizationsScope::install(&window, AppLocalizationsDelegate::instance().load(l));
  }
  DesktopTitleBar* bar() const { return chrome->titleBar(); }
  void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  void hover(QWidget* w) { QTest::mouseMove(w, w->rect().center()); }
  // Opens menu `index` and clicks its entry `entry`.
  void choose(qsizetype index, qsizetype entry) {
    click(bar()->menuTitle(index));
    ASSERT_TRUE(bar()->panel());
    QWidget* r = bar()->panel()->row(entry);
    click(r);
  }
  int pageClicks = 0;
};

QString titleText(DesktopTitleBar* bar, qsizetype i) { return bar->menus()[i].title; }

int visiblePanels(ChromeFixture& f) {
  int shown = 0;
  for (TitleBarMenuPanel* panel : f.window.findChildren<TitleBarMenuPanel*>()) shown += panel->isVisible() ? 1 : 0;
  return shown;
}

// The dialog open over the window, not one on its way out.
KvModalPage* openModal(ChromeFixture& f) {
  KvModalPage* modal = KvModalPage::find(&f.window);
  return modal && !modal->isClosing() ? modal : nullptr;
}

TEST(TitleBarMenus, TicksFollowTheThemeAndTheInterfaceLanguage) {
  const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));
  const AppLocalizations& l10n = *english;
  struct ThemeCase {
    ThemeMode mode;
    bool light, dark;
  };
  for (const ThemeCase& c : {ThemeCase{ThemeMode::Light, true, false}, ThemeCase{ThemeMode::Dark, false, true},
                             ThemeCase{ThemeMode::System, false, false}}) {
    TitleBarActions a;
    a.themeMode = c.mode;
    const QList<TitleBarMenu> menus = title_bar::menus(l10n, a);
    EXPECT_EQ(menus[2].entries[0]->ticked, c.light) << themeModeName(c.mode).toStdString();
    EXPECT_EQ(menus[2].entries[1]->ticked, c.dark) << themeModeName(c.mode).toStdString();
  }

  struct LanguageCase {
    std::optional<QLocale> chosen;
    QLocale view;
    const char* ticked;
  };
  const LanguageCase languages[] = {
      {std::nullopt, QLocale(QStringLiteral("de_DE")), "English"},  // the system's, not supported
      {std::nullopt, QLocale(QStringLiteral("sv_SE")), "Svenska"},
      {QLocale(QStringLiteral("ar")), QLocale(QStringLiteral("sv_SE")), "العربية"},
  };
  for (const LanguageCase& c : languages) {
    TitleBarActions a;
    a.interfaceLocale = title_bar::interfaceLocale(c.chosen, c.view);
    const QList<TitleBarMenu> menus = title_bar::menus(l10n, a);
    const TitleBarMenuItem& menu = *menus[3].entries[3];
    QStringList ticked;
    for (const TitleBarMenuItem& language : menu.submenu)
      if (language.ticked) ticked << language.label;
    EXPECT_EQ(ticked, QStringList{QString::fromUtf8(c.ticked)});
  }
}

TEST(DesktopChrome, ShortcutsAndGoEntriesNavigateAndOpenTheShortcutsList) {
  ChromeFixture f;
  struct Case {
    QKeyCombination keys;
    const char* tab;
  };
  const Case cases[] = {
      {Qt::CTRL | Qt::Key_1, "dashboard"}, {Qt::CTRL | Qt::Key_2, "recordings"}, {Qt::CTRL | Qt::Key_3, "schedule"},
      {Qt::CTRL | Qt::Key_4, "scan"},      {Qt::CTRL | Qt::Key_5, "analytics"},  {Qt::CTRL | Qt::Key_6, "forms"},
      {Qt::CTRL | Qt::Key_R, "dashboard"}, {Qt::CTRL | Qt::Key_D, "scan"},       {Qt::CTRL | Qt::Key_Comma, "settings"},
  };
  for (const Case& c : cases) {
    f.navigations.clear();
    QTest::keyClick(&f.window, c.keys.key(), c.keys.keyboardModifiers());
    EXPECT_EQ(f.navigations, QStringList{QString::fromLatin1(c.tab)}) << c.tab;
  }
  // Shift, Alt or Meta held: nothing.
  f.navigations.clear();
  for (Qt::KeyboardModifiers extra : {Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier})
    QTest::keyClick(&f.window, Qt::Key_2, Qt::ControlModifier | extra);
  EXPECT_TRUE(f.navigations.isEmpty());

  for (qsizetype i = 0; i < 6; ++i) {
    f.navigations.clear();
    f.choose(1, i);
    EXPECT_EQ(f.navigations, QStringList{title_bar::goTabIds()[i]});
    EXPECT_EQ(f.bar()->menus()[1].entries[i]->shortcutText, QStringLiteral("Ctrl+%1").arg(i + 1));
  }

  QTest::keyClick(&f.window, Qt::Key_Slash, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&f.window) != nullptr; }));
  KvModalPage* modal = KvModalPage::find(&f.window);
  EXPECT_EQ(modal->titleView()->text(), "Keyboard shortcuts");
  EXPECT_EQ(modal->findChildren<QWidget*>(QStringLiteral("keyCap")).size(), 11);
}

// The window's go-to keys rest while a dialog is open over it (here the sign-in dialog of a shell
// signed out): the page beneath stays as it is and the dialog stays open.
TEST(DesktopChrome, ShortcutsRestBeneathADialog) {
  // Signed out, the shell opens its sign-in dialog.
  FakeSignedInUser user;
  FakeLoginAuth auth;
  FakeLoginDependencies deps;
  MemoryPreferences shellPrefs;
  HomeScaffold::Services services;
  services.users = user.usersRepoOptions(nullptr);
  services.loginDependencies = &deps;
  services.loginAuth = &auth;
  services.preferences = &shellPrefs;
  auto* shell = new HomeScaffold(services);
  ChromeFixture f(shell, /*recordNavigation=*/false);
  ASSERT_TRUE(spinUntil([&] { return shell->signInPrompt() != nullptr; }));
  const ShellTabId before = shell->currentTab();
  for (const Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_R, Qt::Key_D, Qt::Key_Comma}) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &f.window, key, Qt::ControlModifier);
    EXPECT_EQ(shell->currentTab(), before) << int(key);
  }
  EXPECT_TRUE(shell->signInPrompt()) << "the dialog stays open";
}

TEST(DesktopChrome, PointingAtAnotherTitleSwitchesMenusAndAClickOutsideOnlyCloses) {
  ChromeFixture f;
  f.click(f.bar()->menuTitle(0));
  EXPECT_EQ(f.bar()->openMenu(), 0);
  f.hover(f.bar()->menuTitle(3));
  EXPECT_EQ(f.bar()->openMenu(), 3) << "Help opens without a click";
  EXPECT_EQ(visiblePanels(f), 1);
  f.click(f.bar()->menuTitle(3));
  EXPECT_FALSE(f.bar()->openMenu()) << "a click on the open menu's title closes it";
  f.hover(f.bar()->menuTitle(1));
  EXPECT_FALSE(f.bar()->openMenu()) << "with no menu open, pointing opens nothing";

  f.click(f.bar()->menuTitle(0));
  ASSERT_TRUE(f.bar()->panel());
  auto* button = f.chrome->findChild<QPushButton*>(QStringLiteral("pageButton"));
  f.click(button);
  EXPECT_FALSE(f.bar()->openMenu());
  EXPECT_EQ(f.pageClicks, 0) << "the click that closed the menu reaches nothing below";
  f.click(button);
  EXPECT_EQ(f.pageClicks, 1);

  // Help: the guided tour and About.
  f.choose(3, 0);
  EXPECT_EQ(f.tour.starts, 1);
  f.choose(3, 5);
  ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&f.window) != nullptr; }));
  EXPECT_EQ(KvModalPage::find(&f.window)->titleView()->text(), "About DizoduRorari");
}

TEST(DesktopChrome, ALanguageEntryClosesTheWholeMenuAndTheMenusComeBackInThatLanguage) {
  ChromeFixture f;
  f.click(f.bar()->menuTitle(3));
  ASSERT_TRUE(f.bar()->panel());
  f.hover(f.bar()->panel()->row(3));
  TitleBarMenuPanel* languages = f.bar()->panel()->submenu();
  ASSERT_TRUE(languages);
  EXPECT_EQ(languages->row(1)->item().label, "Svenska");
  f.click(languages->row(1));
  EXPECT_FALSE(f.bar()->openMenu());
  EXPECT_EQ(visiblePanels(f), 0) << "the submenu closes with its menu";
  EXPECT_EQ(f.locale.current(), QLocale(QStringLiteral("sv")));
  ASSERT_TRUE(spinUntil([&] { return titleText(f.bar(), 0) == "Arkiv"; }));
  EXPECT_TRUE(f.bar()->menus()[3].entries[3]->submenu[1].ticked);

  // From right to left the bar mirrors: File at the right, the window buttons at the left.
  f.locale.setLocale(QLocale(QStringLiteral("ar")));
  ASSERT_TRUE(spinUntil([&] { return f.bar()->layoutDirection() == Qt::RightToLeft && titleText(f.bar(), 0) == "ملف"; }));
  QCoreApplication::sendPostedEvents();
  f.bar()->layout()->activate();
  EXPECT_GT(f.bar()->menuTitle(0)->x(), f.bar()->menuTitle(3)->x());
  EXPECT_LT(f.bar()->closeButton()->x(), f.bar()->minimizeButton()->x());
  EXPECT_LT(f.bar()->closeButton()->x(), f.bar()->menuTitle(3)->x());
}

TEST(DesktopChrome, DoubleClickMaximisesAndRestoresAndDragsMoveAndResizeByHand) {
  ChromeFixture f;
  QWidget* drag = f.bar()->dragArea();
  QTest::mouseDClick(drag, Qt::LeftButton, {}, drag->rect().center());
  ASSERT_TRUE(spinUntil([&] { return f.maximized; }));
  QTest::mouseDClick(drag, Qt::LeftButton, {}, drag->rect().center());
  ASSERT_TRUE(spinUntil([&] { return !f.maximized; }));
  EXPECT_EQ(f.calls, (QStringList{"isMaximized", "maximize", "isMaximized", "unmaximize"}));
  f.click(f.bar()->maximizeButton());
  ASSERT_TRUE(spinUntil([&] { return f.maximized; }));

  // The window system cannot move this window: the pointer moves it.
  const QPoint start = f.window.pos();
  const QPoint p0 = drag->rect().center();
  QTest::mousePress(drag, Qt::LeftButton, {}, p0);
  QTest::mouseMove(drag, p0 + QPoint(20, 0));
  ASSERT_TRUE(spinUntil([&] { return f.bar()->isMovingByHand(); }));
  QTest::mouseMove(drag, p0 + QPoint(40, 30));
  QTest::mouseRelease(drag, Qt::LeftButton, {}, p0 + QPoint(40, 30));
  EXPECT_EQ(f.window.pos(), start + QPoint(40, 30));

  // Nor resize it: the right band follows the pointer, and the window keeps its minimum size.
  f.window.setMinimumSize(600, 400);
  QWidget* right = f.chrome->resizeHandle(WindowManager::ResizeEdge::Right);
  const int width = f.window.width();
  const QPoint r0 = right->rect().center();
  QTest::mousePress(right, Qt::LeftButton, {}, r0);
  ASSERT_TRUE(spinUntil([&] { return f.chrome->isResizingByHand(); }));
  QTest::mouseMove(right, r0 + QPoint(50, 0));
  EXPECT_EQ(f.window.width(), width + 50);
  QTest::mouseRelease(right, Qt::LeftButton);
  EXPECT_TRUE(f.calls.contains("startResizing"));
  EXPECT_EQ(right->width(), DesktopChrome::kResizeBand);
}

TEST(DesktopChrome, WindowButtonsLightUpUnderThePointer) {
  ChromeFixture f;
  const KvTokens& t = KvTokens::of(f.chrome);
  struct Case {
    WindowButton* button;
    QColor background, glyph;
  };
  const Case cases[] = {
      {f.bar()->closeButton(), QColor::fromRgba(WindowButton::kCloseHover), Qt::white},
      {f.bar()->minimizeButton(), t.raisedSurface, t.mutedText},
      {f.bar()->maximizeButton(), t.raisedSurface, t.mutedText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.button->backgroundColor().alpha(), 0);
    f.hover(c.button);
    EXPECT_TRUE(spinUntil([&] { return c.button->backgroundColor() == c.background && c.button->glyphColor() == c.glyph; }))
        << c.button->tooltipText().toStdString();
    f.hover(f.bar()->dragArea());
    EXPECT_TRUE(spinUntil([&] { return c.button->backgroundColor().alpha() == 0; }));
  }
  EXPECT_EQ(f.bar()->closeButton()->tooltipText(), "Close");
}

TEST(DesktopChrome, AFullWindowPageLeavesTheTitleBarItsMenusAndButtonsWithinReach) {
  ChromeFixture f;
  ASSERT_TRUE(spinUntil([&] { return f.window.isVisible() && f.bar()->isVisible(); }));
  auto* page = f.chrome->findChild<QPushButton*>(QStringLiteral("pageButton"));
  ModalOverlay* overlay = ModalOverlay::open(page, {}, [](QWidget* parent) { return new QWidget(parent); });
  EXPECT_EQ(overlay->geometry(), f.window.rect().adjusted(0, DesktopTitleBar::kHeight, 0, 0));
  // Whatever is under each control of the bar is the control itself, not the page above it.
  const QList<QWidget*> controls{f.bar()->menuTitle(0), f.bar()->minimizeButton(), f.bar()->maximizeButton(),
                                 f.bar()->closeButton()};
  for (QWidget* control : controls) {
    const QPoint centre = control->mapTo(&f.window, control->rect().center());
    QWidget* under = f.window.childAt(centre);
    EXPECT_TRUE(under == control || control->isAncestorOf(under)) << (under ? under->metaObject()->className() : "none");
  }
  // A menu opens above the page.
  f.click(f.bar()->menuTitle(0));
  ASSERT_TRUE(f.bar()->panel());
  QWidget* panel = f.bar()->panel();
  QWidget* underPanel = f.window.childAt(panel->mapTo(&f.window, panel->rect().center()));
  EXPECT_TRUE(underPanel == panel || panel->isAncestorOf(underPanel));
  f.click(f.bar()->menuTitle(0));
  f.click(f.bar()->minimizeButton());
  f.click(f.bar()->closeButton());
  EXPECT_TRUE(spinUntil([&] { return !f.window.isVisible(); }));
  EXPECT_TRUE(f.calls.contains(QStringLiteral("minimize")));
  EXPECT_TRUE(f.calls.contains(QStringLiteral("close")));
}

TEST(DesktopChrome, QuitAndTheCloseButtonCloseTheWindow) {
  const std::function<void(ChromeFixture&)> quits[] = {
      [](ChromeFixture& f) { QTest::keyClick(&f.window, Qt::Key_Q, Qt::ControlModifier); },
      [](ChromeFixture& f) { f.choose(0, 5); },
      [](ChromeFixture& f) { f.click(f.bar()->closeButton()); },
  };
  for (size_t i = 0; i < std::size(quits); ++i) {
    SCOPED_TRACE(i);
    ChromeFixture f;
    quits[i](f);
    EXPECT_TRUE(spinUntil([&] { return !f.window.isVisible(); }));
    EXPECT_EQ(f.calls, QStringList{"close"});
  }
}

// Closing while a visit is being recorded on this device would lose it: the chrome asks, and on
// confirmation stops the recording (its job is queued) before the window closes.
TEST(DesktopChrome, QuittingWhileRecordingAsksAndStopsTheRecordingFirst) {
  const std::function<void(ChromeFixture&)> quits[] = {
      [](ChromeFixture& f) { QTest::keyClick(&f.window, Qt::Key_Q, Qt::ControlModifier); },
      [](ChromeFixture& f) { f.choose(0, 5); },
      [](ChromeFixture& f) { f.click(f.bar()->closeButton()); },
      [](ChromeFixture& f) { f.window.close(); },  // the system's close
  };
  auto modalButton = [](ChromeFixture& f, const char* name) -> KvButton* {
    KvModalPage* modal = openModal(f);
    return modal ? modal->findChild<KvButton*>(QString::fromLatin1(name)) : nullptr;
  };
  for (size_t i = 0; i < std::size(quits); ++i) {
    SCOPED_TRACE(i);
    ChromeFixture f;
    f.active.set(true);
    quits[i](f);
    ASSERT_TRUE(spinUntil([&] { return modalButton(f, "keepRecording") != nullptr; }));
    EXPECT_TRUE(f.window.isVisible());
    f.click(modalButton(f, "keepRecording"));
    ASSERT_TRUE(spinUntil([&] { return !f.chrome->isAskingToQuit(); }));
    EXPECT_TRUE(holdsFor(50, [&] { return f.window.isVisible() && !f.calls.contains("stop"); }));

    quits[i](f);
    ASSERT_TRUE(spinUntil([&] { return modalButton(f, "stopAndQuit") != nullptr; }));
    f.click(modalButton(f, "stopAndQuit"));
    ASSERT_TRUE(spinUntil([&] { return !f.window.isVisible(); }));
    EXPECT_EQ(f.calls.filter("stop").size(), 1);
    EXPECT_EQ(f.calls.last(), "close");
    EXPECT_LT(f.calls.indexOf("stop"), f.calls.lastIndexOf("close")) << "the job is queued before the window goes";
    // The quit ends with the window manager's answer to the close, which comes on a later turn.
    EXPECT_TRUE(detachedWorkEnded()) << "the quit is still waiting";
  }
}

// A change of a visit made just before quitting is still being written: the window goes once the
// job store has it, whether the chrome was given the store or finds it when the window is closed
// (a store made after the chrome, as the product's is).
TEST(DesktopChrome, QuittingDuringAJobStoreWriteWaitsForIt) {
  for (const bool foundAtQuit : {false, true}) {
    SCOPED_TRACE(foundAtQuit ? "found at quit" : "given");
    LocalPipelineHarness harness;
    LocalRecordingJob visit;
    visit.id = QStringLiteral("visit-1");
    visit.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
    visit.rawTranscript = QStringLiteral("16 karies.");
    visit.status = LocalJobStatus::done;
    harness.seed({visit});
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    gate->finish();
    LocalPipelineService::Options options = harness.options();
    const QString folder = harness.documents.path();
    options.store = LocalPipelinePreferencesRepo(LocalPipelinePreferencesRepo::Options{[folder, &gate]() -> Task<QString> {
      const QFuture<void> open = gate->future();
      co_await open;
      co_return folder;
    }});
    std::unique_ptr<LocalPipelineService> jobs;
    ChromeFixture f(nullptr, true, foundAtQuit ? nullptr : (jobs = std::make_unique<LocalPipelineService>(options)).get(),
                    foundAtQuit ? std::function<LocalPipelineService*()>([&jobs] { return jobs.get(); })
                                : std::function<LocalPipelineService*()>());
    if (!jobs) jobs = std::make_unique<LocalPipelineService>(options);
    runTask(jobs->ensureLoaded());

    gate = std::make_shared<QPromise<void>>();
    gate->start();
    detach(jobs->markOdontogramSaved(visit.id, {QStringLiteral("16:caries")}), "test: a chart-mark edit");
    ASSERT_TRUE(spinUntil([&] { return jobs->hasPendingWrite(); }));
    QTest::keyClick(&f.window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(holdsFor(50, [&] { return f.window.isVisible(); }));
    gate->finish();
    ASSERT_TRUE(spinUntil([&] { return !f.window.isVisible(); }));
    ASSERT_EQ(harness.stored().size(), 1);
    EXPECT_TRUE(harness.stored()[0].savedMarkKeys.contains(QStringLiteral("16:caries")));
  }
}

// The store's last write failed and its rewrite waits for its retry (no write in flight): a quit
// asks first, naming the reason. Waiting keeps the window open; the next quit asks again, and
// quitting anyway closes the window.
TEST(DesktopChrome, QuittingWhileVisitsAreNotSavedAsksToWaitOrQuitAnyway) {
  LocalPipelineHarness harness;
  // A plain file where the store's folder would be made: no write can land.
  const QString blocker = harness.documents.filePath(QStringLiteral("blocker"));
  {
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString store = blocker + QStringLiteral("/documents");
  LocalPipelineService::Options options = harness.options();
  options.store = LocalPipelinePreferencesRepo(
      LocalPipelinePreferencesRepo::Options{[store]() -> Task<QString> { co_return store; }});
  LocalPipelineService jobs(options);
  ChromeFixture f(nullptr, true, &jobs);
  runTask(jobs.ensureLoaded());
  LocalJobFields visit;
  visit.rawTranscript = QStringLiteral("16 karies.");
  EXPECT_THROW(runTask(jobs.enqueue(visit)), JobNotStoredError);
  ASSERT_TRUE(jobs.storeUnwritable.value());
  ASSERT_FALSE(jobs.hasPendingWrite());
  const auto modalButton = [&f](const char* name) -> KvButton* {
    KvModalPage* modal = openModal(f);
    return modal ? modal->findChild<KvButton*>(QString::fromLatin1(name)) : nullptr;
  };
  const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(QStringLiteral("en"));

  f.window.close();
  ASSERT_TRUE(spinUntil([&] { return modalButton("waitForSaving") != nullptr; }));
  QStringList texts;
  for (const KvLabel* label : openModal(f)->findChildren<KvLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(english->visit_keeping_quitUnsavedBody(*jobs.storeUnwritable.value())))
      << texts.join(u'|').toStdString();
  f.click(modalButton("waitForSaving"));
  ASSERT_TRUE(spinUntil([&] { return !f.chrome->isAskingToQuit() && !openModal(f); }));
  EXPECT_TRUE(holdsFor(50, [&] { return f.window.isVisible() && !f.calls.contains("close"); }));

  QTest::keyClick(&f.window, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(spinUntil([&] { return modalButton("quitUnsaved") != nullptr; }));
  f.click(modalButton("quitUnsaved"));
  ASSERT_TRUE(spinUntil([&] { return !f.window.isVisible(); }));
  EXPECT_EQ(jobs.jobs.value().size(), 1);
}

TEST(DesktopChrome, AFailedStopKeepsTheWindowOpenAndSaysSo) {
  ChromeFixture f;
  f.active.set(true);
  f.stopFails = true;
  f.window.close();
  ASSERT_TRUE(spinUntil([&] { return openModal(f) != nullptr; }));
  KvButton* stop = openModal(f)->findChild<KvButton*>(QStringLiteral("stopAndQuit"));
  ASSERT_TRUE(stop);
  f.click(stop);
  ASSERT_TRUE(spinUntil([&] { return f.calls.contains("stop") && !f.chrome->isAskingToQuit(); }));
  EXPECT_TRUE(holdsFor(50, [&] { return f.window.isVisible() && !f.calls.contains("close"); }));
  EXPECT_TRUE(spinUntil([&] { return SnackMessenger::of(&f.window)->currentText().contains(u"could not be saved"); }));
}

}  // namespace

}  // namespace desktop_chrome_test
