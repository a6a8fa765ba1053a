// The preferences database and the earlier INI file it imports, damaged, killed and shared as disks,
// crashes and a second process of the app do it, each time opened by the real store and written:
// - a damaged database (a made one, an upgraded one): the app starts, checks and writes; no value
//   the library reads is replaced or hidden without being named, and a damaged file is kept
//   beside it as it stood;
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
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <atomic>

#include "base/files/set_aside.h"
#include "base/prefs/ini_entries.h"
#include "base/prefs/ini_import.h"
#include "base/prefs/preferences_database.h"
#include "base/prefs/sqlite_preferences.h"
#include "support/async_test.h"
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

// What the library reads of a database's preferences by a plain scan of their table (never
// through an index): each row up to the first that does not read.
struct LibraryScan {
  Values rows;
  QStringList unreadable;  // keys of rows whose value does not read as its kind
  bool whole = false;      // it read to the end
};

LibraryScan libraryScan(const QByteArray& database) {
  LibraryScan out;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("judged.db"));
  lay(path, database);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM preferences NOT INDEXED", -1, &statement, nullptr) == SQLITE_OK) {
      int step = SQLITE_ROW;
      while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto text = [&](int column) {
          return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                   sqlite3_column_bytes(statement, column));
        };
        QVariant value;
        switch (sqlite3_column_type(statement, 2)) {
          case SQLITE_INTEGER:
            value = qint64(sqlite3_column_int64(statement, 2));
            break;
          case SQLITE_FLOAT:
            value = sqlite3_column_double(statement, 2);
            break;
          default:
            value = text(2);
        }
        if (const std::optional<QVariant> read = preferences_database::readBack(text(1), value)) out.rows.insert(text(0), *read);
        else out.unreadable << text(0);
      }
      out.whole = step == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return out;
}

// A folder for the damaged versions, in memory where the system has such a folder: a sweep starts
// the store some thousand times, and each write syncs its file.
std::unique_ptr<QTemporaryDir> sweepFolder() {
  if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
    return std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/dr-preferences-sweep-XXXXXX"));
  return std::make_unique<QTemporaryDir>();
}

// The database as the store leaves it: the seed's values and one value kept aside, its log
// checkpointed into it. An upgraded one was made by the import of the earlier file (given), then
// written.
QByteArray seedDatabase(const QByteArray& earlier = {}, const Values& writtenAfter = {}) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.db"));
  if (!earlier.isEmpty()) {
    lay(dir.filePath(QStringLiteral("preferences.ini")), earlier);
    EXPECT_EQ(SqlitePreferences::importEarlier(path), std::nullopt);
  }
  {
    SqlitePreferences prefs(path);
    const Values& values = earlier.isEmpty() ? seedValues() : writtenAfter;
    for (auto it = values.cbegin(); it != values.cend(); ++it) EXPECT_TRUE(prefs.setValue(it.key(), it.value()));
    EXPECT_TRUE(prefs.keepAside(QStringLiteral("visitAudit:uidAnna"), QStringLiteral("uidAnna")).has_value());
  }
  EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
  return bytesOf(path);
}

// The pages of a database by the library's own page map: for each, whether it holds a tree (of a
// table or an index) and whether that tree is an index or the meta rows. Empty where the library
// has no such map.
struct PageKind {
  bool tree = false;
  bool keys = false;  // an index or the meta rows: every byte of it is a key or its place
};

QMap<int, PageKind> pageKinds(const QByteArray& database) {
  QMap<int, PageKind> out;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mapped.db"));
  lay(path, database);
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT pageno, name, pagetype FROM dbstat", -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const QByteArray name(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
      const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
      out.insert(sqlite3_column_int(statement, 0),
                 PageKind{type != "overflow", name.startsWith("sqlite_autoindex") || name == "meta"});
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return out;
}

