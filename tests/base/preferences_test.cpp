// The product's preferences store on its database: values keep their kinds across starts, writes
// that do not land say so and change nothing, the file is its owner's only, a start beside the one
// that holds the data folder shares the store, and the first start imports the earlier INI file
// once and leaves it as it was.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "base/prefs/ini_entries.h"
#include "base/prefs/ini_import.h"
#include "base/files/set_aside.h"
#include "base/prefs/sqlite_preferences.h"
#include "base/time/app_clock.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"
#include "support/full_file_system.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace preferences_test {

namespace {

using damage_sweep::bytesOf;
using damage_sweep::lay;

// The earlier version's file, as its settings library wrote it: keys escaped as it escaped them.
void writeEarlierFile(const QString& path, const QList<std::pair<QString, QVariant>>& values) {
  QSettings settings(path, QSettings::IniFormat);
  for (const auto& [key, value] : values) settings.setValue(ini_import::escapeKey(key), value);
  settings.sync();
  ASSERT_EQ(settings.status(), QSettings::NoError);
}

}  // namespace

TEST(SqlitePreferences, KeysStayFlatAndValuesKeepTheirKindsAcrossReopen) {
  const struct {
    const char* key;
    QVariant value;
  } cases[] = {
      {"recTemplateId:a/b\\c%2F.wav", QStringLiteral("t1")},
      {"recTemplateId:a", QStringLiteral("other")},
      {"tolbekLocalTemplateOverrideText", QStringLiteral("Rad ett\nrad två, \"citat\" \\ ;")},
      {"appLocale", QString()},
      {"desktopSidebarCollapsed", true},
      {"tour_optout", false},
      {"speakerThresholdOverride", 0.61},
      {"knownCount", qint64(1) << 40},
      {"analyticsReportBlockOrder", QStringList{"revenue", "claims, more"}},
      {"analyticsReportHiddenBlocks", QStringList()},
      {"odoDismissed:u:r", QStringList{""}},
  };
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.db");
  {
    SqlitePreferences p(path);
    for (const auto& c : cases) EXPECT_TRUE(p.setValue(c.key, c.value)) << c.key;
  }
  SqlitePreferences p(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::optional<QVariant> read = p.value(c.key);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->typeId(), c.value.typeId() == QMetaType::Int ? int(QMetaType::LongLong) : c.value.typeId());
    EXPECT_EQ(*read, c.value);
  }
  EXPECT_FALSE(p.getString("recTemplateId:a/b").has_value());
  EXPECT_FALSE(p.getBool("missing").has_value());
  EXPECT_EQ(p.keys().size(), int(std::size(cases)));
  EXPECT_TRUE(p.remove("recTemplateId:a/b\\c%2F.wav"));
  EXPECT_FALSE(p.contains("recTemplateId:a/b\\c%2F.wav"));
  EXPECT_TRUE(p.contains("recTemplateId:a"));
}

// A write the store cannot take (its folder is a plain file; a read-only file) says so by its key,
// never its value, and leaves what was stored.
TEST(SqlitePreferences, AWriteThatCannotBeStoredIsLoggedByKeyAndReported) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  LogCapture log;
  SqlitePreferences p(blocker.fileName() + "/preferences.db");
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

  if (geteuid() == 0) return;  // root writes a read-only file all the same
  const QString path = dir.filePath("preferences.db");
  {
    SqlitePreferences writable(path);
    ASSERT_TRUE(writable.setString("appLocale", "sv"));
  }
  for (const QString& name : QStringList{path, path + "-wal", path + "-shm"})
    if (QFile::exists(name)) QFile::setPermissions(name, QFileDevice::ReadOwner);
  SqlitePreferences readOnly(path);
  EXPECT_FALSE(readOnly.setString("appLocale", "en"));
  EXPECT_EQ(readOnly.getString("appLocale"), "sv");
}

// The store holds patient data (chart copies): nobody but its owner may read its files, from their
// first byte on, and the files of an earlier start that others could read are tightened.
TEST(SqlitePreferences, TheFilesAreReadableByTheirOwnerOnly) {
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther;
  QTemporaryDir dir;
  const QString path = dir.filePath("config/preferences.db");
  const auto expectPrivate = [&] {
    for (const QString& name : QStringList{path, path + "-wal", path + "-shm"}) {
      ASSERT_TRUE(QFile::exists(name)) << name.toStdString();
      EXPECT_FALSE(QFile::permissions(name) & others) << name.toStdString();
    }
    EXPECT_FALSE(QFile::permissions(QFileInfo(path).absolutePath()) & others);
  };
  {
    SqlitePreferences p(path);
    ASSERT_TRUE(p.setString("odoFindings:u:p", "[]"));
    expectPrivate();
  }
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
  SqlitePreferences reopened(path);
  ASSERT_TRUE(reopened.setString("odoFindings:u:p", "[1]"));
  expectPrivate();
}

