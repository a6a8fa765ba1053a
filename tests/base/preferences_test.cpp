#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include "base/prefs/preferences.h"
#include "base/prefs/read_only_preferences.h"
#include "support/full_file_system.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace preferences_test {

TEST(SettingsPreferences, KeysStayFlatAndValuesKeepTheirTypesAcrossReopen) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/prefs.ini";
  {
    SettingsPreferences p(path);
    p.setString("recTemplateId:a/b\\c.wav", "t1");
    p.setString("recTemplateId:a", "other");
    p.setBool("desktopSidebarCollapsed", true);
    p.setDouble("speakerThresholdOverride", 0.61);
    p.setStringList("analyticsReportBlockOrder", {"revenue", "claims"});
    p.setStringList("odoDismissed:u:r", {"one"});
  }
  SettingsPreferences p(path);
  EXPECT_EQ(p.getString("recTemplateId:a/b\\c.wav"), "t1");
  EXPECT_EQ(p.getString("recTemplateId:a"), "other");
  EXPECT_FALSE(p.getString("recTemplateId:a/b").has_value());
  EXPECT_EQ(p.getBool("desktopSidebarCollapsed"), true);
  EXPECT_DOUBLE_EQ(*p.getDouble("speakerThresholdOverride"), 0.61);
  EXPECT_EQ(p.getStringList("analyticsReportBlockOrder"), (QStringList{"revenue", "claims"}));
  EXPECT_EQ(p.getStringList("odoDismissed:u:r"), QStringList{"one"});
  EXPECT_FALSE(p.getBool("missing").has_value());
  p.remove("recTemplateId:a/b\\c.wav");
  EXPECT_FALSE(p.contains("recTemplateId:a/b\\c.wav"));
  EXPECT_TRUE(p.contains("recTemplateId:a"));
}

TEST(SettingsPreferences, ListsReadBackAsStoredAcrossReopenEvenWhenEmpty) {
  const struct {
    const char* name;
    QStringList list;
  } cases[] = {
      {"empty", {}},
      {"one item", {"a"}},
      {"one empty item", {""}},
      {"two items", {"a", "b, c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.ini";
    EXPECT_TRUE(SettingsPreferences(path).setStringList("analyticsReportHiddenBlocks", c.list));
    SettingsPreferences reopened(path);
    EXPECT_EQ(reopened.getStringList("analyticsReportHiddenBlocks"), std::optional<QStringList>(c.list));
    EXPECT_FALSE(reopened.getStringList("analyticsReportBlockOrder").has_value()) << "absent stays absent";
  }
  // As another run finds it in the file (this process keeps its own writes in memory).
  QTemporaryDir dir;
  QFile file(dir.path() + "/prefs.ini");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[General]\nanalyticsReportHiddenBlocks=@Invalid()\nanalyticsReportBlockOrder=a, b\n");
  file.close();
  SettingsPreferences fromFile(file.fileName());
  EXPECT_EQ(fromFile.getStringList("analyticsReportHiddenBlocks"), std::optional<QStringList>(QStringList()));
  EXPECT_EQ(fromFile.getStringList("analyticsReportBlockOrder"), (QStringList{"a", "b"}));
}

TEST(SettingsPreferences, AWriteThatCannotBeStoredIsLoggedByKeyAndReported) {
  QTemporaryDir dir;
  QFile blocker(dir.path() + "/not-a-folder");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The file's folder is a plain file: no write can succeed, whoever runs the test.
  SettingsPreferences p(blocker.fileName() + "/prefs.ini");
  LogCapture log;
  EXPECT_FALSE(p.setString("odoFindings:u1:p1", "secret finding"));
  EXPECT_FALSE(p.remove("odoFindings:u1:p1"));
  EXPECT_THROW(p.write("appLocale", QStringLiteral("sv")), PreferencesWriteError);
  try {
    p.erase("appLocale");
    ADD_FAILURE() << "expected a failure";
  } catch (const PreferencesWriteError& e) {
    EXPECT_EQ(e.key(), "appLocale");
  }
  const QStringList lines = log.startingWith("Could not write the preference");
  ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].contains("odoFindings:u1:p1"));
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains("secret")) << line.toStdString();

  // A store that can be written again takes the next write.
  QTemporaryDir good;
  SettingsPreferences ok(good.path() + "/prefs.ini");
  EXPECT_TRUE(ok.setString("appLocale", "sv"));
  EXPECT_NO_THROW(ok.write("appLocale", QStringLiteral("en")));
  EXPECT_EQ(ok.getString("appLocale"), "en");
}

