// The product's preferences store on its database: values keep their kinds across starts, writes
// that do not land say so and change nothing, the file is its owner's only, a start beside the one
// that holds the data folder shares the store, and the first start imports the earlier INI file
// once and leaves it as it was.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCoreApplication>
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


// The full check waits for the app to ask for it (after its first frame): opening a database whose
// key index a damaged byte made miss a key reads only what opening needs, and the key is missing
// until the check has built the index again from its table; then it reads, and the store says that
// values read before may have been missing. A write that meets the damage first asks for the check
// itself.
TEST(SqlitePreferences, TheFullCheckRunsWhenAskedOrWhenAWriteMeetsDamage) {
  for (const bool askedByTheApp : {true, false}) {
    SCOPED_TRACE(askedByTheApp ? "asked for" : "met by a write");
    QTemporaryDir dir;
    const QString path = dir.filePath("preferences.db");
    {
      SqlitePreferences p(path);
      ASSERT_TRUE(p.setString("visitAudit:uidAnna", R"({"autoAudit":false})"));
      ASSERT_TRUE(p.setString("appLocale", "sv"));
    }
    // The index's copy of the key, changed by one byte (the table's copy stays).
    QByteArray bytes = bytesOf(path);
    const qsizetype at = bytes.lastIndexOf("visitAudit:uidAnna");
    ASSERT_GT(at, 0);
    ASSERT_NE(bytes.indexOf("visitAudit:uidAnna"), at) << "the key is in the table and in its index";
    bytes[at + 11] = 'X';
    lay(path, bytes);
    const QString damagedKey = "visitAudit:XidAnna";
    LogCapture quiet;
    SqlitePreferences p(path);
    EXPECT_EQ(p.getString("appLocale"), "sv");
    EXPECT_FALSE(p.contains("visitAudit:uidAnna")) << "missed until the check";
    EXPECT_TRUE(holdsFor(50, [&] { return !p.lastCheck().has_value(); })) << "no check before it is asked for";
    if (askedByTheApp) {
      p.checkInBackground();
    } else {
      // The index finds the row under the damaged key, and the row's own key is not that: the
      // removal meets the damage.
      EXPECT_FALSE(p.remove(damagedKey));
    }
    ASSERT_TRUE(spinUntil([&] { return p.lastCheck().has_value(); }));
    EXPECT_EQ(p.lastCheck(), SqlitePreferences::Checked::mended);
    EXPECT_EQ(p.getString("visitAudit:uidAnna"), R"({"autoAudit":false})");
    // (The refused removal was said first.)
    ASSERT_TRUE(spinUntil([&] {
      return p.problem.value().has_value() && p.problem.value()->kind == PreferencesProblem::Kind::mended;
    }));
    EXPECT_EQ(p.problem.value()->file, path);
    EXPECT_TRUE(set_aside::copiesIn(dir.path()).isEmpty()) << "an index is built again, nothing kept aside";
  }
}

// A database that cannot be used (its log and index files are folders, as a broken copy of a
// profile leaves them) is tried again on a bounded schedule, not at every write: a write meanwhile
// fails at once, the user is told once, naming the file, and once the files are right a write after
// the next try lands.
TEST(SqlitePreferences, AStoreThatCannotBeUsedFailsFastAndIsTriedAgainOnItsSchedule) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.db");
  {
    SqlitePreferences p(path);
    ASSERT_TRUE(p.setString("appLocale", "sv"));
  }
  ASSERT_TRUE(QDir().mkpath(path + "-wal"));
  ASSERT_TRUE(QDir().mkpath(path + "-shm"));
  QDateTime now = QDateTime::currentDateTime();
  AppClock::setNowForTesting([&now] { return now; });
  LogCapture log;
  {
    SqlitePreferences p(path);
    const int opened = int(log.messages().filter("The preferences database").size());
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(p.setString("themeMode", "dark"));
    EXPECT_EQ(log.messages().filter("The preferences database").size(), opened) << "not opened again at every write";
    ASSERT_TRUE(spinUntil([&] { return p.problem.value().has_value(); }));
    EXPECT_EQ(p.problem.value()->kind, PreferencesProblem::Kind::notInUse);
    EXPECT_EQ(p.problem.value()->file, path);
    ASSERT_TRUE(QDir(path + "-wal").removeRecursively());
    ASSERT_TRUE(QDir(path + "-shm").removeRecursively());
    EXPECT_FALSE(p.setString("themeMode", "dark")) << "before its next try";
    now = now.addSecs(60);
    EXPECT_TRUE(p.setString("themeMode", "dark"));
    EXPECT_EQ(p.getString("appLocale"), "sv");
    EXPECT_TRUE(spinUntil([&] { return !p.problem.value().has_value(); }));
  }
  AppClock::setNowForTesting({});
  EXPECT_EQ(SqlitePreferences(path).getString("themeMode"), "dark");
}

