/*
 * Checks the host in two ways: in this process, by calling its path and plugin registration
 * functions directly, and from outside, by running the real executable in a temporary bundle. The
 * process tests choose the module to place in the bundle, start the host from another folder and
 * read what the module printed as "NAME:value" lines, together with the exit code. The bundle must
 * be complete before the run, and its temporary folder has to live until the process has ended.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "engine/channels.h"
#include "engine/engine.h"
#include "host_project.h"
#include "register_plugins.h"
#include "support/test_paths.h"

namespace {

// Lays out a bundle like the build's: bin/notara, the engine library beside it, bin/data/app.so.
struct Bundle {
  QTemporaryDir dir;
  QString bin() const { return dir.path() + "/bin"; }
  QString cwd() const { return dir.path() + "/elsewhere"; }

  // An empty module path leaves bin/data without app.so, and withMediaPlugins=false leaves out
  // just the media library; the rest of the bundle is the same in each case.
  explicit Bundle(const QString& module, bool withMediaPlugins = true) {
    QDir().mkpath(bin() + "/data");
    QDir().mkpath(cwd() + "/data");
    copy(QStringLiteral(DR_BIN_DIR "/notara"), bin() + "/notara");
    copy(QStringLiteral(DR_BIN_DIR "/libdizodu_engine.so"), bin() + "/libdizodu_engine.so");
    if (withMediaPlugins) copy(QStringLiteral(DR_BIN_DIR "/libnotara_media.so"), bin() + "/libnotara_media.so");
    if (!module.isEmpty()) copy(module, bin() + "/data/app.so");
    // A module planted where the program is started from must never be the one loaded.
    copy(QStringLiteral(DR_PROBES_DIR "/planted_module.so"), cwd() + "/data/app.so");
  }
  // QFile::copy does not overwrite, hence the removal first. The permissions are carried over so
  // that the copied host can be executed. The function returns void because ASSERT_TRUE requires
  // it.
  static void copy(const QString& from, const QString& to) {
    QFile::remove(to);
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
    QFile(to).setPermissions(QFile(from).permissions());
  }
  struct Run {
    int exitCode;
    QStringList lines;
    QString err;
  };
  // Starts the host from the other folder, so a module path resolved against the working directory
  // would find the planted module. The offscreen platform makes a display unnecessary. A crash is
  // returned as -1, which keeps it apart from the host's own exit code 1.
  Run run(const QStringList& args) const {
    QProcess p;
    p.setWorkingDirectory(cwd());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(bin() + "/notara", args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
            QString::fromUtf8(p.readAllStandardError())};
  }
};

// Notes the plugin names in the order they are asked for. The registrars are held through
// unique_ptr, so the raw pointers handed out stay valid when the vector grows.
class RecordingEngine : public engine::Engine {
 public:
  engine::PluginRegistrar* GetRegistrarForPlugin(const std::string& name) override {
    names.push_back(name);
    registrars.push_back(std::make_unique<engine::PluginRegistrar>(name));
    return registrars.back().get();
  }
  void SetNextFrameCallback(std::function<void()>) override {}
  void ReloadSystemFonts() override {}
  std::vector<std::string> RegistrarNames() const override { return names; }
  std::vector<std::string> names;
  std::vector<std::unique_ptr<engine::PluginRegistrar>> registrars;
};

}  // namespace

TEST(HostProject, PathsInsideTheDataFolder) {
  // A relative data folder stays relative in the results; nothing here needs the files to exist.
  HostProject p = MakeProjectPaths(u"data");
  EXPECT_EQ(Utf16ToUtf8(p.modulePath), "data/app.so");
  EXPECT_EQ(Utf16ToUtf8(p.icuDataPath), "data/icudtl.dat");
  EXPECT_EQ(Utf16ToUtf8(p.assetsPath), "data/engine_assets");
  EXPECT_TRUE(p.entrypoint.empty());
  EXPECT_TRUE(p.entrypointArgs.empty());
  // The OR is 0 only if all three options are 0.
  EXPECT_EQ(p.engineOptions[0] | p.engineOptions[1] | p.engineOptions[2], 0);
}

TEST(HostPlugins, FourteenRegistrationsInAlphabeticalOrder) {
  RecordingEngine e;
  RegisterAllPlugins(&e);
  // Stops the test on a wrong count, since the accesses by position below need a filled list.
  ASSERT_EQ(e.names.size(), 14u);
  EXPECT_TRUE(std::is_sorted(e.names.begin(), e.names.end()));
  EXPECT_EQ(e.names.front(), "AudioPlayerPlugin");
  EXPECT_EQ(e.names[4], "FirebaseAuthPlugin");
  EXPECT_EQ(e.names.back(), "WindowManagerPlugin");
}

TEST(HostProcess, LoadsTheModuleBesideTheExecutableAndPassesUtf8Arguments) {
  Bundle b(QStringLiteral(DR_PROBES_DIR "/probe_module.so"));
  // Letters outside ASCII show whether the encoding survives, and the space inside the second
  // argument shows that it is not split: the module joins what it received with "|", so three
  // arguments must give two bars.
  auto r = b.run({QString::fromUtf8("första"), "--two words", QString::fromUtf8("ліки")});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(r.lines.contains("PLANTED"));
  EXPECT_TRUE(r.lines.contains(QString::fromUtf8("ARGS:första|--two words|ліки"))) << r.lines.join("\n").toStdString();
  // Plugins answer the module's very first call; the window stays hidden until the first frame.
  EXPECT_TRUE(r.lines.contains("VISIBLE_AT_ENTRY:false"));
  EXPECT_TRUE(r.lines.contains("WM:ok"));
  EXPECT_TRUE(r.lines.contains("VISIBLE_BEFORE_ROOT:false"));
  EXPECT_TRUE(r.lines.contains("VISIBLE_LATER:true"));
  EXPECT_TRUE(r.lines.contains("TITLE:DizoduRorari"));
  // The module's least size and the host's first size (1100x720 and 1280x720), each no larger than
  // the screen's room for windows, and the window within that room.
  const QRegularExpression rect(QStringLiteral("^(\\w+):(-?\\d+),(-?\\d+),(\\d+)x(\\d+)$"));
  // Turns a line such as "ROOM:0,0,800x600" into QRect(0, 0, 800, 600). Positions may be negative,
  // sizes may not. Without a matching line the result is a null rectangle, which the assertion on
  // the room catches.
  const auto rectOf = [&](const char* name) {
    for (const QString& line : r.lines)
      if (const QRegularExpressionMatch m = rect.match(line); m.hasMatch() && m.captured(1) == QLatin1String(name))
        return QRect(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
    return QRect();
  };
  const QRect room = rectOf("ROOM");
  const QRect geometry = rectOf("GEOMETRY");
  ASSERT_FALSE(room.isEmpty()) << r.lines.join("\n").toStdString();
  // boundedTo takes the smaller value for each side: a room of 800x600 gives 800x600 for both the
  // least and the first size, one of 1920x1050 leaves 1100x720 and 1280x720.
  const QSize least = QSize(1100, 720).boundedTo(room.size());
  EXPECT_TRUE(r.lines.contains(QStringLiteral("MINSIZE:%1x%2").arg(least.width()).arg(least.height())))
      << r.lines.join("\n").toStdString();
  EXPECT_EQ(geometry.size(), QSize(1280, 720).boundedTo(room.size())) << r.lines.join("\n").toStdString();
  EXPECT_TRUE(room.contains(geometry)) << r.lines.join("\n").toStdString();
  // The media plugins' library is loaded at the first call on one of their channels, not at start,
  // and the plugin itself answers that call.
  EXPECT_TRUE(r.lines.contains("MEDIA_AT_ENTRY:false")) << r.lines.join("\n").toStdString();
  // This answer comes from the plugin's own check of the arguments; with the library absent the
  // same call gives "channel-error", as the next test expects.
  EXPECT_TRUE(r.lines.contains("AUDIO:bad-args")) << r.lines.join("\n").toStdString();
  EXPECT_TRUE(r.lines.contains("MEDIA_AFTER_CALL:true"));
  // Work the module leaves for after the first frame runs once the window shows, not before.
  EXPECT_TRUE(r.lines.contains("AFTER_FIRST_FRAME_AT_ONCE:false"));
  EXPECT_TRUE(r.lines.contains("AFTER_FIRST_FRAME:visible")) << r.lines.join("\n").toStdString();
  // Positions in the output stand for order in time. A line that was never printed has index -1,
  // so its absence fails here too.
  EXPECT_GT(r.lines.indexOf("AFTER_FIRST_FRAME:visible"), r.lines.indexOf("VISIBLE_BEFORE_ROOT:false"));
}

TEST(HostProcess, WithoutTheMediaPluginsLibraryTheirChannelsFailAndTheRestRuns) {
  Bundle b(QStringLiteral(DR_PROBES_DIR "/probe_module.so"), /*withMediaPlugins=*/false);
  auto r = b.run({});
  // A missing media library must not keep the host from starting or from ending normally.
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.lines.contains("AUDIO:channel-error")) << r.lines.join("\n").toStdString();
  EXPECT_TRUE(r.lines.contains("WM:ok"));
  EXPECT_TRUE(r.lines.contains("VISIBLE_LATER:true"));
}

TEST(HostProcess, MissingBrokenOrForeignModuleGivesExitCodeOne) {
  {
    // With no module in the bundle, the planted one is the only app.so around: a fallback to the
    // working directory would print PLANTED instead of failing.
    Bundle b(QString{});
    auto r = b.run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.lines.contains("PLANTED"));
  }
  {
    QTemporaryDir t;
    QFile f(t.path() + "/broken.so");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a shared library");
    // Closing writes the buffered text out before the bundle copies the file.
    f.close();
    Bundle b(f.fileName());
    EXPECT_EQ(b.run({}).exitCode, 1);
  }
  {
    Bundle b(QStringLiteral(DR_PROBES_DIR "/probe_no_entry.so"));
    // The code must be exactly 1: a crash while loading would come back as -1 and fail the test.
    EXPECT_EQ(b.run({}).exitCode, 1);
  }
}
