// The preferences database and the earlier INI file it imports, damaged, killed and shared as disks,
// crashes and a second process of the app do it, each time opened by the real store and written:
// - a damaged database: the app starts, every row the library still reads is there, and the
//   damaged file is kept beside it as it stood, once;
// - a damaged earlier file: what its library reads is imported, the file stays as it was and a
//   copy of it as it stood is kept, once;
// - a kill at every file operation of a write and of the import: the earlier value or the new one,
//   never neither, and the import whole at the next start;
// - processes that write at once: no write lost.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include "base/files/set_aside.h"
#include "base/prefs/ini_entries.h"
#include "base/prefs/ini_import.h"
#include "base/prefs/preferences_database.h"
#include "base/prefs/sqlite_preferences.h"
#include "support/damage_sweep.h"
#include "support/killed_at.h"
#include "support/log_capture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace preferences_damage_test {

namespace {

using damage_sweep::bytesOf;
using damage_sweep::lay;

using Values = QMap<QString, QVariant>;

// Preferences of the kinds the app keeps: texts, flags, numbers, lists, JSON texts of two accounts,
// and chart copies of a few patients (each longer than a page of the database).
const Values& seedValues() {
  static const Values values = [] {
    Values v{
        {QStringLiteral("appLocale"), QStringLiteral("sv")},
        {QStringLiteral("desktopSidebarCollapsed"), true},
        {QStringLiteral("speakerThresholdOverride"), 0.75},
        {QStringLiteral("analyticsReportHiddenBlocks"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")}},
        {QStringLiteral("visitAudit:uidAnna"), QStringLiteral(R"({"autoAudit":true,"profiles":[{"id":"p1"}]})")},
        {QStringLiteral("healthForms:uidBo"), QStringLiteral(R"([{"id":"f1","title":"Anamnes"}])")},
    };
    for (int patient = 1; patient <= 6; ++patient) {
      QString findings = QStringLiteral("[");
      for (int tooth = 11; findings.size() < 4400; ++tooth)
        findings += QStringLiteral(R"({"tooth":%1,"note":"Åsa %2 karies distalt"},)").arg(tooth).arg(patient);
      findings.back() = QLatin1Char(']');
      v.insert(QStringLiteral("odoFindings:uidAnna:p%1").arg(patient), findings);
    }
    return v;
  }();
  return values;
}

Values valuesIn(const Preferences& prefs, const QStringList& keys) {
  Values out;
  for (const QString& key : keys)
    if (const std::optional<QVariant> value = prefs.value(key)) out.insert(key, *value);
  return out;
}

QList<set_aside::Copy> copiesOf(const QString& folder, const QString& file) {
  QList<set_aside::Copy> out;
  for (const set_aside::Copy& copy : set_aside::copiesIn(folder))
    if (copy.file == file) out << copy;
  return out;
}

// ---- The library as the judge of a damaged database ----

struct LibraryReading {
  bool checks = false;  // its own check passes, it would write the file and it reads the store's tables
  Values rows;          // what it reads: each key looked up when it passes, a plain scan when not
};

LibraryReading libraryReading(const QByteArray& database) {
  LibraryReading out;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("judged.db"));
  lay(path, database);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  const auto rowsOf = [&](const char* sql, const QString& key) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;
    if (!key.isEmpty()) sqlite3_bind_text(statement, 1, key.toUtf8().constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
      QVariant value;
      switch (sqlite3_column_type(statement, 2)) {
        case SQLITE_INTEGER:
          value = qint64(sqlite3_column_int64(statement, 2));
          break;
        case SQLITE_FLOAT:
          value = sqlite3_column_double(statement, 2);
          break;
        default:
          value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)),
                                    sqlite3_column_bytes(statement, 2));
      }
      const std::optional<QVariant> read = preferences_database::readBack(type, value);
      const QString rowKey = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      if (read) out.rows.insert(rowKey, *read);
    }
    sqlite3_finalize(statement);
  };
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK)
    out.checks = sqlite3_step(check) == SQLITE_ROW &&
                 QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok" &&
                 sqlite3_step(check) == SQLITE_DONE && sqlite3_db_readonly(db, "main") == 0;
  sqlite3_finalize(check);
  // The store's tables, with their columns, read (a damaged name in the schema passes the check).
  for (const char* sql : {"SELECT key, type, value, source FROM preferences", "SELECT id, key, owner, kept_at, bytes FROM kept",
                          "SELECT name, value FROM meta"}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) out.checks = false;
    sqlite3_finalize(statement);
  }
  if (out.checks) {
    for (const QString& key : seedValues().keys())
      rowsOf("SELECT key, type, value FROM preferences WHERE key = ?1", key);
  } else {
    rowsOf("SELECT key, type, value FROM preferences", {});
  }
  sqlite3_close(db);
  return out;
}