// The store holds patient data (chart copies): nobody but its owner may read the file, from its
// first byte on, also after QSettings has replaced it, and an older file is tightened when opened.
TEST(SettingsPreferences, TheFileIsReadableByItsOwnerOnly) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "the folder under the user's profile restricts access on Windows";
#endif
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther;
  QTemporaryDir dir;
  const QString older = dir.path() + "/older.ini";
  QFile file(older);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[General]\nappLocale=sv\n");
  file.close();
  ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther));

  const QStringList paths{dir.path() + "/new/folder/prefs.ini", older};
  for (const QString& path : paths) {
    SCOPED_TRACE(path.toStdString());
    SettingsPreferences prefs(path);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions()) << "when opened";
    for (const char* value : {R"([{"id":"f1","fdi":16}])", "[]"}) {
      ASSERT_TRUE(prefs.setString("odoFindings:u1:p1", value));
      EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions()) << "after a write";
      EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
    }
    EXPECT_EQ(SettingsPreferences(path).getString("odoFindings:u1:p1"), "[]");
  }
  EXPECT_EQ(SettingsPreferences(older).getString("appLocale"), "sv") << "the older file's entries stay";
  for (const char* folder : {"/new", "/new/folder"})
    EXPECT_EQ(QFile::permissions(dir.path() + folder) & others, QFileDevice::Permissions()) << "the folders made for it";
}

