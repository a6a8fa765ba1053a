// The stored theme-mode choice: loading, changing, and following the system.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "base/prefs/preferences.h"
#include "support/async_test.h"
#include "ui/theme/system_color_scheme.h"
#include "ui/theme/theme_mode_service.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace theme_mode_service_test {

namespace {

// Records the reads so that a test can see when the preferences were consulted.
class RecordingPreferences : public MemoryPreferences {
 public:
  // The log is borrowed and must outlive the preferences, so a test declares it first.
  explicit RecordingPreferences(QStringList* log) : _log(log) {}
  // Notes the key and then answers as the base class does. Writes leave no entry, so preparing the
  // preferences does not disturb the log.
  std::optional<QVariant> value(const QString& key) const override {
    _log->append(QStringLiteral("read ") + key);
    return MemoryPreferences::value(key);
  }

 private:
  QStringList* _log;
};

TEST(ThemeModeService, LoadReadsTheStoredChoice) {
  struct Case {
    const char* name;
    std::optional<QVariant> stored;
    ThemeMode expected;
  };
  // Only the exact lower-case words count. Other spellings, unknown words and values that are not
  // text fall back to System, so a damaged entry cannot keep the service from loading.
  const Case cases[] = {
      {"absent", std::nullopt, ThemeMode::System},
      {"light", QVariant(QStringLiteral("light")), ThemeMode::Light},
      {"dark", QVariant(QStringLiteral("dark")), ThemeMode::Dark},
      {"system", QVariant(QStringLiteral("system")), ThemeMode::System},
      {"other case", QVariant(QStringLiteral("Dark")), ThemeMode::System},
      {"unknown text", QVariant(QStringLiteral("sepia")), ThemeMode::System},
      {"not a text", QVariant(true), ThemeMode::System},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPreferences prefs;
    if (c.stored) prefs.setValue(QStringLiteral("themeMode"), *c.stored);
    ThemeModeService service(ThemePreferencesRepo(prefs), [] {});
    // Starts from a mode that differs from the expected one: Dark where Light is expected, and
    // Light otherwise. A load that changed nothing would then fail, even in the cases that end in
    // System.
    service.mode().set(c.expected == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light);  // not yet the answer
    runTask(service.load());
    EXPECT_EQ(service.mode().value(), c.expected);
  }
}

TEST(ThemeModeService, LoadStartsTheBootstrapFirstAndIsDoneBeforeTheEventLoopRuns) {
  QStringList log;
  RecordingPreferences prefs(&log);
  prefs.setString(QStringLiteral("themeMode"), QStringLiteral("dark"));
  ThemeModeService service(ThemePreferencesRepo(prefs), [&log] { log << QStringLiteral("bootstrap"); });

  // The task runs as soon as load() is called, without waiting for runTask(), so its effects can
  // be checked on the lines before that.
  Task<void> load = service.load();
  // Nothing of the event loop has run: a start-up that awaits the load before it shows its root
  // view draws the first frame with the stored mode.
  EXPECT_TRUE(load.isReady());
  EXPECT_EQ(service.mode().value(), ThemeMode::Dark);
  // The bootstrap has to come before the first read, as the preferences may not be consulted until
  // it has been started.
  EXPECT_EQ(log, (QStringList{QStringLiteral("bootstrap"), QStringLiteral("read themeMode")}));
  runTask(std::move(load));
}

TEST(ThemeModeService, SettingTheCurrentModeWritesAndNotifiesNothing) {
  for (const char* stored : {"light", "dark", "system"}) {
    SCOPED_TRACE(stored);
    MemoryPreferences prefs;
    prefs.setString(QStringLiteral("themeMode"), QString::fromLatin1(stored));
    ThemeModeService service(ThemePreferencesRepo(prefs), [] {});
    runTask(service.load());
    // The count is taken after the preferences were filled and loaded, so the comparison sees only
    // what setThemeMode() writes.
    const int writesBefore = prefs.writes();
    int notified = 0;
    // The subscription is kept in a variable so that it lasts through the call below. Listening
    // does not itself report the current mode, or the count could not stay at 0.
    Subscription sub = service.mode().listen([&](ThemeMode) { ++notified; });

    runTask(service.setThemeMode(service.mode().value()));

    EXPECT_EQ(prefs.writes(), writesBefore);
    EXPECT_EQ(notified, 0);
  }
  // A fresh service is in System before anything is stored: choosing System stores nothing.
  MemoryPreferences empty;
  ThemeModeService fresh(ThemePreferencesRepo(empty), [] {});
  runTask(fresh.setThemeMode(ThemeMode::System));
  EXPECT_EQ(empty.writes(), 0);
  EXPECT_FALSE(empty.contains(QStringLiteral("themeMode")));
}

TEST(ThemeModeService, ChangingTheModeNotifiesAtOnceAndThenStoresIt) {
  MemoryPreferences prefs;
  ThemeModeService service(ThemePreferencesRepo(prefs), [] {});
  runTask(service.load());

  // Pairs a reported mode with what the preferences held at that very moment, which is what
  // reveals whether the notice or the write came first.
  struct Heard {
    ThemeMode mode;
    std::optional<QString> storedAtThatMoment;
  };
  std::vector<Heard> heard;
  Subscription sub = service.mode().listen(
      [&](ThemeMode m) { heard.push_back({m, prefs.getString(QStringLiteral("themeMode"))}); });

  const std::pair<ThemeMode, const char*> steps[] = {
      {ThemeMode::Dark, "dark"}, {ThemeMode::Light, "light"}, {ThemeMode::System, "system"}};
  // Nothing is stored at the start. Dark is therefore heard with no stored value, Light while
  // "dark" is stored, and System while "light" is.
  std::optional<QString> previous;
  for (const auto& [mode, name] : steps) {
    SCOPED_TRACE(name);
    runTask(service.setThemeMode(mode));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().mode, mode);
    EXPECT_EQ(heard.back().storedAtThatMoment, previous);  // the UI changes before the write
    EXPECT_EQ(prefs.getString(QStringLiteral("themeMode")), QString::fromLatin1(name));
    previous = QString::fromLatin1(name);
  }
  // Three changes give three notices and three writes, so no step is reported or stored twice.
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(prefs.writes(), 3);
}