// The bytes of a tree page worth damaging each: its header (with the file's header on the first
// page) and its cells' places; of each cell its first bytes (sizes, rowid, the record's header and
// a key's start), and the whole of it on a page of keys. The free space between is hit at every
// 64th byte, the rest of a cell's value at every 8th.
QList<qsizetype> telling(const QByteArray& database, int page, const PageKind& kind) {
  constexpr qsizetype size = 4096;
  const qsizetype begin = (page - 1) * size;
  const qsizetype header = begin + (page == 1 ? 100 : 0);
  const auto byteAt = [&](qsizetype at) { return static_cast<unsigned char>(database[at]); };
  const auto twoAt = [&](qsizetype at) { return qsizetype(byteAt(at) << 8 | byteAt(at + 1)); };
  const qsizetype headerSize = (byteAt(header) == 0x02 || byteAt(header) == 0x05) ? 12 : 8;
  const qsizetype cells = twoAt(header + 3);
  QSet<qsizetype> at;
  for (qsizetype i = begin; i < header + headerSize + 2 * cells && i < begin + size; ++i) at.insert(i);
  for (qsizetype i = header + headerSize + 2 * cells; i < begin + size; i += 64) at.insert(i);
  // Each cell runs to the next one's place, the last to the page's end.
  QList<qsizetype> starts;
  for (qsizetype c = 0; c < cells && header + headerSize + 2 * c + 1 < begin + size; ++c)
    starts << std::min(begin + size, begin + twoAt(header + headerSize + 2 * c));
  std::sort(starts.begin(), starts.end());
  for (qsizetype c = 0; c < starts.size(); ++c) {
    const qsizetype end = c + 1 < starts.size() ? starts[c + 1] : begin + size;
    for (qsizetype i = starts[c]; i < end; i += (kind.keys || i < starts[c] + 24) ? 1 : 8) at.insert(i);
  }
  QList<qsizetype> out = at.values();
  std::sort(out.begin(), out.end());
  return out;
}

// The damaged versions of a database: each telling byte of a page that holds a tree (the header
// and schema, the tables, their indexes, the meta rows) changed, and each 128th byte of the pages of
// long values; every byte with DR_DAMAGE_SWEEP=all. A byte is turned over whole or at its lowest
// bit, by turns.
std::vector<std::pair<qsizetype, QByteArray>> damagedDatabases(const QByteArray& seed) {
  const bool all = qEnvironmentVariable("DR_DAMAGE_SWEEP") == QLatin1String("all");
  // One byte only (to look at one case, with the store's log).
  bool one = false;
  const qsizetype only = qEnvironmentVariable("DR_DAMAGE_SWEEP_AT").toLongLong(&one);
  QList<qsizetype> places;
  const QMap<int, PageKind> kinds = pageKinds(seed);
  for (int page = 1; page <= seed.size() / 4096; ++page) {
    const qsizetype begin = (page - 1) * qsizetype(4096);
    if (one) {
      if (only >= begin && only < begin + 4096) places << only;
    } else if (all || kinds.isEmpty()) {
      for (qsizetype i = begin; i < begin + 4096; ++i) places << i;
    } else if (kinds.value(page).tree) {
      places << telling(seed, page, kinds.value(page));
    } else {
      for (qsizetype i = begin; i < begin + 4096; i += 128) places << i;
    }
  }
  std::vector<std::pair<qsizetype, QByteArray>> out;
  for (const qsizetype at : std::as_const(places)) {
    QByteArray damaged = seed;
    damaged[at] = char(damaged[at] ^ (at % 2 ? 0x01 : 0xff));
    out.push_back({at, damaged});
  }
  return out;
}

// One start over a damaged database as the app makes it, and the next.
struct DamagedStart {
  Values read;                  // by the start, before the check
  Values written;               // what its writes that landed wrote (an invalid value: removed)
  QStringList notLanded;        // writes after the check that did not land
  Values after;                 // by the next start
  QStringList keptKeys;         // keys of the values kept aside in the database
  QList<QByteArray> copies;     // copies of the database kept beside it
  std::optional<PreferencesProblem> problem;  // what the start said
  std::optional<SqlitePreferences::Checked> checked;
};

