// The real application (the host executable with the module) over a documents folder of its own:
// every ending gives the folder's lock up; a lock it cannot hold shows the dialog and leaves the
// lock and the preferences as they are. Windows are looked at on a virtual X screen of the test's
// own, through the display's library as a window manager would (x_windows.py).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>

#include "base/files/data_folder_lock.h"
#include "engine/engine.h"
#include "support/async_test.h"
#include "base/prefs/sqlite_preferences.h"
#include "support/test_paths.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace host_folder_lock_test {

namespace {

const QByteArray kOtherComputersLock = "4242\nnotara\nclinic-pc-2\n0123456789abcdef0123456789abcdef\n";
// An earlier version's preferences with a line that cannot be read: a start that holds the folder
// imports them once, with a copy of the file as it stood beside it; a start beside it makes nothing.
const QByteArray kUnreadablePreferences = "[General]\nappLocale=ar\nthis line is no entry\nthemeMode=dark\n";

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool lay(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A virtual X screen of the test's own.
class Screen {
 public:
  Screen() {
    _server.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp "
                                                                              "-screen 0 1280x800x24 3>\"$0\""),
                                         _displayFile.filePath(QStringLiteral("display"))});
    if (!_server.waitForStarted()) return;
    spinUntil([&] { return !bytesOf(_displayFile.filePath(QStringLiteral("display"))).trimmed().isEmpty(); }, 30000);
    const QByteArray number = bytesOf(_displayFile.filePath(QStringLiteral("display"))).trimmed();
    if (!number.isEmpty()) _display = QStringLiteral(":") + QString::fromLatin1(number);
  }
  ~Screen() { end(); }
  QString display() const { return _display; }
  void end() {
    if (_server.state() == QProcess::NotRunning) return;
    _server.kill();
    _server.waitForFinished();
  }
  // "<width>x<height> <name>" of each viewable window with a name.
  QStringList windows() const { return run({QStringLiteral("list")}).split('\n', Qt::SkipEmptyParts); }
  // Asks the windows of that name to close, as a window manager's close button does.
  int close(const QString& name) const { return run({QStringLiteral("close"), name}).trimmed().toInt(); }
  // "<width>x<height> <name>" of the window with the keyboard's focus.
  QString focus() const { return run({QStringLiteral("focus")}).trimmed(); }
  // Presses the keys on the keyboard, as a user does ("Shift+Tab", "space").
  void keys(const QStringList& keys) const { run(QStringList{QStringLiteral("keys")} + keys); }

 private:
  QString run(const QStringList& args) const {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), _display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("python3"), QStringList{QStringLiteral(DR_SOURCE_DIR "/tests/host/x_windows.py")} + args);
    tool.waitForFinished(30000);
    return QString::fromUtf8(tool.readAllStandardOutput());
  }

  QTemporaryDir _displayFile;
  QProcess _server;
  QString _display;
};

// A user of the computer with a home of their own: documents, configuration, local data.
class Home {
 public:
  QString documents() const { return _home.filePath(QStringLiteral("Documents")); }
  QString lockFile() const { return QDir(documents()).filePath(data_folder_lock::fileName()); }
  QString preferences() const { return _home.filePath(QStringLiteral(".config/notara/preferences.ini")); }
  QString localData() const { return _home.filePath(QStringLiteral(".local/share")); }
  // This computer's locks of folders, left in the local data.
  QStringList hereLocks() const {
    QStringList found;
    QDir data(localData());
    for (const QString& app : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
      found << QDir(data.filePath(app) + QStringLiteral("/folder-locks")).entryList(QDir::Files);
    return found;
  }
  // The preferences files beside the product's one (a file set aside).
  QStringList preferencesFiles() const {
    return QDir(QFileInfo(preferences()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
  }
  QProcessEnvironment environment(const QString& display) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), localData());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("DIZODU_TRACE_FIRST_FRAME"), QStringLiteral("1"));
    if (display.isEmpty()) {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
      env.insert(QStringLiteral("DISPLAY"), display);
    }
    return env;
  }

 private:
  QTemporaryDir _home;
};