TEST(ThemeModeService, BrightnessFollowsTheModeOrTheSystem) {
  struct Case {
    ThemeMode mode;
    bool systemDark;
    Brightness expected;
  };
  // The six rows are all the pairs of three modes and two system settings. The system's setting
  // decides only in System mode; the other two modes give the same answer either way.
  const Case cases[] = {
      {ThemeMode::Light, true, Brightness::Light},   {ThemeMode::Light, false, Brightness::Light},
      {ThemeMode::Dark, false, Brightness::Dark},    {ThemeMode::Dark, true, Brightness::Dark},
      {ThemeMode::System, false, Brightness::Light}, {ThemeMode::System, true, Brightness::Dark},
  };
  for (const Case& c : cases) EXPECT_EQ(resolveBrightness(c.mode, c.systemDark), c.expected);
}

TEST(ThemeModeService, SystemSettingIsFollowedWhenThePlatformPaletteChanges) {
  // The palette belongs to the whole application, so it is kept here and put back at the end for
  // the tests that run later in the same process.
  const QPalette original = QGuiApplication::palette();
  SystemColorScheme& system = SystemColorScheme::instance();
  EXPECT_EQ(system.dark().value(), systemPrefersDark());

  QPalette darkPlatform = original;
  // A dark scheme is imitated by a window colour that is much darker than its text. The light
  // palette below swaps the same two colours.
  darkPlatform.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  darkPlatform.setColor(QPalette::WindowText, QColor(0xF0, 0xF0, 0xF0));
  QApplication::setPalette(darkPlatform);
  // The change may reach the observed value through the event loop, so it is waited for and not
  // read at once.
  EXPECT_TRUE(spinUntil([&] { return system.dark().value(); }));

  QPalette lightPlatform = original;
  lightPlatform.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  lightPlatform.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
  QApplication::setPalette(lightPlatform);
  EXPECT_TRUE(spinUntil([&] { return !system.dark().value(); }));

  QApplication::setPalette(original);
  // Waits until the observed value has caught up with the restored palette, so that the shared
  // instance is not left in the state of this test.
  EXPECT_TRUE(spinUntil([&] { return system.dark().value() == systemPrefersDark(); }));
}

}  // namespace

}  // namespace theme_mode_service_test
