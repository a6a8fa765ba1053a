#include "app/startup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include "app/already_running_view.h"
#include "app/preferences_import_view.h"
#include "app/termination_signals.h"
#include "base/files/app_dirs.h"
#include "base/async/on_worker.h"
#include "base/files/data_folder_lock.h"
#include "base/prefs/sqlite_preferences.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/theme/system_color_scheme.h"
#include "ui/theme/theme_preferences_repo.h"

#include "base/async/stream.h"
#include "cloud/firebase_bootstrap.h"
#include "engine/channels.h"
#include "ui/l10n/locale_service.h"
#include "app/my_app.h"
#include "platform/window_manager.h"
#include "accounts/integration_mode_service.h"
#include "accounts/plan_mode_service.h"
#include "app/event_bridges.h"
#include "base/events/app_bootstrap.h"
#include "recordings/recording_recovery_service.h"
#include "ui/theme/theme_mode_service.h"
#include "recordings/upload_sync_service.h"
#include "app/startup_log.h"
#include "ui/widgets/after_next_frame.h"
#include "platform/desktop_motion_setting.h"
#include "ui/theme/reduced_motion.h"

namespace {

// A failed window setting or preference read leaves the defaults in place; the window still opens.
template <typename Step>
Task<void> softly(const QString& what, Step step) {
  try {
    co_await step();
  } catch (...) {
    qCWarning(lcStartup).noquote() << what + describeError(std::current_exception());
  }
}

}  // namespace

StartupSteps StartupSteps::forProcess() {
  StartupSteps steps;
  steps.windowManager = &WindowManager::instance();
  steps.initializeCloud = []() -> Task<void> { co_await FirebaseBootstrap::ensureInitialized().wait(); };
  // The upload sync watches the connectivity, which has the host load its network-information
  // backends: that waits for the first frame, which needs none of it.
  steps.startUploadSync = [] {
    QWidget* view = engine::viewWidget();
    if (!view) {
      UploadSyncService::instance().start();
      return;
    }
    AfterNextFrame::schedule(view, [] { UploadSyncService::instance().start(); });
  };
  steps.startPlanMode = [] { PlanModeService::instance().start(); };
  // The desktop host has no system back action to hand over.
  steps.claimBackAction = []() -> Task<void> { co_return; };
  steps.startRecordingRecovery = [] { RecordingRecoveryService::instance().start(); };
  steps.loadThemeMode = [] { return ThemeModeService::instance().load(); };
  steps.loadLocale = [] { return LocaleService::instance().load(); };
  steps.showRoot = [](QWidget* root) { engine::setRootWidget(root); };
  // The full check of the preferences database reads every page of it: never before the first frame.
  steps.checkPreferences = [] { Preferences::instance().checkInBackground(); };
#if defined(Q_OS_LINUX)
  // The desktop's animation setting, asked for after the first frame (the bus is reached on a
  // worker); where the host already said animations are off, that answer stands.
  steps.watchMotionSetting = [] {
    if (reduced_motion::platformAnswer()) return;
    const auto watch = [] {
      auto* setting = new DesktopMotionSetting(DesktopMotionSetting::Options{}, QCoreApplication::instance());
      QObject::connect(setting, &DesktopMotionSetting::animationsEnabledChanged, setting,
                       [](bool enabled) { reduced_motion::setPlatformAnswer(!enabled); });
      setting->start();
    };
    QWidget* view = engine::viewWidget();
    if (!view) {
      watch();
      return;
    }
    AfterNextFrame::schedule(view, watch);
  };
#endif
  return steps;
}

void installAppBootstrap() {
  AppBootstrap::setStarter([] {
    EventBridges::start();
    IntegrationModeService::instance().start();
  });
}

Task<void> runStartup(StartupSteps steps) {
  installAppBootstrap();
  // The UI bindings: the engine's application object exists before the module is entered, and
  // every channel call below goes through it.
  Q_ASSERT(QCoreApplication::instance());

  WindowManager* window = steps.windowManager;
  const QString windowContext = QStringLiteral("Window setup failed: ");
  const auto setUpWindow = [window]() -> Task<void> {
    co_await window->ensureInitialized();
    const QSize minimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
    co_await window->setMinimumSize(minimumSize);
    const QString title = QStringLiteral("DizoduRorari");
    co_await window->setTitle(title);
  };
  co_await softly(windowContext, setUpWindow);

  co_await steps.initializeCloud();
  steps.startUploadSync();
  steps.startPlanMode();
  co_await steps.claimBackAction();
  steps.startRecordingRecovery();

  const QString themeContext = QStringLiteral("Theme mode load failed: ");
  co_await softly(themeContext, steps.loadThemeMode);
  const QString localeContext = QStringLiteral("Locale load failed: ");
  co_await softly(localeContext, steps.loadLocale);

  steps.showRoot(new MyApp());
  if (steps.watchMotionSetting) steps.watchMotionSetting();
  if (steps.checkPreferences) engine::afterFirstFrame(steps.checkPreferences);
}

