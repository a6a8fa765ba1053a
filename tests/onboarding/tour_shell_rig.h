// The real desktop shell around the tour, offscreen, for the tests that run the tour or the setup
// guide in it: the theme and language services on the device's preferences, a window manager on a
// fake channel, the journal integration's stream, and the building of the signed-in shell with its
// chrome in a login window.
#pragma once

#include <QSize>
#include <QString>
#include <QVBoxLayout>

#include "accounts/login/login_test_window.h"
#include "base/prefs/preferences.h"
#include "onboarding/tour_shell_hooks.h"
#include "onboarding/views/tour_announcer.h"
#include "onboarding/views/tour_layer.h"
#include "shell/desktop_chrome.h"
#include "shell/desktop_sidebar.h"
#include "shell/home_scaffold.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/fake_timers.h"
#include "ui/l10n/locale_service.h"
#include "ui/theme/reduced_motion.h"
#include "ui/theme/theme_mode_service.h"

namespace tour_shell_rig {

// The product's hooks on a controller of the test's own, with the layer's timers on the fake clock
// and its announcements made to `announcer`; the setup guide never asks to be shown.
struct LayerHooks : TourShellHooks {
  LayerHooks(TourController& controller, FakeTimers& timers, TourAnnouncer& announcer)
      : TourShellHooks(controller), timers(timers), announcer(announcer) {}
  Task<bool> setupGuideShouldAutoShow() override { co_return false; }
  QWidget* makeLayer(QWidget* parent) override {
    TourLayer::Options options;
    options.timers = timers.factory();
    options.announcer = &announcer;
    return new TourLayer(controller(), options, parent);
  }
  FakeTimers& timers;
  TourAnnouncer& announcer;
};

// Reduced motion while it lives.
struct ReducedMotion {
  ReducedMotion() { reduced_motion::setOverride(true); }
  ~ReducedMotion() { reduced_motion::setOverride(std::nullopt); }
};

struct Desktop {
  // The window manager answers on `windowChannel`, which each test file names for itself.
  Desktop(MemoryPreferences& prefs, const QString& windowChannel)
      : prefs(prefs),
        plugin(windowChannel, [](const QString&, const QVariant&) { return engine::MethodResult::success(false); }),
        windowManager(windowChannel) {}

  // Builds the shell for `users` with the tour's `hooks` into `window`, with the chrome around it
  // (`windowSize`, when given, set once the chrome is in place), and shows it. The Home page's day
  // card shows no bookings: it has no database here.
  void mount(LoginTestWindow& window, TourShellHooks& hooks, const UsersRepo::Options& users, HomeScaffold*& shell,
             DesktopChrome*& chrome, QSize windowSize = {}) {
    HomeScaffold::Services services;
    services.users = users;
    services.loginDependencies = &window.deps;
    services.loginAuth = &window.auth;
    services.journalIntegration = [this] { return journal.stream(); };
    services.preferences = &prefs;
    services.tour = &hooks;
    services.dashboard.layout.watchDay = [](const QDateTime&) { return Stream<QList<Booking>>::value({}); };
    shell = new HomeScaffold(services);
    ChromeServices chromeServices;
    chromeServices.window = &windowManager;
    chromeServices.theme = &theme;
    chromeServices.locale = &locale;
    chromeServices.tour = &hooks;
    chrome = new DesktopChrome(shell, chromeServices);
    auto* layout = new QVBoxLayout(&window.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome);
    if (windowSize.isValid()) window.window.resize(windowSize);
    chrome->show();
  }

  // Waits for the signed-in shell with the clinic's own booking register: every tab of the desktop
  // tour is there.
  bool ready(HomeScaffold* shell) {
    if (!spinUntil([&] { return shell->userState().has_value(); })) return false;
    journal.add({true, QStringLiteral("DizoduRorari")});
    return spinUntil([&] {
      return shell->tabs().contains(ShellTabId::schedule) && shell->frame()->sidebar() && shell->isVisible();
    });
  }

  MemoryPreferences& prefs;
  ThemeModeService theme{ThemePreferencesRepo(prefs), [] {}};
  LocaleService locale{LocalePreferencesRepo(prefs)};
  FakeMethodHandler plugin;
  WindowManager windowManager;
  StreamController<JournalIntegrationState> journal = StreamController<JournalIntegrationState>::asyncBroadcast();
};

}  // namespace tour_shell_rig