// The database as the store leaves it: the seed's values and one value kept aside, its log
// checkpointed into it.
QByteArray seedDatabase() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  {
    SqlitePreferences prefs(path);
    for (auto it = seedValues().cbegin(); it != seedValues().cend(); ++it) EXPECT_TRUE(prefs.setValue(it.key(), it.value()));
    EXPECT_TRUE(prefs.keepAside(QStringLiteral("visitAudit:uidAnna"), QStringLiteral("uidAnna")).has_value());
  }
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
  return bytesOf(path);
}

struct DatabaseOutcome {
  bool written = false;
  Values read;   // by the first start
  Values after;  // by the next
  QList<QByteArray> copies;
  int copiesAfter = 0;
};

DatabaseOutcome startTwiceOn(const QByteArray& database) {
  DatabaseOutcome out;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  lay(path, database);
  LogCapture quiet;
  {
    SqlitePreferences prefs(path);
    out.read = valuesIn(prefs, seedValues().keys());
    out.written = prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true"));
  }
  for (const set_aside::Copy& copy : copiesOf(dir.path(), QStringLiteral("preferences.db")))
    out.copies << bytesOf(copy.path);
  {
    SqlitePreferences prefs(path);
    out.after = valuesIn(prefs, seedValues().keys());
    EXPECT_EQ(prefs.getString(QStringLiteral("tour_optout")), QStringLiteral("true"));
  }
  out.copiesAfter = int(copiesOf(dir.path(), QStringLiteral("preferences.db")).size());
  return out;
}

// ---- The earlier file ----

QByteArray earlierFileOf(const Values& values) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.ini"));
  {
    QSettings settings(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it) settings.setValue(ini_import::escapeKey(it.key()), it.value());
  }
  return bytesOf(path);
}

// What the settings library reads of an earlier file's bytes: its keys outside any section of their
// own (from a file of a name of its own: the library keeps one reading per name).
Values libraryReadsEarlier(const QByteArray& file) {
  static int made = 0;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("read-%1.ini").arg(++made));
  lay(path, file);
  const QSettings settings(path, QSettings::IniFormat);
  Values out;
  for (const QString& key : settings.allKeys()) {
    if (key.contains(QLatin1Char('/'))) continue;
    const QVariant value = settings.value(key);
    out.insert(ini_import::unescapeKey(key), value.isValid() ? value : QVariant(QStringList()));
  }
  return out;
}

// Whether two values are the same preference as the store gives it back (a number or flag of the
// earlier file is a text).
bool sameValue(const QVariant& stored, const QVariant& earlier) {
  if (stored == earlier) return true;
  return stored.toString() == earlier.toString();
}

constexpr char kKillFolder[] = "DR_PREFERENCES_KILL_FOLDER";

QProcessEnvironment envWith(const char* name, const QString& value) {
  QProcessEnvironment env;
  env.insert(QString::fromLatin1(name), value);
  return env;
}

// Copies every file of `from` into the empty folder `to`.
void copyFolder(const QString& from, const QString& to) {
  for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
    ASSERT_TRUE(QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)));
}

const QStringList kKillKinds = {QStringLiteral("open"), QStringLiteral("write"), QStringLiteral("sync"),
                                QStringLiteral("truncate"), QStringLiteral("unlink"), QStringLiteral("rename")};

}  // namespace