DamagedStart startOn(const QString& folder, const QByteArray& database, const QByteArray& earlier) {
  DamagedStart out;
  const QString path = QDir(folder).filePath(QStringLiteral("preferences.db"));
  lay(path, database);
  if (!earlier.isEmpty()) lay(QDir(folder).filePath(QStringLiteral("preferences.ini")), earlier);
  {
    // The start's import step: a made database is never made again.
    SqlitePreferences::importEarlier(path);
    SqlitePreferences prefs(path);
    out.read = valuesIn(prefs, seedValues().keys());
    // Writes of each kind before the full check has run, as the app's first minutes make them.
    const auto write = [&](const QString& key, const std::optional<QVariant>& value, bool landed) {
      if (landed) out.written.insert(key, value.value_or(QVariant()));
    };
    write(QStringLiteral("appLocale"), QStringLiteral("uk"), prefs.setString(QStringLiteral("appLocale"), QStringLiteral("uk")));
    write(QStringLiteral("desktopSidebarCollapsed"), false, prefs.setBool(QStringLiteral("desktopSidebarCollapsed"), false));
    write(QStringLiteral("speakerThresholdOverride"), 0.5, prefs.setDouble(QStringLiteral("speakerThresholdOverride"), 0.5));
    write(QStringLiteral("analyticsReportHiddenBlocks"), QStringList{QStringLiteral("z")},
          prefs.setStringList(QStringLiteral("analyticsReportHiddenBlocks"), {QStringLiteral("z")}));
    const QString audit = QStringLiteral(R"({"autoAudit":false,"profiles":[]})");
    write(QStringLiteral("visitAudit:uidAnna"), audit,
          prefs.replaceKeeping(QStringLiteral("visitAudit:uidAnna"), QVariant(audit), QStringLiteral("uidAnna")));
    write(QStringLiteral("tour_optout"), QStringLiteral("true"), prefs.setString(QStringLiteral("tour_optout"), QStringLiteral("true")));
    // The check the app asks for after its first frame; then writes that must land.
    prefs.checkInBackground();
    // Generous: a sweep runs its versions on every core, beside the rest of the suite.
    EXPECT_TRUE(spinUntil([&] { return prefs.lastCheck().has_value(); }, 120000));
    out.checked = prefs.lastCheck();
    const QString findings = QStringLiteral(R"([{"tooth":11,"note":"ny"}])");
    const auto mustLand = [&](const QString& key, const std::optional<QVariant>& value, bool landed) {
      if (landed) write(key, value, true);
      else out.notLanded << key;
    };
    mustLand(QStringLiteral("odoFindings:uidAnna:p1"), findings, prefs.setString(QStringLiteral("odoFindings:uidAnna:p1"), findings));
    mustLand(QStringLiteral("healthForms:uidBo"), std::nullopt, prefs.remove(QStringLiteral("healthForms:uidBo")));
    mustLand(QStringLiteral("afterCheck"), QStringLiteral("1"), prefs.setString(QStringLiteral("afterCheck"), QStringLiteral("1")));
    QCoreApplication::processEvents();  // what the store said meanwhile
    out.problem = prefs.problem.value();
    for (const KeptValue& kept : prefs.keptValues()) out.keptKeys << kept.key;
  }
  for (const set_aside::Copy& copy : copiesOf(folder, QStringLiteral("preferences.db"))) out.copies << bytesOf(copy.path);
  SqlitePreferences::importEarlier(path);
  SqlitePreferences again(path);
  QStringList keys = seedValues().keys();
  keys << out.written.keys();
  out.after = valuesIn(again, keys);
  return out;
}

// Whether two values are one preference as the store gives it back (a number or flag of the
// earlier file is a text).
bool sameValue(const QVariant& stored, const QVariant& earlier);