namespace {

// Runs the application, after the import of the earlier version's settings where it waits.
Task<void> importThenStart(FolderStart steps) {
  if (!steps.importWaits || !steps.importEarlier || !steps.importWaits()) {
    steps.start();
    co_return;
  }
  // Nothing of the settings can be read yet: the system's language and light or dark.
  PreferencesImportView::Options options;
  options.locale = l10n::resolveAppLocale(std::nullopt);
  options.brightness = resolveBrightness(ThemeMode::System, SystemColorScheme::instance().dark().value());
  auto* view = new PreferencesImportView(options);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->show();
  qCInfo(lcStartup).noquote() << QStringLiteral("Bringing the earlier version's settings over");
  std::optional<QString> failure;
  try {
    Task<std::optional<QString>> importing = onWorker(steps.importEarlier);
    failure = co_await std::move(importing);
  } catch (...) {
    failure = describeError(std::current_exception());
  }
  if (failure)
    qCWarning(lcStartup).noquote() << QStringLiteral("The earlier version's settings could not be brought over (%1); "
                                                     "the application starts with the earlier file's values")
                                          .arg(*failure);
  steps.start();
  // The window goes once the application's window shows, so that the start never lacks a window.
  engine::afterFirstFrame([window = QPointer<PreferencesImportView>(view)] {
    if (window) window->accept();
  });
}

// This start does not hold the documents folder: the preferences are used as the start that holds
// it keeps them (through the database's own locking), for the dialog's language and theme.
Task<void> showAlreadyRunning(FolderStart steps, QString folder, data_folder_lock::Claim claim,
                              data_folder_lock::Holder holder) {
  const std::unique_ptr<Preferences> preferences = steps.preferencesAsTheyAre();
  LocaleService locale{LocalePreferencesRepo(*preferences)};
  const std::function<Task<void>()> loadLocale = [&locale] { return locale.load(); };
  const QString localeContext = QStringLiteral("Locale load failed: ");
  co_await softly(localeContext, loadLocale);
  ThemeModeService theme{ThemePreferencesRepo(*preferences)};
  const std::function<Task<void>()> loadTheme = [&theme] { return theme.load(); };
  const QString themeContext = QStringLiteral("Theme mode load failed: ");
  co_await softly(themeContext, loadTheme);

  AlreadyRunningView::Options options;
  options.locale = l10n::resolveAppLocale(locale.locale().value());
  options.brightness = resolveBrightness(theme.mode().value(), SystemColorScheme::instance().dark().value());
  options.claim = claim;
  options.holder = holder;
  options.takeOver = [folder](data_folder_lock::Holder* now) { return data_folder_lock::takeOver(folder, now); };
  auto* view = new AlreadyRunningView(std::move(options));
  view->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(view, &QDialog::rejected, view, [quit = steps.quit] { quit(); });
  QObject::connect(view, &AlreadyRunningView::openedHere, view, [view, folder, steps] {
    if (data_folder_lock::isHeld(folder))
      qCInfo(lcStartup).noquote() << QStringLiteral("The documents folder was opened here as the user confirmed");
    else
      qCWarning(lcStartup).noquote() << QStringLiteral("The documents folder could not be locked: recordings left "
                                                       "behind are not taken up in this run");
    detach(importThenStart(steps), "start");
    // The dialog goes once the application's window shows, so that the start never lacks a window.
    engine::afterFirstFrame([dialog = QPointer<AlreadyRunningView>(view)] {
      if (dialog) dialog->accept();
    });
  });
  view->show();
}

}  // namespace

FolderStart FolderStart::forProcess() {
  FolderStart steps;
  steps.documents = [] { return AppDirs::documents(); };
  steps.preferencesAsTheyAre = [] {
    return std::make_unique<SqlitePreferences>(QString(), SqlitePreferences::Opening::asItStands);
  };
  steps.importWaits = [] { return SqlitePreferences::importWaits(); };
  steps.importEarlier = [] { return SqlitePreferences::importEarlier(); };
  steps.start = [] { detach(runStartup(StartupSteps::forProcess()), "startup"); };
  // As the application's window closes (the host ends with its window) and its event loop ends.
  steps.quit = [] {
    detach(WindowManager::instance().close(), "start: close the window");
    QCoreApplication::quit();
  };
  return steps;
}

// A second process over the same documents folder would take the first one's running recording for
// a crash's leftover and overwrite its job store: it says that the application runs already and
// starts nothing else.
Task<void> claimThenStart(FolderStart steps) {
  QString folder;
  try {
    folder = co_await steps.documents();
  } catch (...) {
    qCWarning(lcStartup).noquote() << QStringLiteral("Documents folder not found: ") +
                                          describeError(std::current_exception());
  }
  data_folder_lock::Holder holder;
  const data_folder_lock::Claim claim =
      folder.isEmpty() ? data_folder_lock::Claim::failed : data_folder_lock::claim(folder, &holder);
  switch (claim) {
    case data_folder_lock::Claim::held:
      break;
    case data_folder_lock::Claim::failed:
      qCWarning(lcStartup).noquote() << QStringLiteral("The documents folder could not be locked: recordings left "
                                                       "behind are not taken up in this run");
      break;
    case data_folder_lock::Claim::runningHere:
      qCWarning(lcStartup).noquote() << QStringLiteral("DizoduRorari already runs for this user; this start shows "
                                                       "that and nothing else");
      co_await showAlreadyRunning(std::move(steps), folder, claim, holder);
      co_return;
    case data_folder_lock::Claim::heldElsewhere:
      qCWarning(lcStartup).noquote()
          << QStringLiteral("The documents folder's lock names another computer (%1) or cannot be read; this start "
                            "asks before it opens the folder here")
                 .arg(holder.computer.isEmpty() ? QStringLiteral("none named") : holder.computer);
      co_await showAlreadyRunning(std::move(steps), folder, claim, holder);
      co_return;
  }
  co_await importThenStart(std::move(steps));
}

void applyHostArguments(const QStringList& args) {
  if (args.contains(QLatin1String(kReducedMotionArgument))) reduced_motion::setPlatformAnswer(true);
}

void startApplication(const QStringList& args) {
  applyHostArguments(args);
  termination_signals::install();
  detach(claimThenStart(FolderStart::forProcess()), "startup");
}
