#include "base/prefs/preferences_database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSet>
#include <cstdio>

#include "base/errors/app_exception.h"
#include "base/files/owner_only_folder.h"
#include "base/files/set_aside.h"
#include "base/prefs/ini_import.h"
#include "base/time/app_clock.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace preferences_database {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value TEXT);"
    "CREATE TABLE IF NOT EXISTS preferences(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, type TEXT NOT NULL,"
    " value, source BLOB);"
    "CREATE TABLE IF NOT EXISTS kept(id INTEGER PRIMARY KEY, key TEXT NOT NULL, owner TEXT, kept_at TEXT NOT NULL,"
    " bytes BLOB NOT NULL);";

// The replacement of a damaged database, written whole beside it before it takes its place.
QString rebuildPathOf(const QString& path) { return path + QStringLiteral(".rebuild"); }

// A new file that nobody but its owner may read from its first byte on; false when it cannot be made.
bool makeOwnerOnly(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) return false;
  file.close();
  return true;
}

// The library makes its log and index files with the database's own permissions; a file of an
// earlier version that others may read is tightened.
void tightenToOwner(const QString& path) {
  constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther;
  for (const QString& name : QStringList{path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
    QFile file(name);
    if (file.exists() && (file.permissions() & others) && !file.setPermissions(kOwnerOnly))
      qCWarning(lcPreferences).noquote() << QStringLiteral("Could not make %1 private").arg(name);
  }
}

bool removeIfThere(const QString& path) { return !QFile::exists(path) || QFile::remove(path); }

// Puts `from` in the place of `to` in one step (the system's rename replaces the file).
bool replaceFile(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

enum class Health { sound, damaged, unreadable };

// What the library's own check finds: a file it reads whole, one it finds damaged or cannot read
// at all (not a database, a format it does not know), or one it could not read now (an error of
// the system: a full disk where its index cannot be made, say).
Health checked(sqlite_db::Connection& connection, QString* failure = nullptr) {
  const auto failed = [&](const sqlite_db::Failure& f) {
    if (failure) *failure = f.message;
    return f.isTransient() ? Health::unreadable : Health::damaged;
  };
  sqlite_db::Statement check = connection.prepare(QStringLiteral("PRAGMA quick_check"));
  if (!check.isValid()) return failed(connection.failure());
  if (!check.step()) return check.failure() ? failed(check.failure()) : Health::damaged;
  if (check.text(0) != QLatin1String("ok")) return Health::damaged;
  if (check.step()) return Health::damaged;
  if (check.failure()) return failed(check.failure());
  // A header that forbids writes to a file the user may write is damage too: the store could
  // never write again.
  const QString path = QString::fromUtf8(sqlite3_db_filename(connection.handle(), "main"));
  if (sqlite3_db_readonly(connection.handle(), "main") == 1 && QFileInfo(path).isWritable()) return Health::damaged;
  return Health::sound;
}

bool passesCheck(sqlite_db::Connection& connection) { return checked(connection) == Health::sound; }

bool isMade(sqlite_db::Connection& connection) {
  return connection.single(QStringLiteral("SELECT value FROM meta WHERE name = 'format'")).has_value();
}

// Whether every table of the store that is there has its columns (one not made yet is made).
bool usable(sqlite_db::Connection& connection) {
  const std::pair<const char*, const char*> tables[] = {{"preferences", "key, type, value, source"},
                                                        {"kept", "id, key, owner, kept_at, bytes"},
                                                        {"meta", "name, value"}};
  sqlite_db::Statement exists = connection.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ?1"));
  for (const auto& [table, columns] : tables) {
    exists.reset();
    exists.bindText(1, QLatin1String(table));
    if (!exists.step()) continue;
    if (!connection.prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(QLatin1String(columns), QLatin1String(table))).isValid())
      return false;
  }
  return true;
}

void configure(sqlite_db::Connection& connection) {
  connection.setBusyWait(kBusyWaitMs);
  // WAL: a commit appends to the log and the window's reads never wait for a writer; FULL syncs
  // the log at every commit, so that a write is durable when it returns (NORMAL would lose the
  // last commits at a power cut).
  connection.single(QStringLiteral("PRAGMA journal_mode=WAL"));
  connection.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

// ---- Carrying what can be read out of a damaged database ----

struct Table {
  const char* name;
  const char* columns;  // after the rowid
  const char* essential;  // the same, with NULL for a column a row can do without
  int count;
};
constexpr Table kTables[] = {{"preferences", "key, type, value, source", "key, type, value, NULL", 4},
                             {"kept", "key, owner, kept_at, bytes", "key, NULL, kept_at, bytes", 4},
                             {"meta", "name, value", "name, value", 2}};

using Row = QList<QVariant>;  // the rowid, then the columns

// Every row of a table that the library still reads: a scan from each end, and each row between
// where they stopped looked up by itself (a damaged page hides only the rows it holds). Where the
// schema lost the name of a column a row can do without, the rows are read without it.
QMap<qint64, Row> readableRows(sqlite_db::Connection& connection, const Table& table) {
  QMap<qint64, Row> rows;
  const char* columns = table.columns;
  if (!connection.prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(QLatin1String(columns), QLatin1String(table.name))).isValid())
    columns = table.essential;
  const auto rowOf = [&table](const sqlite_db::Statement& statement) {
    Row row;
    for (int column = 0; column <= table.count; ++column) row << statement.value(column);
    return row;
  };
  const auto scan = [&](const char* order) {
    std::optional<qint64> last;
    sqlite_db::Statement statement = connection.prepare(
        QStringLiteral("SELECT rowid, %1 FROM %2 ORDER BY rowid %3")
            .arg(QLatin1String(columns), QLatin1String(table.name), QLatin1String(order)));
    if (!statement.isValid()) return std::pair<std::optional<qint64>, bool>{last, false};
    while (statement.step()) {
      const Row row = rowOf(statement);
      last = row.first().toLongLong();
      rows.insert(*last, row);
    }
    return std::pair<std::optional<qint64>, bool>{last, !statement.failure()};
  };
  const auto [forwardLast, forwardWhole] = scan("ASC");
  if (forwardWhole) return rows;
  const auto [backwardLast, backwardWhole] = scan("DESC");
  qint64 from = forwardLast.value_or(0) + 1;
  // Where no row reads from the end, the rows after the damage are looked for a while on.
  qint64 to = backwardLast ? *backwardLast - 1 : from + 65536;
  sqlite_db::Statement one = connection.prepare(
      QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid = ?1").arg(QLatin1String(columns), QLatin1String(table.name)));
  if (!one.isValid()) return rows;
  for (qint64 id = from; id <= to; ++id) {
    one.reset();
    one.bindInt(1, id);
    if (one.step()) rows.insert(id, rowOf(one));
  }
  return rows;
}

// Writes what could be read into a new database beside the damaged one, whole: its last step marks
// it done, so a replacement a kill cut short is told from one that is ready.
bool writeReplacement(const QString& path, const QList<QMap<qint64, Row>>& tables, QString* failure) {
  const QString rebuild = rebuildPathOf(path);
  if (!removeIfThere(rebuild + QStringLiteral("-journal")) || !removeIfThere(rebuild) || !makeOwnerOnly(rebuild)) {
    *failure = QStringLiteral("the new database could not be made beside it");
    return false;
  }
  sqlite_db::Connection connection = sqlite_db::Connection::open(rebuild);
  bool written = connection.isValid() && connection.exec(QStringLiteral("PRAGMA synchronous=FULL")) &&
                 connection.exec(QStringLiteral("BEGIN")) && connection.exec(QString::fromLatin1(kSchema));
  for (int t = 0; written && t < int(std::size(kTables)); ++t) {
    const Table& table = kTables[t];
    QString marks = QStringLiteral("?1");
    for (int i = 2; i <= table.count + 1; ++i) marks += QStringLiteral(", ?%1").arg(i);
    sqlite_db::Statement insert = connection.prepare(QStringLiteral("INSERT OR REPLACE INTO %1(rowid, %2) VALUES(%3)")
                                                         .arg(QLatin1String(table.name), QLatin1String(table.columns), marks));
    written = insert.isValid();
    for (const Row& row : tables[t]) {
      if (!written) break;
      insert.reset();
      for (int i = 0; i < row.size(); ++i) insert.bind(i + 1, row[i]);
      insert.step();
      // A row that breaks a rule of its table (a key read twice, a missing column) stays out.
      if (insert.failure() && (insert.failure().code & 0xff) != SQLITE_CONSTRAINT) written = false;
    }
  }
  written = written && connection.exec(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES('format', '1')")) &&
            connection.exec(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES('rebuilt_at', '%1')")
                                .arg(AppClock::now().toString(Qt::ISODate))) &&
            connection.exec(QStringLiteral("COMMIT"));
  if (!written) {
    *failure = connection.isValid() ? connection.lastFailure().message : QStringLiteral("it could not be opened");
    connection.close();
    removeIfThere(rebuild + QStringLiteral("-journal"));
    removeIfThere(rebuild);
    return false;
  }
  connection.close();
  return true;
}

// The replacement takes the damaged database's place. Its log and index go first: the library
// would apply an old log to the new file.
bool swapIn(const QString& path) {
  return removeIfThere(path + QStringLiteral("-wal")) && removeIfThere(path + QStringLiteral("-shm")) &&
         replaceFile(rebuildPathOf(path), path);
}

// A replacement written whole before a kill stopped its swap takes its place now; one cut short
// goes (the damaged database is still there and is judged again).
void finishReplacement(const QString& path) {
  const QString rebuild = rebuildPathOf(path);
  if (!QFile::exists(rebuild)) return;
  bool ready = false;
  {
    sqlite_db::Connection connection = sqlite_db::Connection::open(rebuild);
    ready = connection.isValid() && passesCheck(connection) &&
            connection.single(QStringLiteral("SELECT value FROM meta WHERE name = 'rebuilt_at'")).has_value();
  }
  if (ready && swapIn(path)) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The replacement of the damaged preferences database took its place");
    return;
  }
  if (!ready && (!removeIfThere(rebuild + QStringLiteral("-journal")) || !removeIfThere(rebuild)))
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not remove %1, a replacement cut short").arg(rebuild);
}

// Keeps the damaged file (and its log) as it stood, carries what the library still reads into a
// new database and puts that in its place. False when the file could not be kept aside or
// replaced: it then stays as it is, read as far as it goes, and no write goes to it.
bool replaceDamaged(const QString& path, sqlite_db::Connection& damaged, QString* failure) {
  QStringList keptIn;
  try {
    for (const QString& name : QStringList{path, path + QStringLiteral("-wal")}) {
      QFile file(name);
      if (!file.exists()) continue;
      if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("%1 could not be read").arg(name));
      const QByteArray bytes = file.readAll();
      if (!bytes.isEmpty()) keptIn << set_aside::keep(set_aside::Source::file(name), bytes);
    }
  } catch (const AppException& e) {
    *failure = QStringLiteral("it could not be kept aside (%1)").arg(e.message());
    return false;
  }
  QList<QMap<qint64, Row>> tables;
  int carried = 0;
  for (const Table& table : kTables) {
    tables << readableRows(damaged, table);
    if (QLatin1String(table.name) == QLatin1String("preferences")) carried = int(tables.last().size());
  }
  if (!writeReplacement(path, tables, failure)) return false;
  // The damaged file's log is kept aside and carried: it must not be checkpointed into anything.
  sqlite3_db_config(damaged.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  damaged.close();
  if (!swapIn(path)) {
    *failure = QStringLiteral("the new database could not take its place");
    return false;
  }
  QStringList names;
  for (const QString& kept : std::as_const(keptIn)) names << QFileInfo(kept).fileName();
  qCWarning(lcPreferences).noquote()
      << QStringLiteral("The preferences database could not be read in full: kept as it stood as %1, %2 preferences "
                        "carried into a new one")
             .arg(names.join(QStringLiteral(", ")))
             .arg(carried);
  return true;
}

// ---- Making the tables, with the import of the earlier file ----

// The earlier file as its library reads it; none when there is none or it cannot be read (it stays
// as it is).
std::optional<ini_import::Read> readEarlier(const QString& earlierPath) {
  try {
    return ini_import::read(earlierPath);
  } catch (const AppException& e) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The earlier preferences could not be imported: %1").arg(e.message());
  }
  return std::nullopt;
}

QMap<QString, QVariant> valuesOf(const ini_import::Read& read) {
  QMap<QString, QVariant> values;
  for (const ini_import::Value& v : read.values) values.insert(v.key, v.value);
  return values;
}

std::optional<QMap<QString, QVariant>> earlierValues(const QString& path) {
  const std::optional<ini_import::Read> earlier = readEarlier(earlierFileFor(path));
  if (!earlier) return std::nullopt;
  return valuesOf(*earlier);
}

struct Made {
  bool ok = false;
  QString failure;
  std::optional<QMap<QString, QVariant>> earlier;  // the earlier file's values, when its import waits
};

// In one transaction: the tables, and when the database was never made, every value of the earlier
// file and the mark that it is made. A kill before its commit leaves nothing made.
Made makeTables(sqlite_db::Connection& connection, const QString& path) {
  Made made;
  if (isMade(connection)) {
    made.ok = true;
    return made;
  }
  // Until the database is made, the earlier file is what the preferences are.
  const QString earlierPath = earlierFileFor(path);
  const std::optional<ini_import::Read> earlier = readEarlier(earlierPath);
  if (earlier) made.earlier = valuesOf(*earlier);
  const auto fail = [&](const QString& why) {
    connection.rollbackIfOpen();
    made.failure = why;
    return made;
  };
  if (!connection.exec(QStringLiteral("BEGIN IMMEDIATE")) || !connection.exec(QString::fromLatin1(kSchema)))
    return fail(connection.failure().message);
  if (isMade(connection)) {
    // Another process made it meanwhile.
    connection.exec(QStringLiteral("COMMIT"));
    made.ok = true;
    made.earlier.reset();
    return made;
  }
  if (earlier) {
    if (!earlier->whole) {
      try {
        const QString kept = set_aside::keep(set_aside::Source::file(earlierPath), earlier->file);
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The earlier preferences file could not be read in full: kept as it stood as %1")
                   .arg(QFileInfo(kept).fileName());
      } catch (const AppException& e) {
        return fail(QStringLiteral("the earlier file, which could not be read in full, could not be kept aside (%1)")
                        .arg(e.message()));
      }
    }
    sqlite_db::Statement insert = connection.prepare(
        QStringLiteral("INSERT OR REPLACE INTO preferences(key, type, value, source) VALUES(?1, ?2, ?3, ?4)"));
    if (!insert.isValid()) return fail(connection.failure().message);
    for (const ini_import::Value& v : std::as_const(earlier->values)) {
      const std::optional<Stored> row = stored(v.value);
      insert.reset();
      insert.bindText(1, v.key);
      insert.bindText(2, row ? row->type : QStringLiteral("text"));
      insert.bind(3, row ? row->value : QVariant(v.value.toString()));
      insert.bindBlob(4, v.bytes);
      insert.step();
      if (insert.failure()) return fail(insert.failure().message);
    }
  }
  sqlite_db::Statement mark = connection.prepare(QStringLiteral("INSERT INTO meta(name, value) VALUES(?1, ?2)"));
  mark.bindText(1, QStringLiteral("format"));
  mark.bindText(2, QStringLiteral("1"));
  mark.step();
  if (mark.failure()) return fail(mark.failure().message);
  if (earlier) {
    mark.reset();
    mark.bindText(1, QStringLiteral("imported_from"));
    mark.bindText(2, earlierPath);
    mark.step();
    if (mark.failure()) return fail(mark.failure().message);
  }
  if (!connection.exec(QStringLiteral("COMMIT"))) return fail(connection.failure().message);
  if (earlier)
    qCInfo(lcPreferences).noquote() << QStringLiteral("Preferences imported from %1 (%2 keys); that file is left as it was")
                                           .arg(earlierPath)
                                           .arg(earlier->values.size());
  made.ok = true;
  made.earlier.reset();
  return made;
}

// Opens the connection; false, with why, when the file cannot be opened.
bool connect(Opened& opened, const QString& path) {
  opened.connection = sqlite_db::Connection::open(path);
  if (!opened.connection.isValid()) opened.failure = opened.connection.failure().message;
  return opened.connection.isValid();
}

}  // namespace