// A start beside the one that holds the data folder (the "already open" dialog) reads and writes
// the same store through the database's own locking: each sees the other's writes at once.
TEST(SqlitePreferences, AStartBesideItSharesTheStoreAndMakesNothing) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.db");
  {
    SqlitePreferences beforeAny(path, SqlitePreferences::Opening::asItStands);
    EXPECT_FALSE(beforeAny.getString("appLocale").has_value());
    EXPECT_FALSE(beforeAny.setString("appLocale", "sv")) << "it makes no database";
    EXPECT_FALSE(QFile::exists(path));
  }
  SqlitePreferences own(path);
  ASSERT_TRUE(own.setString("appLocale", "sv"));
  SqlitePreferences beside(path, SqlitePreferences::Opening::asItStands);
  EXPECT_EQ(beside.getString("appLocale"), "sv");
  ASSERT_TRUE(beside.setString("themeMode", "dark"));
  EXPECT_EQ(own.getString("themeMode"), "dark");
  ASSERT_TRUE(own.setString("appLocale", "uk"));
  EXPECT_EQ(beside.getString("appLocale"), "uk");
}

// A write that cannot have its turn (another process holds the database past the store's bounded
// wait) is said and changes nothing; the next one lands.
TEST(SqlitePreferences, AWriteThatCannotGetItsTurnIsSaidAndNotLost) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.db");
  SqlitePreferences p(path);
  ASSERT_TRUE(p.setString("appLocale", "sv"));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  LogCapture log;
  EXPECT_THROW(p.write("appLocale", QStringLiteral("en")), PreferencesWriteError);
  EXPECT_EQ(log.startingWith("Could not write the preference appLocale to " + path + " (another process held").size(), 1)
      << log.messages().join('\n').toStdString();
  EXPECT_EQ(p.getString("appLocale"), "sv") << "reads do not wait for a writer";
  // Said to the user, naming the file, until a write lands again.
  ASSERT_TRUE(spinUntil([&] { return p.problem.value().has_value(); }));
  EXPECT_EQ(p.problem.value()->kind, PreferencesProblem::Kind::notSaved);
  EXPECT_EQ(p.problem.value()->file, path);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_NO_THROW(p.write("appLocale", QStringLiteral("en")));
  EXPECT_EQ(p.getString("appLocale"), "en");
  EXPECT_TRUE(spinUntil([&] { return !p.problem.value().has_value(); }));
}

// On a really full disk a write is refused and said, and what was stored stays, in this run and
// the next; once there is room writes land again.
TEST(SqlitePreferencesFullDisk, AWriteIsRefusedAndNothingChanges) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString path = disk.filePath("preferences.db");
  const QString big(256 * 1024, QLatin1Char('x'));
  {
    SqlitePreferences p(path);
    ASSERT_TRUE(p.setString("healthFormDraft:u", "before"));
    ASSERT_TRUE(disk.fill());
    LogCapture log;
    EXPECT_THROW(p.write("healthFormDraft:u", big), PreferencesWriteError);
    EXPECT_EQ(log.startingWith("Could not write the preference healthFormDraft:u").size(), 1)
        << log.messages().join('\n').toStdString();
    EXPECT_EQ(p.getString("healthFormDraft:u"), "before");
  }
  {
    SqlitePreferences next(path);
    EXPECT_EQ(next.getString("healthFormDraft:u"), "before");
    disk.release();
    EXPECT_NO_THROW(next.write("healthFormDraft:u", big));
  }
  EXPECT_EQ(SqlitePreferences(path).getString("healthFormDraft:u"), big);
}

// The earlier INI file is imported once, whole: every key with the value its library reads, lists
// and flags as it gave them back; the file is left byte for byte and never read again.
TEST(SqlitePreferencesImport, TheEarlierFileIsImportedOnceAndLeftAsItWas) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("preferences.ini");
  const QList<std::pair<QString, QVariant>> earlier = {
      {"appLocale", QStringLiteral("sv")},
      {"desktopSidebarCollapsed", true},
      {"speakerThresholdOverride", 0.75},
      {"analyticsReportBlockOrder", QStringList{"a", "b, c"}},
      {"analyticsReportHiddenBlocks", QStringList()},
      {"recTemplateText:a/b\\c.wav", QStringLiteral("Rad ett\nrad två; \"citat\"")},
      {"visitAudit:uidAnna", QStringLiteral(R"({"autoAudit":true,"profiles":[{"id":"p1"}]})")},
  };
  writeEarlierFile(ini, earlier);
  const QByteArray before = bytesOf(ini);
  const QDateTime modified = QFileInfo(ini).lastModified();
  const QString path = dir.filePath("preferences.db");
  {
    LogCapture log;
    EXPECT_TRUE(SqlitePreferences::importWaits(path));
    EXPECT_EQ(SqlitePreferences::importEarlier(path), std::nullopt);
    EXPECT_FALSE(SqlitePreferences::importWaits(path));
    SqlitePreferences p(path);
    EXPECT_EQ(log.startingWith("Preferences imported from " + ini).size(), 1) << log.messages().join('\n').toStdString();
    EXPECT_EQ(p.getString("appLocale"), "sv");
    EXPECT_EQ(p.getBool("desktopSidebarCollapsed"), true);
    EXPECT_DOUBLE_EQ(p.getDouble("speakerThresholdOverride").value_or(0), 0.75);
    EXPECT_EQ(p.getStringList("analyticsReportBlockOrder"), (QStringList{"a", "b, c"}));
    EXPECT_EQ(p.getStringList("analyticsReportHiddenBlocks"), QStringList());
    EXPECT_EQ(p.getString("recTemplateText:a/b\\c.wav"), "Rad ett\nrad två; \"citat\"");
    EXPECT_EQ(p.getString("visitAudit:uidAnna"), earlier[6].second.toString());
    EXPECT_EQ(p.keys().size(), earlier.size());
    // Each value is stored once: the file itself stays the original of what it held.
    EXPECT_EQ(p.storedBytes("visitAudit:uidAnna"), earlier[6].second.toString().toUtf8());
    ASSERT_TRUE(p.setString("appLocale", "uk"));
  }
  EXPECT_EQ(bytesOf(ini), before);
  EXPECT_EQ(QFileInfo(ini).lastModified(), modified);
  // The file changed afterwards (an older version run again) is not imported a second time.
  writeEarlierFile(ini, {{"appLocale", QStringLiteral("en")}, {"themeMode", QStringLiteral("dark")}});
  LogCapture log;
  EXPECT_FALSE(SqlitePreferences::importWaits(path));
  EXPECT_EQ(SqlitePreferences::importEarlier(path), std::nullopt);
  SqlitePreferences again(path);
  EXPECT_TRUE(log.startingWith("Preferences imported").isEmpty());
  EXPECT_EQ(again.getString("appLocale"), "uk");
  EXPECT_FALSE(again.contains("themeMode"));
}