// Every byte of the first page (the header with it) and every 512th byte of a small database,
// damaged: the app starts and writes, every row the library still reads is there, a file the
// library's check refuses is kept as it stood (once), and the next start changes nothing.
TEST(PreferencesDatabaseDamageSweep, EveryRowTheLibraryReadsIsKeptAndTheDamagedFileWithIt) {
  const QByteArray seed = seedDatabase();
  ASSERT_GT(seed.size(), 8 * 4096);
  std::vector<std::pair<qsizetype, char>> damages;
  for (qsizetype at = 0; at < 4096; ++at) damages.push_back({at, char(0xff)});
  for (qsizetype at = 4096; at < seed.size(); at += 512) damages.push_back({at, char(0xff)});
  for (qsizetype at = 0; at < seed.size(); at += 512) damages.push_back({at + 17, char(0x01)});
  int failed = 0;
  int refused = 0;
  for (const auto& [at, mask] : damages) {
    SCOPED_TRACE(QStringLiteral("byte %1 ^ %2").arg(at).arg(int(uchar(mask))).toStdString());
    const int before = damage_sweep::failuresSoFar();
    QByteArray damaged = seed;
    damaged[at] = char(damaged[at] ^ mask);
    const LibraryReading library = libraryReading(damaged);
    const DatabaseOutcome out = startTwiceOn(damaged);
    EXPECT_TRUE(out.written) << "the app goes on";
    for (auto it = library.rows.cbegin(); it != library.rows.cend(); ++it) {
      if (!seedValues().contains(it.key())) continue;
      EXPECT_EQ(out.read.value(it.key()), it.value()) << it.key().toStdString();
      EXPECT_EQ(out.after.value(it.key()), it.value()) << it.key().toStdString();
    }
    if (library.checks) {
      EXPECT_TRUE(out.copies.isEmpty()) << "a database the library finds sound is not set aside";
    } else {
      ++refused;
      ASSERT_EQ(out.copies.size(), 1) << "the damaged file is kept";
      EXPECT_EQ(out.copies[0], damaged);
    }
    EXPECT_EQ(out.copiesAfter, out.copies.size()) << "the next start keeps no second copy";
    if (damage_sweep::failuresSoFar() > before && ++failed >= 5) {
      ADD_FAILURE() << "the sweep stops after " << failed << " damaged versions that failed";
      break;
    }
  }
  EXPECT_GT(refused, 100) << "the sweep hit damage the library's check finds";
}

// The earlier file damaged at its bytes (a letter, a quote, a NUL byte, a byte deleted), then
// imported and written: what its library reads is imported, and every line the damage did not
// touch (also one a damaged quote before it joined to its own line); the file stays byte for byte,
// a file that does not read whole is kept aside as it stood (once), and a second start changes
// nothing.
TEST(PreferencesImportDamageSweep, WhatTheLibraryReadsIsImportedAndTheFileStaysAsItWas) {
  damage_sweep::Bounds bounds;
  bounds.positions = 40;
  bounds.severalBytes = 8;
  struct Outcome {
    Values imported;
    Values library;
    QByteArray fileAfter;
    QList<QByteArray> copies;
    int copiesAfter = 0;
    bool written = false;
  };
  const QByteArray seedFile = earlierFileOf(seedValues());
  // Each preference's line in the file, with the line end before it: damage elsewhere leaves it.
  QMap<QString, std::pair<qsizetype, qsizetype>> lines;
  for (const ini_entries::Entry& entry : ini_entries::entries(seedFile))
    lines.insert(ini_import::unescapeKey(entry.key), {entry.begin - 1, entry.end + 1});
  ASSERT_EQ(lines.size(), seedValues().size());
  const auto startAndWrite = [](const damage_sweep::Damaged& damaged) {
        Outcome out;
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("preferences.ini"));
        lay(ini, damaged.bytes);
        out.library = libraryReadsEarlier(damaged.bytes);
        LogCapture quiet;
        {
          SqlitePreferences prefs(dir.filePath(QStringLiteral("preferences.db")));
          out.imported = valuesIn(prefs, prefs.keys());
          out.written = prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true"));
        }
        for (const set_aside::Copy& copy : copiesOf(dir.path(), QStringLiteral("preferences.ini")))
          out.copies << bytesOf(copy.path);
        SqlitePreferences again(dir.filePath(QStringLiteral("preferences.db")));
        EXPECT_EQ(valuesIn(again, out.imported.keys()), out.imported);
        out.copiesAfter = int(copiesOf(dir.path(), QStringLiteral("preferences.ini")).size());
        out.fileAfter = bytesOf(ini);
        return out;
      };
  const auto check = [seed = seedValues(), &lines](const damage_sweep::Damaged& damaged, const Outcome& out) {
        EXPECT_TRUE(out.written);
        // A line the damage did not touch is imported as it stood (damage of the section line or
        // of another line hides none).
        for (auto it = seed.cbegin(); it != seed.cend(); ++it) {
          const auto [begin, end] = lines.value(it.key());
          if (damaged.touches(begin, end)) continue;
          ASSERT_TRUE(out.imported.contains(it.key())) << it.key().toStdString() << " untouched, not imported";
          EXPECT_TRUE(sameValue(out.imported.value(it.key()), it.value())) << it.key().toStdString();
        }
        EXPECT_EQ(out.fileAfter, damaged.bytes) << "the earlier file is never written";
        for (auto it = out.library.cbegin(); it != out.library.cend(); ++it) {
          ASSERT_TRUE(out.imported.contains(it.key())) << it.key().toStdString();
          EXPECT_TRUE(sameValue(out.imported.value(it.key()), it.value())) << it.key().toStdString();
        }
        // A file of which the library reads fewer preferences than were written (a damaged name
        // reads whole, as a preference of that name) is kept as it stood.
        if (out.library.size() < seed.size()) {
          ASSERT_EQ(out.copies.size(), 1) << "a file that lost a preference is kept as it stood";
          EXPECT_EQ(out.copies[0], damaged.bytes);
        }
        EXPECT_LE(out.copies.size(), 1);
        EXPECT_EQ(out.copiesAfter, out.copies.size());
      };
  const int run = damage_sweep::sweep<Outcome>(seedFile, startAndWrite, check, bounds);
  EXPECT_GT(run, 100);
  // Every line end of the file lost, or made a letter or a NUL byte: two lines read as one.
  for (qsizetype at = seedFile.indexOf('\n'); at >= 0; at = seedFile.indexOf('\n', at + 1)) {
    for (const damage_sweep::Kind kind : {damage_sweep::Kind::letter, damage_sweep::Kind::nul, damage_sweep::Kind::deleted}) {
      damage_sweep::Damaged damaged;
      damaged.edits = {damage_sweep::Edit{at, kind}};
      damaged.bytes = damage_sweep::applied(seedFile, damaged.edits);
      SCOPED_TRACE(damaged.what());
      check(damaged, startAndWrite(damaged));
    }
  }
}