namespace {
QByteArray contentOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void lay(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

// A line QSettings cannot read made every later write report a failure for the life of the store,
// while the value was written. The file is set aside once (its bytes kept, a log line naming it),
// the preferences that could be read stay, and writes report their own outcome again.
TEST(SettingsPreferences, AFileWithALineThatCannotBeReadIsSetAsideOnceAndWritesSucceedAgain) {
  struct Case {
    const char* name;
    const char* badLine;
    bool laterKeyKept;  // the key after the bad line, which a broken section line puts in a group
  };
  // A broken section line hides nothing: this store writes one section, which every section line
  // stands for.
  const Case cases[] = {
      {"a line without '='", "this line is no entry", true},
      {"a broken section line", "[Broken", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    const QByteArray original = QByteArray("[General]\nappLocale=sv\n") + c.badLine + "\nthemeMode=dark\n";
    lay(path, original);

    LogCapture log;
    {
      SettingsPreferences prefs(path);
      EXPECT_EQ(prefs.getString("appLocale"), "sv");
      EXPECT_EQ(prefs.getString("themeMode").has_value(), c.laterKeyKept);
      for (const char* locale : {"en", "uk", "ar"}) EXPECT_TRUE(prefs.setString("appLocale", locale)) << locale;
      EXPECT_NO_THROW(prefs.write("odoFindings:u1:p1", QStringLiteral("[]")));
      EXPECT_TRUE(prefs.remove("odoFindings:u1:p1"));
    }
    EXPECT_TRUE(log.startingWith("Could not write the preference").isEmpty());
    const QStringList setAside = log.startingWith("The preferences file could not be read in full");
    ASSERT_EQ(setAside.size(), 1) << log.messages().join('\n').toStdString();
    const QStringList aside = QDir(dir.path()).entryList(QStringList{"prefs.unreadable-*.ini"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(setAside[0].contains(aside[0])) << setAside[0].toStdString();
    EXPECT_EQ(contentOf(dir.filePath(aside[0])), original) << "the file set aside keeps every byte";

    // The file written now reads without a fault: opened again, nothing more is set aside.
    SettingsPreferences again(path);
    EXPECT_EQ(again.getString("appLocale"), "ar");
    EXPECT_EQ(again.getString("themeMode").has_value(), c.laterKeyKept);
    EXPECT_TRUE(again.setString("appLocale", "sv"));
    EXPECT_EQ(log.startingWith("The preferences file could not be read in full").size(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{"prefs.unreadable-*.ini"}, QDir::Files).size(), 1);
  }
}

// On a file system with no free block, a file with a line that cannot be read stays as it was,
// byte for byte and alone (nothing set aside, nothing emptied), so that the next start finds every
// preference again; the log says so and the readable preferences are in use. Once there is room,
// the next write sets the file aside and lands with the readable preferences.
TEST(SettingsPreferencesFullDisk, AFileWithALineThatCannotBeReadStaysAsItWasUntilThereIsRoom) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath("preferences.ini");
  const QByteArray original =
      "[General]\nappLocale=sv\nodoFindings%3Au1%3Ap1=chart copy\nthis line is no entry\nthemeMode=dark\n";
  lay(path, original);
  auto files = [&] { return QDir(disk.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); };
  const QStringList before = files();
  ASSERT_TRUE(disk.fill());

  LogCapture log;
  SettingsPreferences prefs(path);
  EXPECT_EQ(prefs.getString("appLocale"), "sv");
  EXPECT_EQ(prefs.getString("odoFindings:u1:p1"), "chart copy");
  EXPECT_FALSE(prefs.setString("appLocale", "en"));
  EXPECT_FALSE(prefs.remove("themeMode"));
  EXPECT_EQ(contentOf(path), original);
  EXPECT_EQ(files(), before) << "nothing set aside, no copy left";
  const QStringList kept = log.startingWith("The preferences file could not be read in full and could not be set aside");
  ASSERT_EQ(kept.size(), 1) << log.messages().join('\n').toStdString();
  EXPECT_TRUE(kept[0].contains("kept as it is")) << kept[0].toStdString();
  EXPECT_EQ(log.startingWith("Could not write the preference").size(), 2);

  disk.release();
  EXPECT_TRUE(prefs.setString("odoDismissed:u1:p1", "x"));
  EXPECT_EQ(log.startingWith("The preferences file could not be read in full: set aside as").size(), 1);
  const QStringList aside = QDir(disk.path()).entryList(QStringList{"preferences.unreadable-*.ini"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(contentOf(disk.filePath(aside[0])), original);
  EXPECT_EQ(files(), QStringList({"preferences.ini", aside[0]}));
  SettingsPreferences next(path);
  EXPECT_EQ(next.getString("appLocale"), "en") << "the change made while the disk was full";
  EXPECT_FALSE(next.contains("themeMode"));
  EXPECT_EQ(next.getString("odoFindings:u1:p1"), "chart copy");
  EXPECT_EQ(next.getString("odoDismissed:u1:p1"), "x");
}

// The file made unreadable by someone else while the store is open: the next write, which landed,
// is judged by itself, not by the read QSettings made before it.
TEST(SettingsPreferences, AWriteAfterTheFileWasMadeUnreadableWhileOpenIsJudgedByItself) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.ini");
  SettingsPreferences prefs(path);
  ASSERT_TRUE(prefs.setString("appLocale", "sv"));
  const QByteArray broken = "[General]\nappLocale=uk\n[Broken\nthemeMode=dark\n";
  lay(path, broken);

  LogCapture log;
  EXPECT_TRUE(prefs.setString("odoFindings:u1:p1", "[]"));
  EXPECT_TRUE(prefs.setString("appLocale", "en"));
  EXPECT_TRUE(log.startingWith("Could not write the preference").isEmpty()) << log.messages().join('\n').toStdString();
  SettingsPreferences reopened(path);
  EXPECT_EQ(reopened.getString("appLocale"), "en");
  EXPECT_EQ(reopened.getString("odoFindings:u1:p1"), "[]");
}

// A write killed between QSettings' temporary copy and its rename leaves the whole file's copy
// ("prefs.ini.XXXXXX") for good: the store removes it when it opens, unless another process holds
// the lock QSettings takes while writing. Other files of the folder stay.
TEST(SettingsPreferences, ACopyLeftByAWriteCutShortIsRemovedWhenTheStoreOpens) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.ini");
  lay(path, "[General]\nappLocale=sv\n");
  const QString copy = dir.filePath("prefs.ini.aB3dE9");
  for (const QString& name : {copy, dir.filePath("prefs.ini.backup"), dir.filePath("other.ini.aB3dE9")})
    lay(name, "[General]\nodoFindings%3Au1%3Ap1=patient text\n");

  {
    QLockFile writing(path + ".lock");
    ASSERT_TRUE(writing.tryLock(0));
    SettingsPreferences whileWritten(path);
    EXPECT_TRUE(QFile::exists(copy)) << "another process may still be writing it";
  }
  // The writer was killed: its lock names a process that is gone.
  lay(path + ".lock", "2147483646\nnotara\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  SettingsPreferences prefs(path);
  EXPECT_FALSE(QFile::exists(copy));
  EXPECT_TRUE(QFile::exists(dir.filePath("prefs.ini.backup")));
  EXPECT_TRUE(QFile::exists(dir.filePath("other.ini.aB3dE9")));
  EXPECT_EQ(prefs.getString("appLocale"), "sv");
}

// The read-only reader makes its private copy beside the file, in a folder of its process's own,
// and leaves nothing behind; such a folder a killed process left goes when the store next opens,
// while the folder of a process that runs stays.
TEST(ReadOnlyPreferences, ReadsThroughAPrivateCopyThatGoesWithItOrWithTheNextStart) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.ini");
  lay(path, "[General]\nappLocale=sv\n");
  EXPECT_EQ(ReadOnlyPreferences(path).getString("appLocale"), "sv");
  EXPECT_EQ(ReadOnlyPreferences(path).getString("appLocale"), "sv");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"prefs.ini"});

  const QString gone = path + ".rewrite-2147483646";
  const QString running = path + ".rewrite-1";
  for (const QString& folder : {gone, running}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    lay(folder + "/read-only-1.ini", "[General]\nodoFindings%3Au1%3Ap1=patient text\n");
  }
  SettingsPreferences store(path);
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_TRUE(QFileInfo::exists(running));
}

}  // namespace preferences_test
