// The module's start-up: its steps in order, the product's wiring with the cloud's failure points
// replaced, and the start over the documents folder that first brings the earlier version's
// settings over (a real earlier file and database in a temporary folder, the import held on its
// worker until the test lets it go).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>

#include "base/events/app_bootstrap.h"
#include "cloud/firebase_bootstrap.h"
#include "base/errors/app_exception.h"
#include "engine/plugin_channels.h"
#include "app/my_app.h"
#include "platform/window_manager.h"
#include "app/preferences_import_view.h"
#include "app/startup.h"
#include "base/files/data_folder_lock.h"
#include "base/prefs/sqlite_preferences.h"
#include "base/text/bidi_text.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/device_locale.h"
#include "ui/widgets/circular_progress_indicator.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace startup_test {

using namespace std::chrono_literals;

namespace {

const QString kWindowChannel = QString::fromLatin1(plugin_channels::kWindowManager);

// The window-manager plugin of the host, answering a little later as a real window would.
class FakeWindowPlugin {
 public:
  explicit FakeWindowPlugin(QStringList* trace) {
    engine::ChannelRegistry::instance().setMethodHandler(
        kWindowChannel, [trace](const QString& method, const QVariant& args, engine::MethodReply reply) {
          const QVariantMap m = args.toMap();
          QString entry = "window." + method;
          if (method == "setMinimumSize") entry += QString(" %1x%2").arg(m["width"].toInt()).arg(m["height"].toInt());
          if (method == "setTitle") entry += " " + m["title"].toString();
          *trace << entry;
          QTimer::singleShot(5, [trace, entry, reply] {
            *trace << entry + " answered";
            reply(engine::MethodResult::success());
          });
        });
  }
  ~FakeWindowPlugin() { engine::ChannelRegistry::instance().setMethodHandler(kWindowChannel, nullptr); }
};

// An awaited step that takes a while, so that a step started too early would show in the trace.
std::function<Task<void>()> slowStep(QStringList* trace, QString name) {
  return [trace, name]() -> Task<void> {
    *trace << name;
    co_await QCoro::sleepFor(5ms);
    *trace << name + " done";
  };
}

}  // namespace

TEST(Startup, RunsItsStepsInOrderAndAwaitsTheAwaitedOnes) {
  QStringList trace;
  FakeWindowPlugin window(&trace);
  WindowManager windowManager(kWindowChannel);
  StartupSteps steps;
  steps.windowManager = &windowManager;
  steps.initializeCloud = slowStep(&trace, "cloud");
  steps.startUploadSync = [&] { trace << "uploadSync"; };
  steps.startPlanMode = [&] { trace << "planMode"; };
  steps.claimBackAction = slowStep(&trace, "back");
  steps.startRecordingRecovery = [&] { trace << "recovery"; };
  steps.loadThemeMode = slowStep(&trace, "theme");
  steps.loadLocale = slowStep(&trace, "locale");
  QWidget* shown = nullptr;
  steps.showRoot = [&](QWidget* root) {
    trace << "root";
    shown = root;
  };
  // Without an engine the first frame counts as drawn once the root view is handed over.
  steps.checkPreferences = [&] { trace << "checkPreferences"; };

  runTask(runStartup(steps));
  EXPECT_EQ(trace, (QStringList{"window.ensureInitialized", "window.ensureInitialized answered",
                                "window.setMinimumSize 1100x720", "window.setMinimumSize 1100x720 answered",
                                "window.setTitle DizoduRorari", "window.setTitle DizoduRorari answered", "cloud",
                                "cloud done", "uploadSync", "planMode", "back", "back done", "recovery", "theme",
                                "theme done", "locale", "locale done", "root", "checkPreferences"}));
  ASSERT_NE(qobject_cast<MyApp*>(shown), nullptr);
  EXPECT_EQ(shown->windowTitle(), "DizoduRorari");
  delete shown;
}