// Not a test of its own: the start and the write killed by the tests below.
TEST(PreferencesKilled, Start) {
  const QString folder = qEnvironmentVariable(kKillFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "started by the kill tests only";
  SqlitePreferences prefs(QDir(folder).filePath(QStringLiteral("preferences.db")));
  QString findings = prefs.getString(QStringLiteral("odoFindings:uidAnna:p1")).value_or(QString());
  findings.replace(QStringLiteral("karies"), QStringLiteral("fyllning"));
  EXPECT_TRUE(prefs.setString(QStringLiteral("odoFindings:uidAnna:p1"), findings));
}

// A write killed at each of its file operations (and at each of the start's before it): every
// other value as it was, and the written one either as it was or as it was written, never neither;
// the database is never taken for a damaged one.
TEST(PreferencesKilled, AtEveryFileOperationOfAWriteTheEarlierValueOrTheNewOneStands) {
  QTemporaryDir seedDir;
  {
    SqlitePreferences prefs(seedDir.filePath(QStringLiteral("preferences.db")));
    for (auto it = seedValues().cbegin(); it != seedValues().cend(); ++it) ASSERT_TRUE(prefs.setValue(it.key(), it.value()));
  }
  const QString key = QStringLiteral("odoFindings:uidAnna:p1");
  const QString before = seedValues().value(key).toString();
  const QString after = QString(before).replace(QStringLiteral("karies"), QStringLiteral("fyllning"));
  int kills = 0;
  for (const QString& kind : kKillKinds) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(kind).arg(nth).toStdString());
      QTemporaryDir dir;
      copyFolder(seedDir.path(), dir.path());
      const killed_at::Outcome outcome =
          killed_at::run(QStringLiteral("PreferencesKilled.Start"), {kind, QStringLiteral("preferences.db*"), nth},
                         envWith(kKillFolder, dir.path()));
      LogCapture quiet;
      SqlitePreferences prefs(dir.filePath(QStringLiteral("preferences.db")));
      const std::optional<QString> stored = prefs.getString(key);
      ASSERT_TRUE(stored == before || stored == after) << "neither the earlier value nor the new one";
      for (auto it = seedValues().cbegin(); it != seedValues().cend(); ++it) {
        if (it.key() == key) continue;
        EXPECT_EQ(prefs.value(it.key()), it.value()) << it.key().toStdString();
      }
      EXPECT_TRUE(set_aside::copiesIn(dir.path()).isEmpty()) << "taken for a damaged database";
      if (!outcome.killed) {
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
        EXPECT_EQ(stored, after);
        break;
      }
      ++kills;
      ASSERT_LT(nth, 200) << "the write never ends";
    }
  }
  EXPECT_GT(kills, 10);
}