QString earlierFileFor(const QString& path) {
  return QFileInfo(path).absoluteDir().filePath(QStringLiteral("preferences.ini"));
}

Opened open(const QString& path) {
  Opened opened;
  owner_only_folder::create(QFileInfo(path).absolutePath());
  finishReplacement(path);
  if (!QFile::exists(path) && !makeOwnerOnly(path)) {
    opened.failure = QStringLiteral("the file could not be made");
    opened.earlier = earlierValues(path);
    return opened;
  }
  tightenToOwner(path);
  if (!connect(opened, path)) return opened;
  opened.connection.setBusyWait(kBusyWaitMs);
  QString unreadable;
  Health health = checked(opened.connection, &unreadable);
  if (health == Health::unreadable) {
    // Read without the shared index the library could not make (it holds the file alone meanwhile);
    // no write goes to it, and the next write opens it afresh.
    opened.failure = QStringLiteral("it could not be read now (%1)").arg(unreadable);
    qCWarning(lcPreferences).noquote() << QStringLiteral("The preferences database %1: it is read as far as it goes").arg(opened.failure);
    opened.connection = sqlite_db::Connection::open(path);
    opened.connection.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    if (!isMade(opened.connection)) opened.earlier = earlierValues(path);
    return opened;
  }
  // A schema the check lets pass but whose tables the store cannot use (a damaged name) is damage.
  if (health == Health::sound && !usable(opened.connection)) health = Health::damaged;
  if (health == Health::damaged) {
    QString failure;
    if (!replaceDamaged(path, opened.connection, &failure)) {
      opened.failure = QStringLiteral("it could not be read in full, and %1").arg(failure);
      qCWarning(lcPreferences).noquote()
          << QStringLiteral("The preferences database %1: it is read as far as it goes and not written").arg(opened.failure);
      if (!opened.connection.isValid()) opened.connection = sqlite_db::Connection::open(path);
      return opened;
    }
    if (!connect(opened, path)) return opened;
  }
  configure(opened.connection);
  // The store checkpoints its log on a thread of its own.
  opened.connection.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
  Made made = makeTables(opened.connection, path);
  if (!made.ok) {
    opened.failure = made.failure;
    opened.earlier = std::move(made.earlier);
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences database could not be made (%1): %2 preferences of the earlier file in use, "
                          "none written")
               .arg(made.failure)
               .arg(opened.earlier ? opened.earlier->size() : 0);
    return opened;
  }
  opened.ready = true;
  return opened;
}