// Where a value is kept is named with the database's path as it stands, whatever it holds ("%2"
// in a folder's name stays as it is).
TEST(SqlitePreferences, AKeptValueIsNamedWithTheFilesPathAsItIs) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Klinik 100%2 %1/preferences.db");
  SqlitePreferences p(path);
  ASSERT_TRUE(p.setString("visitAudit:uidAnna", "{damaged"));
  const std::optional<QString> kept = p.keepAside("visitAudit:uidAnna", QStringLiteral("uidAnna"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->startsWith(path + " (kept value 1: visitAudit:uidAnna, ")) << kept->toStdString();
  ASSERT_EQ(p.keptValues().size(), 1);
  EXPECT_EQ(p.keptValues()[0].keptIn, *kept);
}

// A database of the first version kept the earlier file's bytes of each imported value beside it:
// it opens as it is, every value reads, and once the check found it sound those bytes go (each
// value is stored once); a value's bytes are the database's own.
TEST(SqlitePreferences, AFirstVersionDatabaseLosesItsSecondCopiesOfValues) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.db");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const char* made =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE meta(name TEXT PRIMARY KEY NOT NULL, value TEXT);"
        "CREATE TABLE preferences(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, type TEXT NOT NULL, value, source BLOB);"
        "CREATE TABLE kept(id INTEGER PRIMARY KEY, key TEXT NOT NULL, owner TEXT, kept_at TEXT NOT NULL, bytes BLOB NOT NULL);"
        "INSERT INTO meta VALUES('format', '1'), ('imported_from', 'preferences.ini');"
        "INSERT INTO preferences(key, type, value, source) VALUES('appLocale', 'text', 'sv', CAST('sv' AS BLOB)),"
        " ('visitAudit:uidAnna', 'text', '{\"a\":1}', CAST('\"{\\\\\"a\\\\\":1}\"' AS BLOB));";
    ASSERT_EQ(sqlite3_exec(db, made, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  const auto sources = [&] {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM preferences WHERE source IS NOT NULL", -1, &count, nullptr);
    sqlite3_step(count);
    const int n = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return n;
  };
  ASSERT_EQ(sources(), 2);
  SqlitePreferences p(path);
  EXPECT_EQ(p.getString("visitAudit:uidAnna"), R"({"a":1})");
  EXPECT_EQ(p.storedBytes("visitAudit:uidAnna"), QByteArray(R"({"a":1})"));
  p.checkInBackground();
  ASSERT_TRUE(spinUntil([&] { return p.lastCheck().has_value(); }));
  EXPECT_EQ(p.lastCheck(), SqlitePreferences::Checked::sound);
  EXPECT_EQ(sources(), 0);
  EXPECT_EQ(p.getString("appLocale"), "sv");
  ASSERT_TRUE(p.setString("appLocale", "uk"));
}

// An unreadable database that was never made (its pages never written: zero bytes) beside the
// earlier file that was never imported: the start imports the earlier file, and the empty file is
// kept aside as it stood.
TEST(SqlitePreferencesImport, ADatabaseNeverMadeIsMadeWithTheEarlierFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("preferences.db");
  writeEarlierFile(dir.filePath("preferences.ini"), {{"appLocale", QStringLiteral("sv")}, {"themeMode", QStringLiteral("dark")}});
  lay(path, QByteArray(8192, '\0'));
  LogCapture quiet;
  ASSERT_TRUE(SqlitePreferences::importWaits(path));
  EXPECT_EQ(SqlitePreferences::importEarlier(path), std::nullopt);
  for (int start = 0; start < 2; ++start) {
    SqlitePreferences p(path);
    EXPECT_EQ(p.getString("appLocale"), "sv");
    EXPECT_EQ(p.getString("themeMode"), "dark");
    const QList<set_aside::Copy> copies = set_aside::copiesIn(dir.path());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(bytesOf(copies[0].path), QByteArray(8192, '\0'));
  }
}

// The log stays bounded: a few thousand chart-sized writes after the start's check leave it at a
// few megabytes, and the database holds each value once.
TEST(SqlitePreferences, TheLogStaysBounded) {
  QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/dr-log-XXXXXX")
                                                                        : QDir::tempPath() + QStringLiteral("/dr-log-XXXXXX"));
  const QString path = dir.filePath("preferences.db");
  SqlitePreferences p(path);
  p.checkInBackground();
  ASSERT_TRUE(spinUntil([&] { return p.lastCheck().has_value(); }));
  const QString chart(4400, QLatin1Char('k'));
  qint64 largest = 0;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(p.setString(QStringLiteral("odoFindings:uidAnna:p%1").arg(i % 300), chart + QString::number(i)));
    if (i % 100 == 0) {
      QCoreApplication::processEvents();
      largest = std::max(largest, QFileInfo(path + "-wal").size());
    }
  }
  EXPECT_LE(largest, 8 * 1024 * 1024) << "the log's largest size";
  EXPECT_LE(QFileInfo(path).size(), 4 * 1024 * 1024) << "300 charts of 9 KB each, once";
}

}  // namespace preferences_test