// The product's wiring, with the cloud start's failure points replaced and the root kept here.
TEST(Startup, CloudFailuresAreLoggedAndTheRootViewIsStillShown) {
  struct Case {
    const char* name;
    bool initFails;
    int expectedInitLines;
  };
  const Case cases[] = {{"the project cannot be initialised", true, 1}, {"only App Check fails", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList trace;
    FakeWindowPlugin window(&trace);
    LogCapture log;
    auto cloudSteps = FirebaseBootstrap::Steps::platform();
    if (c.initFails)
      cloudSteps.initializeApp = []() -> Task<void> {
        throw AppException("the cloud SDK is missing on this host");
        co_return;
      };
    FirebaseBootstrap cloud(cloudSteps);
    StartupSteps steps = StartupSteps::forProcess();
    steps.initializeCloud = [&cloud]() -> Task<void> { co_await cloud.start().wait(); };
    std::unique_ptr<QWidget> shown;
    steps.showRoot = [&](QWidget* root) { shown.reset(root); };

    runTask(runStartup(steps));

    const QStringList init = log.startingWith("Firebase.initializeApp failed (continuing for spike): ");
    const QStringList appCheck = log.startingWith("App Check activation failed: ");
    ASSERT_EQ(init.size(), c.expectedInitLines);
    if (c.initFails) {
      EXPECT_TRUE(init[0].startsWith("Firebase.initializeApp failed (continuing for spike): "
                                     "the cloud SDK is missing on this host\n"));
      EXPECT_LT(log.messages().indexOf(init[0]), log.messages().indexOf(appCheck.value(0)));
    }
    EXPECT_EQ(appCheck.size(), 1);
    EXPECT_TRUE(qobject_cast<MyApp*>(shown.get()));
    EXPECT_TRUE(trace.contains("window.setTitle DizoduRorari"));
    // The recovery step ran the bootstrap.
    EXPECT_TRUE(AppBootstrap::isStarted());
  }
}

TEST(Startup, AWindowWithoutItsPluginStillGetsTheRootView) {
  LogCapture log;
  StartupSteps steps = StartupSteps::forProcess();
  steps.initializeCloud = []() -> Task<void> { co_return; };
  std::unique_ptr<QWidget> shown;
  steps.showRoot = [&](QWidget* root) { shown.reset(root); };
  runTask(runStartup(steps));
  EXPECT_TRUE(shown);
  EXPECT_EQ(log.startingWith("Window setup failed: ").size(), 1);
}

namespace {

// The start's import window among the application's windows.
PreferencesImportView* importView() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* view = qobject_cast<PreferencesImportView*>(w); view && view->isVisible()) return view;
  return nullptr;
}

QString labelText(const QWidget* view, const char* name) {
  const auto* label = view->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? bidi_text::withoutControls(label->text()) : QString();
}

Task<void> startNoting(FolderStart steps, bool* ended) {
  co_await claimThenStart(std::move(steps));
  *ended = true;
}

}  // namespace