Opened openAsItStands(const QString& path) {
  Opened opened;
  if (!QFile::exists(path)) {
    opened.failure = QStringLiteral("there is none yet");
    return opened;
  }
  if (!connect(opened, path)) return opened;
  configure(opened.connection);
  opened.ready = isMade(opened.connection);
  if (!opened.ready) opened.failure = QStringLiteral("it is not made yet");
  return opened;
}

std::optional<Stored> stored(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return Stored{QStringLiteral("text"), value};
    case QMetaType::Bool:
      return Stored{QStringLiteral("bool"), qint64(value.toBool() ? 1 : 0)};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return Stored{QStringLiteral("int"), value.toLongLong()};
    case QMetaType::Double:
    case QMetaType::Float:
      return Stored{QStringLiteral("real"), value.toDouble()};
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
      return Stored{QStringLiteral("list"), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList()))
                                                                  .toJson(QJsonDocument::Compact))};
    default:
      if (!value.isValid() || !value.canConvert<QString>()) return std::nullopt;
      return Stored{QStringLiteral("text"), value.toString()};
  }
}

std::optional<QVariant> readBack(const QString& type, const QVariant& value) {
  if (type == QLatin1String("text")) return QVariant(value.toString());
  if (type == QLatin1String("bool")) return QVariant(value.toLongLong() != 0);
  if (type == QLatin1String("int")) return QVariant(value.toLongLong());
  if (type == QLatin1String("real")) return QVariant(value.toDouble());
  if (type == QLatin1String("list")) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : document.array()) {
      if (!item.isString()) return std::nullopt;
      list << item.toString();
    }
    return QVariant(list);
  }
  return std::nullopt;
}

}  // namespace preferences_database