// The host executable, started for `home` on `display` (offscreen without one).
class App {
 public:
  App(const Home& home, const QString& display = {}) {
    QDir().mkpath(home.documents());
    _process.setProcessEnvironment(home.environment(display));
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start(QStringLiteral(DR_BIN_DIR "/notara"), QStringList{});
  }
  ~App() {
    if (_process.state() == QProcess::NotRunning) return;
    _process.kill();
    _process.waitForFinished();
  }
  // Whether the output has `line` within the limit (the process still running or not).
  bool says(const QByteArray& line, int limitMs = 90000) {
    spinUntil([&] {
      _output += _process.readAll();
      return _output.contains(line) || _process.state() == QProcess::NotRunning;
    }, limitMs);
    _output += _process.readAll();
    return _output.contains(line);
  }
  void signal(int number) { ::kill(static_cast<pid_t>(_process.processId()), number); }
  // Whether it ended by itself within the limit.
  bool ended() {
    return spinUntil([&] { return _process.state() == QProcess::NotRunning; }, 60000);
  }
  bool running() const { return _process.state() == QProcess::Running; }
  int exitCode() const { return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1; }
  std::string output() {
    _output += _process.readAll();
    return _output.toStdString();
  }

 private:
  QProcess _process;
  QByteArray _output;
};

}  // namespace

// The documents folder's lock of the application from its first frame to its end, and this
// computer's lock of the folder: both go with the application.
void expectTheFolderGivenUp(const Home& home, App& app, const std::function<void()>& end, int exitCode) {
  ASSERT_TRUE(app.says("first-frame")) << app.output();
  EXPECT_TRUE(QFile::exists(home.lockFile()));
  EXPECT_EQ(home.hereLocks().size(), 1);
  end();
  ASSERT_TRUE(app.ended()) << app.output();
  EXPECT_EQ(app.exitCode(), exitCode) << app.output();
  EXPECT_FALSE(QFile::exists(home.lockFile())) << app.output();
  EXPECT_EQ(home.hereLocks(), QStringList());
}

// The signals that end a process from outside (a shutdown or the end of a session, Ctrl-C, a
// terminal gone) quit the application, and the folder is given up.
TEST(HostFolderLock, TheEndingSignalsQuitAndGiveTheFolderUp) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    Home home;
    App app(home);
    expectTheFolderGivenUp(home, app, [&] { app.signal(signal); }, 0);
  }
}

// On a desktop: the window closed as a window manager closes it, and the X session gone (the
// toolkit then exits with status 1).
TEST(HostFolderLock, TheWindowClosedOrTheSessionGoneGivesTheFolderUp) {
  {
    SCOPED_TRACE("the window closed");
    Screen screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    Home home;
    App app(home, screen.display());
    expectTheFolderGivenUp(home, app, [&] { EXPECT_GE(screen.close(QStringLiteral("DizoduRorari")), 1); }, 0);
  }
  {
    SCOPED_TRACE("the X session gone");
    Screen screen;
    ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
    Home home;
    App app(home, screen.display());
    expectTheFolderGivenUp(home, app, [&] { screen.end(); }, 1);
  }
}

// The application's windows on the screen: each "<width>x<height>" of a window of its name.
QStringList appWindows(const Screen& screen) {
  QStringList sizes;
  for (const QString& window : screen.windows())
    if (window.endsWith(QStringLiteral(" DizoduRorari"))) sizes << window.section(QLatin1Char(' '), 0, 0);
  return sizes;
}

bool isSmall(const QString& size) {
  const QStringList sides = size.split(QLatin1Char('x'));
  return sides.size() == 2 && sides[0].toInt() < 700 && sides[1].toInt() < 500;
}