// The first start after an update, over a real earlier file: the import runs on a worker while a
// window of its own says so in the system's language (title bar, icon, busy indicator; Esc does
// not close it), and the application starts only after it, the settings brought over. A failed
// import is logged and the application starts anyway; with nothing to import, nothing shows.
TEST(FolderStart, TheEarlierSettingsAreBroughtOverOnAWorkerWhileAWindowSaysSo) {
  struct Case {
    const char* what;
    const char* language;
    bool earlierFile;
    std::optional<QString> failure;
  };
  const QList<Case> cases = {
      {"brought over", "en", true, std::nullopt},
      {"not brought over", "ar", true, QStringLiteral("disk I/O error")},
      {"nothing to bring over", "sv", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir folder;
    QTemporaryDir config;
    ASSERT_TRUE(folder.isValid() && config.isValid());
    const QString path = config.filePath(QStringLiteral("preferences.db"));
    if (c.earlierFile) {
      QSettings earlier(config.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
      earlier.setValue(QStringLiteral("appLocale"), QStringLiteral("uk"));
      earlier.setValue(QStringLiteral("tour_optout"), true);
      earlier.sync();
      ASSERT_EQ(earlier.status(), QSettings::NoError);
    }
    l10n::setDeviceLocaleForTesting(QLocale(QString::fromLatin1(c.language)));
    LogCapture log;
    QSemaphore gate;
    std::atomic<QThread*> importedOn = nullptr;
    int starts = 0;
    bool windowAtStart = false;
    FolderStart steps;
    const QString documents = folder.path();
    steps.documents = [documents]() -> Task<QString> { co_return documents; };
    steps.importWaits = [path] { return SqlitePreferences::importWaits(path); };
    steps.importEarlier = [path, &gate, &importedOn, failure = c.failure]() -> std::optional<QString> {
      gate.acquire();
      importedOn = QThread::currentThread();
      return failure ? failure : SqlitePreferences::importEarlier(path);
    };
    steps.start = [&] {
      ++starts;
      windowAtStart = importView() != nullptr;
    };
    steps.quit = [] {};
    bool ended = false;
    Task<void> running = startNoting(steps, &ended);

    if (!c.earlierFile) {
      EXPECT_TRUE(ended);
      EXPECT_EQ(starts, 1);
      EXPECT_FALSE(windowAtStart);
      EXPECT_EQ(importedOn, nullptr);
      data_folder_lock::release(documents);
      continue;
    }
    ASSERT_TRUE(spinUntil([] { return importView() != nullptr; }));
    PreferencesImportView* view = importView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const std::shared_ptr<const AppLocalizations> catalogue =
        lookupAppLocalizations(QLocale(QString::fromLatin1(c.language)));
    EXPECT_EQ(labelText(view, "preferencesImportTitle"), catalogue->preferencesImport_title());
    EXPECT_EQ(labelText(view, "preferencesImportBody"), catalogue->preferencesImport_body());
    EXPECT_EQ(view->layoutDirection(), QString::fromLatin1(c.language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    EXPECT_EQ(view->windowTitle(), QStringLiteral("DizoduRorari"));
    EXPECT_FALSE(view->windowIcon().pixmap(32, 32).isNull()) << "the application's icon, drawn";
    EXPECT_FALSE(view->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowCloseButtonHint));
    EXPECT_LT(view->width(), 700);
    auto* busy = view->findChild<CircularProgressIndicator*>(QStringLiteral("preferencesImportBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisible() && busy->isAnimating());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(holdsFor(50, [&] { return importView() == view && starts == 0 && !ended; }))
        << "the application waits for the import, and Esc does not end it";

    gate.release();
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(windowAtStart) << "the window stays until the application's window shows";
    EXPECT_NE(importedOn.load(), nullptr);
    EXPECT_NE(importedOn.load(), QCoreApplication::instance()->thread());
    // Without an engine the application's window counts as shown at once: the window goes.
    EXPECT_TRUE(spinUntil([] { return importView() == nullptr; }));
    const QStringList failed = log.startingWith("The earlier version's settings could not be brought over");
    if (c.failure) {
      ASSERT_EQ(failed.size(), 1);
      EXPECT_TRUE(failed[0].contains(*c.failure));
      EXPECT_TRUE(SqlitePreferences::importWaits(path)) << "tried again at the next start";
    } else {
      EXPECT_TRUE(failed.isEmpty());
      EXPECT_FALSE(SqlitePreferences::importWaits(path));
      SqlitePreferences store(path);
      EXPECT_EQ(store.getString(QStringLiteral("appLocale")), "uk");
      EXPECT_EQ(store.getBool(QStringLiteral("tour_optout")), true);
    }
    data_folder_lock::release(documents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  l10n::setDeviceLocaleForTesting(std::nullopt);
}

}  // namespace startup_test