// An earlier file that does not read whole (a line that is no entry, a key under a section of its
// own) is kept aside as it stood, once, and named; what its library reads is imported, and the file
// itself stays as it was.
TEST(SqlitePreferencesImport, ADamagedEarlierFileIsKeptAsItStoodOnce) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("preferences.ini");
  const QByteArray damaged = "[General]\nappLocale=sv\nthemeMode=dark\x01\n\"broken\n[Gen\"eral]\ntour_optout=true\n";
  lay(ini, damaged);
  for (int start = 0; start < 2; ++start) {
    EXPECT_EQ(SqlitePreferences::importEarlier(dir.filePath("preferences.db")), std::nullopt);
    SqlitePreferences p(dir.filePath("preferences.db"));
    EXPECT_EQ(p.getString("appLocale"), "sv");
    EXPECT_EQ(p.getBool("tour_optout"), true) << "a key under a damaged section line";
    const QList<set_aside::Copy> copies = set_aside::copiesIn(dir.path());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].file, "preferences.ini");
    EXPECT_EQ(bytesOf(copies[0].path), damaged);
    EXPECT_EQ(bytesOf(ini), damaged);
  }
}

// Where the database cannot be made (a really full disk), the earlier file stays in use: its values
// are read, every write is refused at once and the user is told, naming the file; once there is
// room the import is tried again on its schedule (not at every write), made whole, and writes land.
TEST(SqlitePreferencesImportFullDisk, TheEarlierFileStaysInUseUntilTheImportCanBeMade) {
  FullFileSystem disk;
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  const QString ini = disk.filePath("preferences.ini");
  const QString path = disk.filePath("preferences.db");
  writeEarlierFile(ini, {{"appLocale", QStringLiteral("sv")},
                         {"odoFindings:u:p", QString(64 * 1024, QLatin1Char('f'))}});
  const QByteArray before = bytesOf(ini);
  ASSERT_TRUE(disk.fill());
  LogCapture log;
  EXPECT_TRUE(SqlitePreferences::importEarlier(path).has_value()) << "no room to make it";
  SqlitePreferences p(path);
  EXPECT_EQ(p.getString("appLocale"), "sv");
  EXPECT_EQ(p.keys().size(), 2);
  ASSERT_TRUE(spinUntil([&] { return p.problem.value().has_value(); }));
  EXPECT_EQ(p.problem.value()->kind, PreferencesProblem::Kind::notInUse);
  EXPECT_EQ(p.problem.value()->file, path);
  EXPECT_THROW(p.write("themeMode", QStringLiteral("dark")), PreferencesWriteError);
  EXPECT_FALSE(log.startingWith("Could not write the preference themeMode").isEmpty());
  disk.release();
  EXPECT_FALSE(p.setString("themeMode", QStringLiteral("dark"))) << "tried again on its schedule only";
  const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
  AppClock::setNowForTesting([later] { return later; });
  const bool landed = spinUntil([&] { return p.setString("themeMode", QStringLiteral("dark")); });
  AppClock::setNowForTesting({});
  ASSERT_TRUE(landed);
  EXPECT_TRUE(spinUntil([&] { return !p.problem.value().has_value(); }));
  EXPECT_EQ(p.getString("appLocale"), "sv");
  EXPECT_EQ(p.getString("odoFindings:u:p")->size(), 64 * 1024);
  EXPECT_EQ(bytesOf(ini), before);
  EXPECT_EQ(SqlitePreferences(path).getString("themeMode"), "dark");
}

}  // namespace preferences_test