// The invariant over one damaged version: no value that the library reads of it is replaced or
// hidden without being named, every write that landed stands, and the writes after the check land.
void expectNothingLostUnnamed(const QByteArray& damaged, const DamagedStart& out) {
  const LibraryScan library = libraryScan(damaged);
  EXPECT_TRUE(out.notLanded.isEmpty()) << "after the check, writes land: " << out.notLanded.join(u' ').toStdString();
  ASSERT_TRUE(out.checked.has_value()) << "the check ended";
  for (auto it = out.written.cbegin(); it != out.written.cend(); ++it) {
    if (it.value().isValid()) {
      EXPECT_TRUE(sameValue(out.after.value(it.key()), it.value())) << "a write that landed stands: " << it.key().toStdString();
    } else {
      EXPECT_FALSE(out.after.contains(it.key())) << "a removal that landed stands: " << it.key().toStdString();
    }
  }
  const bool named = out.problem && (out.problem->kind == PreferencesProblem::Kind::mended ||
                                     out.problem->kind == PreferencesProblem::Kind::notMended);
  for (auto it = library.rows.cbegin(); it != library.rows.cend(); ++it) {
    if (!seedValues().contains(it.key()) || out.written.contains(it.key())) continue;
    const bool kept = out.keptKeys.contains(it.key());
    EXPECT_TRUE(kept || sameValue(out.after.value(it.key()), it.value()))
        << "read by the library, neither read by the next start nor kept aside: " << it.key().toStdString();
    EXPECT_TRUE(kept || named || sameValue(out.read.value(it.key()), it.value()))
        << "read by the library, not by the start, and nothing said: " << it.key().toStdString();
  }
  for (const QString& key : library.unreadable) {
    if (!seedValues().contains(key) || out.written.contains(key)) continue;
    EXPECT_TRUE(out.keptKeys.contains(key)) << "a value that does not read as its kind is kept aside: " << key.toStdString();
  }
  if (!library.whole) {
    EXPECT_TRUE(!out.copies.isEmpty() || out.checked == SqlitePreferences::Checked::mended ||
                out.checked == SqlitePreferences::Checked::sound)
        << "a table the library cannot read to its end is kept as it stood";
  }
  for (const QByteArray& copy : out.copies) EXPECT_TRUE(copy == damaged) << "a copy holds the damaged file as it stood";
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

// Runs the damaged versions on the threads of a pool of their own (each start handles its store's
// reports on its own thread), and stops once some have failed.
// The sweeps are cut into shards that the suite runs side by side: each takes every
// kSweepShards-th damaged version.
constexpr int kSweepShards = 4;

void sweepDatabase(const QByteArray& seed, const QByteArray& earlier, int shard) {
  ASSERT_GT(seed.size(), 8 * 4096);
  std::vector<std::pair<qsizetype, QByteArray>> versions;
  {
    std::vector<std::pair<qsizetype, QByteArray>> all = damagedDatabases(seed);
    for (std::size_t i = 0; i < all.size(); ++i)
      if (!qEnvironmentVariableIsEmpty("DR_DAMAGE_SWEEP_AT") || int(i % kSweepShards) == shard)
        versions.push_back(std::move(all[i]));
  }
  std::atomic<int> cases{0}, mended{0}, replaced{0};
  std::atomic<bool> stop{false};
  QThreadPool pool;
  pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  QtConcurrent::blockingMap(&pool, versions, [&](const std::pair<qsizetype, QByteArray>& version) {
    if (stop) return;
    const auto& [at, damaged] = version;
    SCOPED_TRACE(QStringLiteral("byte %1 of page %2").arg(at).arg(at / 4096 + 1).toStdString());
    const std::unique_ptr<QTemporaryDir> dir = sweepFolder();
    const DamagedStart out = startOn(dir->path(), damaged, earlier);
    expectNothingLostUnnamed(damaged, out);
    ++cases;
    mended += out.checked == SqlitePreferences::Checked::mended;
    replaced += out.checked == SqlitePreferences::Checked::replaced || !out.copies.isEmpty();
    if (damage_sweep::failuresSoFar() >= 10 && !stop.exchange(true))
      ADD_FAILURE() << "the sweep stops after damaged versions that failed";
  });
  std::printf("%d damaged versions: %d mended in place, %d replaced\n", cases.load(), mended.load(), replaced.load());
  if (qEnvironmentVariableIsEmpty("DR_DAMAGE_SWEEP_AT")) {
    EXPECT_GT(mended, 10 / kSweepShards) << "the sweep hit indexes";
    EXPECT_GT(replaced, 10 / kSweepShards) << "the sweep hit damage that needs a replacement";
  }
}

}  // namespace

// A made database damaged at one byte (every byte of its trees: the header and schema, the
// preferences and their key index, the kept values, the meta rows and their index), then started as
// the app starts, written before and after the full check that follows the first frame, and started
// again: no value that the library reads of the damaged file is replaced or hidden without being
// named, every write that landed stands, and a damaged file is kept as it stood.
class PreferencesDatabaseDamageSweep : public ::testing::TestWithParam<int> {};

TEST_P(PreferencesDatabaseDamageSweep, NoValueTheLibraryReadsIsReplacedOrHiddenUnnamed) {
  std::optional<LogCapture> quiet;
  if (qEnvironmentVariableIsEmpty("DR_DAMAGE_SWEEP_AT")) quiet.emplace();
  sweepDatabase(seedDatabase(), {}, GetParam());
}

// The same over an upgraded user's database (made by the import of the earlier file, which stays
// beside it, then written): a damaged byte never has the earlier file imported over it.
TEST_P(PreferencesDatabaseDamageSweep, AnUpgradedDatabaseIsNeverImportedIntoAgain) {
  Values earlierValues = seedValues();
  for (auto it = earlierValues.begin(); it != earlierValues.end(); ++it) it.value() = QVariant(it.value().toString() + QStringLiteral("-earlier"));
  earlierValues[QStringLiteral("analyticsReportHiddenBlocks")] = QStringList{QStringLiteral("earlier")};
  const QByteArray earlier = earlierFileOf(earlierValues);
  std::optional<LogCapture> quiet;
  if (qEnvironmentVariableIsEmpty("DR_DAMAGE_SWEEP_AT")) quiet.emplace();
  sweepDatabase(seedDatabase(earlier, seedValues()), earlier, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Shards, PreferencesDatabaseDamageSweep, ::testing::Range(0, kSweepShards));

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
          SqlitePreferences::importEarlier(dir.filePath(QStringLiteral("preferences.db")));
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
  // As the app starts: the earlier file's import, then the store.
  SqlitePreferences::importEarlier(QDir(folder).filePath(QStringLiteral("preferences.db")));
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
      EXPECT_EQ(SqlitePreferences::importEarlier(dir.filePath(QStringLiteral("preferences.db"))), std::nullopt);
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