// The import killed at each of its file operations: the earlier file stays byte for byte and, at
// the next start, the import is whole (every preference its library reads) with one copy of the
// file as it stood (it reads in part).
TEST(PreferencesKilled, AtEveryFileOperationOfTheImportTheNextStartMakesItWhole) {
  // A line the library cannot read, so that keeping the file aside is one of the steps.
  const QByteArray earlier = earlierFileOf(seedValues()) + "a line that is no entry\n";
  const Values library = libraryReadsEarlier(earlier);
  ASSERT_EQ(library.size(), seedValues().size());
  int kills = 0;
  for (const QString& kind : kKillKinds) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(kind).arg(nth).toStdString());
      QTemporaryDir dir;
      lay(dir.filePath(QStringLiteral("preferences.ini")), earlier);
      const killed_at::Outcome outcome =
          killed_at::run(QStringLiteral("PreferencesKilled.Start"), {kind, QStringLiteral("preferences*"), nth},
                         envWith(kKillFolder, dir.path()));
      EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("preferences.ini"))), earlier);
      LogCapture quiet;
      SqlitePreferences prefs(dir.filePath(QStringLiteral("preferences.db")));
      for (auto it = library.cbegin(); it != library.cend(); ++it) {
        if (it.key() == QLatin1String("odoFindings:uidAnna:p1") && !outcome.killed) continue;  // written by the start
        ASSERT_TRUE(prefs.contains(it.key())) << it.key().toStdString();
        if (it.key() != QLatin1String("odoFindings:uidAnna:p1")) {
          EXPECT_TRUE(sameValue(*prefs.value(it.key()), it.value())) << it.key().toStdString();
        }
      }
      const QList<set_aside::Copy> copies = copiesOf(dir.path(), QStringLiteral("preferences.ini"));
      ASSERT_EQ(copies.size(), 1);
      EXPECT_EQ(bytesOf(copies[0].path), earlier);
      EXPECT_TRUE(copiesOf(dir.path(), QStringLiteral("preferences.db")).isEmpty());
      if (!outcome.killed) {
        EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
        break;
      }
      ++kills;
      ASSERT_LT(nth, 400) << "the import never ends";
    }
  }
  EXPECT_GT(kills, 10);
}

// Not a test of its own: one of the processes that write at once.
TEST(PreferencesWrittenByManyProcesses, Writer) {
  const QString folder = qEnvironmentVariable(kKillFolder);
  if (folder.isEmpty()) GTEST_SKIP() << "started by the test below only";
  const QString writer = qEnvironmentVariable("DR_PREFERENCES_WRITER");
  SqlitePreferences prefs(QDir(folder).filePath(QStringLiteral("preferences.db")), SqlitePreferences::Opening::asItStands);
  for (int n = 0; n < 150; ++n) {
    ASSERT_TRUE(prefs.setString(QStringLiteral("recTemplateId:%1-%2").arg(writer).arg(n), QStringLiteral("t%1").arg(n)));
    ASSERT_TRUE(prefs.setString(QStringLiteral("appLocale"), QStringLiteral("%1-%2").arg(writer).arg(n)));
  }
}

// Processes that write one store at once lose no write: every key each wrote is there.
TEST(PreferencesWrittenByManyProcesses, NoWriteIsLost) {
  QTemporaryDir dir;
  SqlitePreferences own(dir.filePath(QStringLiteral("preferences.db")));
  ASSERT_TRUE(own.setString(QStringLiteral("appLocale"), QStringLiteral("sv")));
  std::vector<std::unique_ptr<QProcess>> writers;
  for (int w = 0; w < 3; ++w) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKillFolder), dir.path());
    env.insert(QStringLiteral("DR_PREFERENCES_WRITER"), QStringLiteral("w%1").arg(w));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=PreferencesWrittenByManyProcesses.Writer")});
    writers.push_back(std::move(process));
  }
  for (int n = 0; n < 150; ++n) ASSERT_TRUE(own.setString(QStringLiteral("recTemplateText:own-%1").arg(n), QStringLiteral("x")));
  for (auto& process : writers) {
    ASSERT_TRUE(process->waitForFinished(300000));
    EXPECT_EQ(process->exitCode(), 0) << process->readAll().toStdString();
  }
  for (int w = 0; w < 3; ++w)
    for (int n = 0; n < 150; ++n)
      EXPECT_EQ(own.getString(QStringLiteral("recTemplateId:w%1-%2").arg(w).arg(n)), QStringLiteral("t%1").arg(n));
  for (int n = 0; n < 150; ++n) EXPECT_TRUE(own.contains(QStringLiteral("recTemplateText:own-%1").arg(n)));
  EXPECT_TRUE(own.getString(QStringLiteral("appLocale"))->endsWith(QStringLiteral("-149")));
}

}  // namespace preferences_damage_test