// A lock that names another computer, an empty one and one of NUL bytes: the start shows the
// dialog and nothing else (the application's window stays hidden), and leaves the lock and the
// preferences, with their unreadable line, as they are; closed with Esc, it touches neither. Started
// again, the user opens the folder here with the keyboard (the dialog's second button, then the
// question's): the application's window shows and the folder is this start's, until it ends.
TEST(HostFolderLock, ALockItCannotHoldShowsTheDialogAndIsTakenOnlyWhenTheUserOpensHere) {
  struct Case {
    const char* what;
    QByteArray lock;
    QByteArray said;
  };
  const QList<Case> cases = {
      {"another computer's lock", kOtherComputersLock, "names another computer (clinic-pc-2)"},
      {"an empty lock", QByteArray(), "names another computer (none named)"},
      {"a lock of NUL bytes", QByteArray(64, '\0'), "names another computer (none named)"},
  };
  Screen screen;
  ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    ASSERT_TRUE(lay(home.lockFile(), c.lock));
    ASSERT_TRUE(lay(home.preferences(), kUnreadablePreferences));
    const QStringList preferencesFiles = home.preferencesFiles();
    {
      App app(home, screen.display());
      ASSERT_TRUE(app.says(c.said)) << app.output();
      QStringList windows;
      ASSERT_TRUE(spinUntil([&] { return !(windows = appWindows(screen)).isEmpty(); }, 30000));
      EXPECT_EQ(windows.size(), 1) << windows.join(", ").toStdString();
      EXPECT_TRUE(isSmall(windows.value(0))) << "a small dialog, not the application's window";
      EXPECT_EQ(bytesOf(home.lockFile()), c.lock);
      EXPECT_EQ(bytesOf(home.preferences()), kUnreadablePreferences);
      EXPECT_EQ(home.preferencesFiles(), preferencesFiles) << "nothing set aside";
      EXPECT_TRUE(app.running());
      // Closed with Esc, as the user leaves it.
      ASSERT_TRUE(spinUntil([&] { return screen.focus().startsWith(windows.value(0) + QLatin1Char(' ')); }, 30000));
      screen.keys({QStringLiteral("Escape")});
      ASSERT_TRUE(app.ended()) << app.output();
      EXPECT_EQ(app.exitCode(), 0);
      EXPECT_EQ(bytesOf(home.lockFile()), c.lock) << "another's lock stays";
      EXPECT_EQ(bytesOf(home.preferences()), kUnreadablePreferences);
      EXPECT_EQ(home.hereLocks(), QStringList());
    }
    App app(home, screen.display());
    ASSERT_TRUE(app.says(c.said)) << app.output();
    QString dialog;
    ASSERT_TRUE(spinUntil([&] {
      const QStringList windows = appWindows(screen);
      dialog = windows.value(0);
      return windows.size() == 1 && screen.focus().startsWith(dialog + QLatin1Char(' '));
    }, 30000)) << "the dialog has the keyboard";
    // The close button has the focus; the one before it opens here, and so does the question's.
    screen.keys({QStringLiteral("Shift+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(spinUntil([&] {
      const QString focused = screen.focus();
      return appWindows(screen).size() == 2 && !focused.isEmpty() && !focused.startsWith(dialog + QLatin1Char(' '));
    }, 30000)) << "the question has the keyboard";
    EXPECT_EQ(bytesOf(home.lockFile()), c.lock) << "nothing taken before the answer";
    screen.keys({QStringLiteral("Shift+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(app.says("first-frame")) << app.output();
    QStringList windows;
    EXPECT_TRUE(spinUntil([&] {
      windows = appWindows(screen);
      return windows.size() == 1 && !isSmall(windows[0]);
    }, 30000)) << "only the application's window: " << windows.join(", ").toStdString();
    const QList<QByteArray> lock = bytesOf(home.lockFile()).split('\n');
    EXPECT_EQ(lock.value(2), QSysInfo::machineHostName().toUtf8()) << "the folder is this start's";
    app.signal(SIGTERM);
    ASSERT_TRUE(app.ended()) << app.output();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.lockFile()));
    EXPECT_EQ(home.hereLocks(), QStringList());
  }
}

