#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>
#include <chrono>

#include "base/events/app_bootstrap.h"
#include "cloud/firebase_bootstrap.h"
#include "base/errors/app_exception.h"
#include "engine/plugin_channels.h"
#include "app/my_app.h"
#include "platform/window_manager.h"
#include "app/startup.h"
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

  runTask(runStartup(steps));
  EXPECT_EQ(trace, (QStringList{"window.ensureInitialized", "window.ensureInitialized answered",
                                "window.setMinimumSize 1100x720", "window.setMinimumSize 1100x720 answered",
                                "window.setTitle DizoduRorari", "window.setTitle DizoduRorari answered", "cloud",
                                "cloud done", "uploadSync", "planMode", "back", "back done", "recovery", "theme",
                                "theme done", "locale", "locale done", "root"}));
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

}  // namespace startup_test