// Two starts of the application on this computer over one folder: the second shows only the small
// dialog that the first runs, reads the preferences as the first keeps them (it makes, imports and
// sets aside nothing) and ends as it is told; the first's lock is never touched, and it goes with
// the first, whose preferences are still there.
TEST(HostFolderLock, ASecondStartOnThisComputerLeavesTheFirstsLockAndPreferencesAlone) {
  Screen screen;
  ASSERT_FALSE(screen.display().isEmpty()) << "Xvfb did not start";
  Home home;
  App first(home, screen.display());
  ASSERT_TRUE(first.says("first-frame")) << first.output();
  const QByteArray firstsLock = bytesOf(home.lockFile());
  ASSERT_FALSE(firstsLock.isEmpty());
  ASSERT_TRUE(spinUntil([&] { return appWindows(screen).size() == 1; }, 30000));
  // The first's own writes of its start (the built-in health form, chosen) come after its first
  // frame, into its preferences database.
  const QString database = QFileInfo(home.preferences()).absoluteDir().filePath(QStringLiteral("preferences.db"));
  const auto chosenForm = [&database] {
    const QStringList keys = SqlitePreferences(database, SqlitePreferences::Opening::asItStands).keys();
    return std::any_of(keys.cbegin(), keys.cend(),
                       [](const QString& key) { return key.startsWith(QLatin1String("healthForms:selectedId:")); });
  };
  ASSERT_TRUE(spinUntil(chosenForm, 30000));
  // An earlier version's file beside it, as the first's user may find it: a line that cannot be
  // read among them.
  ASSERT_TRUE(lay(home.preferences(), kUnreadablePreferences));
  const QStringList preferencesFiles = home.preferencesFiles();
  {
    App second(home, screen.display());
    ASSERT_TRUE(second.says("already runs for this user")) << second.output();
    QStringList windows;
    ASSERT_TRUE(spinUntil([&] { return (windows = appWindows(screen)).size() == 2; }, 30000)) << second.output();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), isSmall), 1) << windows.join(", ").toStdString();
    EXPECT_TRUE(second.running()) << "it shows that the application runs until the user closes it";
    EXPECT_EQ(bytesOf(home.preferences()), kUnreadablePreferences);
    EXPECT_EQ(home.preferencesFiles(), preferencesFiles) << "nothing set aside";
    second.signal(SIGTERM);
    ASSERT_TRUE(second.ended()) << second.output();
    EXPECT_EQ(second.exitCode(), 0);
  }
  EXPECT_EQ(bytesOf(home.lockFile()), firstsLock);
  EXPECT_EQ(bytesOf(home.preferences()), kUnreadablePreferences);
  EXPECT_EQ(home.preferencesFiles(), preferencesFiles);
  EXPECT_TRUE(chosenForm());
  EXPECT_TRUE(first.running());
  first.signal(SIGTERM);
  ASSERT_TRUE(first.ended()) << first.output();
  EXPECT_FALSE(QFile::exists(home.lockFile()));
  EXPECT_EQ(home.hereLocks(), QStringList());
}

// On Windows the host's window, not one of the toolkit's, is told that the session ends, and the
// process may be ended as soon as its window procedure returns: the engine, which sees the host's
// window messages first, runs the application's endings at once (the folder's lock goes with
// them), once; a session that goes on, or the question before its end, changes nothing.
TEST(HostFolderLock, TheEndOfTheSessionRunsTheApplicationsEndingsBeforeTheHostReturns) {
  engine::ProjectDesc project;
  project.modulePath = DR_PROBES_DIR "/planted_module.so";  // its entry point is never reached here
  std::unique_ptr<engine::ViewController> controller = engine::ViewController::Create(100, 100, project);
  ASSERT_TRUE(controller);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ASSERT_EQ(data_folder_lock::claim(folder.path()), data_folder_lock::Claim::held);
  const QString lockFile = QDir(folder.path()).filePath(data_folder_lock::fileName());
  QObject context;
  int endings = 0;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &context, [&] { ++endings; });

  constexpr unsigned kQueryEndSession = 0x0011;
  constexpr unsigned kEndSession = 0x0016;
  EXPECT_FALSE(controller->HandleTopLevelWindowProc(nullptr, kQueryEndSession, 0, 0));
  EXPECT_FALSE(controller->HandleTopLevelWindowProc(nullptr, kEndSession, 0, 0)) << "the session goes on";
  EXPECT_EQ(endings, 0);
  EXPECT_TRUE(QFile::exists(lockFile));

  EXPECT_EQ(controller->HandleTopLevelWindowProc(nullptr, kEndSession, 1, 0), 0);
  EXPECT_EQ(endings, 1);
  EXPECT_FALSE(QFile::exists(lockFile));
  EXPECT_FALSE(data_folder_lock::isHeld(folder.path()));
  controller->HandleTopLevelWindowProc(nullptr, kEndSession, 1, 0);
  EXPECT_EQ(endings, 1);
}

}  // namespace host_folder_lock_test
