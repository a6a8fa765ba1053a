#include "base/prefs/preferences_database.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>

#include "base/errors/app_exception.h"
#include "base/files/owner_only_folder.h"
#include "base/files/set_aside.h"
#include "base/prefs/header_check.h"
#include "base/prefs/ini_import.h"
#include "base/prefs/preferences_salvage.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace preferences_database {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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

// What opening shows of a file: its header and schema read, and its tables usable; damaged where
// the library refuses them; unreadable where the system refused it now (no access, no room for the
// shared index, a busy turn past the wait), which another time may not.
enum class Health { sound, damaged, unreadable };

Health failedWith(const sqlite_db::Failure& failure, QString* why) {
  *why = failure.message;
  return failure.isTransient() ? Health::unreadable : Health::damaged;
}

// Whether every table of the store is there with the columns the store reads.
bool usable(sqlite_db::Connection& connection) {
  const std::pair<const char*, const char*> tables[] = {
      {"preferences", "key, type, value"}, {"kept", "id, key, owner, kept_at, bytes"}, {"meta", "name, value"}};
  for (const auto& [table, columns] : tables) {
    if (!connection.prepare(QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(QLatin1String(columns), QLatin1String(table))).isValid())
      return false;
  }
  return true;
}

// The "format" row, read by a scan of the few meta rows rather than through their index, which
// may be damaged.
std::optional<QString> formatRow(sqlite_db::Connection& connection, QString* why) {
  sqlite_db::Statement format =
      connection.prepare(QStringLiteral("SELECT value FROM meta NOT INDEXED WHERE name = 'format'"));
  if (!format.isValid()) {
    *why = connection.failure().message;
    return std::nullopt;
  }
  if (format.step()) return format.text(0);
  if (format.failure()) *why = format.failure().message;
  return std::nullopt;
}

// The file as opening finds it: the header (the library reads it with the schema), the schema and
// the store's tables, and, in a made database, its "format" row.
Health judged(sqlite_db::Connection& connection, bool* made, QString* why) {
  *made = false;
  const QString path = QString::fromUtf8(sqlite3_db_filename(connection.handle(), "main"));
  {
    QFile file(path);
    const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(100) : QByteArray();
    if (header.size() == 100 && !header_check::sound(header)) {
      *why = QStringLiteral("its header is damaged");
      return Health::damaged;
    }
  }
  std::optional<QVariant> tables = connection.single(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  if (!tables) return failedWith(connection.failure(), why);
  *made = isMade(connection);
  if (!*made) return Health::sound;
  if (!usable(connection)) {
    *why = QStringLiteral("its tables do not read");
    return Health::damaged;
  }
  if (!formatRow(connection, why)) {
    if (why->isEmpty()) *why = QStringLiteral("its format is not recorded");
    return Health::damaged;
  }
  // A header that forbids writes to a file the user may write is damage too: the store could
  // never write again.
  if (sqlite3_db_readonly(connection.handle(), "main") == 1 && QFileInfo(path).isWritable()) {
    *why = QStringLiteral("its header allows no writes");
    return Health::damaged;
  }
  return Health::sound;
}

// In one transaction: the tables, the values of the earlier file when it was read, and the mark
// that the database is made. False with why when it fails: nothing is made then.
bool make(sqlite_db::Connection& connection, const std::optional<ini_import::Read>& earlier,
          const QString& earlierPath, QString* why) {
  const auto fail = [&](const QString& failure) {
    connection.rollbackIfOpen();
    *why = failure;
    return false;
  };
  if (!connection.exec(QStringLiteral("BEGIN IMMEDIATE"))) return fail(connection.failure().message);
  if (isMade(connection)) {
    // Another process made it meanwhile.
    connection.exec(QStringLiteral("COMMIT"));
    return true;
  }
  if (!connection.exec(QString::fromLatin1(kSchema))) return fail(connection.failure().message);
  if (earlier) {
    sqlite_db::Statement insert = connection.prepare(
        QStringLiteral("INSERT OR REPLACE INTO preferences(key, type, value) VALUES(?1, ?2, ?3)"));
    if (!insert.isValid()) return fail(connection.failure().message);
    for (const ini_import::Value& v : earlier->values) {
      const std::optional<Stored> row = stored(v.value);
      insert.reset();
      insert.bindText(1, v.key);
      insert.bindText(2, row ? row->type : QStringLiteral("text"));
      insert.bind(3, row ? row->value : QVariant(v.value.toString()));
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
  return true;
}

// The earlier file as its library reads it; none when there is none or it cannot be read (it stays
// as it is).
std::optional<ini_import::Read> readEarlier(const QString& earlierPath) {
  try {
    return ini_import::read(earlierPath);
  } catch (const AppException& e) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The earlier preferences could not be read: %1").arg(e.message());
  }
  return std::nullopt;
}

std::optional<QMap<QString, QVariant>> earlierValues(const QString& path) {
  const std::optional<ini_import::Read> earlier = readEarlier(earlierFileFor(path));
  if (!earlier) return std::nullopt;
  QMap<QString, QVariant> values;
  for (const ini_import::Value& v : earlier->values) values.insert(v.key, v.value);
  return values;
}

// Opens the connection; false, with why, when the file cannot be opened.
bool connect(Opened& opened, const QString& path) {
  opened.connection = sqlite_db::Connection::open(path);
  if (!opened.connection.isValid()) opened.failure = opened.connection.failure().message;
  return opened.connection.isValid();
}

// A file that its making left with only zero bytes (the system had not written its pages when the
// computer stopped) holds nothing: it is kept aside as it stood and goes, as if it had never been
// made.
bool dropNeverMade(const QString& path) {
  if (!preferences_salvage::allZero(path)) return false;
  try {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0) set_aside::keep(set_aside::Source::file(path), file.readAll());
  } catch (const AppException& e) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The preferences database %1 holds nothing and could not be "
                                                         "kept aside (%2)")
                                              .arg(path, e.message());
    return false;
  }
  return removeIfThere(path + QStringLiteral("-wal")) && removeIfThere(path + QStringLiteral("-shm")) &&
         removeIfThere(path);
}

}  // namespace

QString earlierFileFor(const QString& path) {
  return QFileInfo(path).absoluteDir().filePath(QStringLiteral("preferences.ini"));
}

void configure(sqlite_db::Connection& connection) {
  connection.setBusyWait(kBusyWaitMs);
  // WAL: a commit appends to the log and the window's reads never wait for a writer; FULL syncs
  // the log at every commit, so that a write is durable when it returns (NORMAL would lose the
  // last commits at a power cut). The log is cut back to its limit whenever it starts afresh.
  connection.single(QStringLiteral("PRAGMA journal_mode=WAL"));
  connection.exec(QStringLiteral("PRAGMA synchronous=FULL"));
  connection.single(QStringLiteral("PRAGMA journal_size_limit=%1").arg(kLogLimitBytes));
}

bool isMade(sqlite_db::Connection& connection) {
  // Its making's one transaction wrote the schema and every other page: a file of more than its
  // header's page, or with anything in its schema, was made (whatever else a damaged byte hides).
  const std::optional<QVariant> schema = connection.single(QStringLiteral("SELECT count(*) FROM sqlite_master"));
  const std::optional<QVariant> pages = connection.single(QStringLiteral("PRAGMA page_count"));
  return (schema && schema->toLongLong() > 0) || (pages && pages->toLongLong() > 1);
}

Opened open(const QString& path, bool readEarlier) {
  Opened opened;
  owner_only_folder::create(QFileInfo(path).absolutePath());
  preferences_salvage::finishReplacement(path);
  const QString earlierPath = earlierFileFor(path);
  const bool earlierThere = QFile::exists(earlierPath);
  const auto waitForImport = [&] {
    opened.importWaits = true;
    opened.failure = QStringLiteral("the earlier preferences are not imported yet");
    if (readEarlier) opened.earlier = earlierValues(path);
    return std::move(opened);
  };
  if (!QFile::exists(path)) {
    if (earlierThere) return waitForImport();
    if (!makeOwnerOnly(path)) {
      opened.failure = QStringLiteral("the file could not be made");
      return opened;
    }
  }
  tightenToOwner(path);
  if (!connect(opened, path)) return opened;
  opened.connection.setBusyWait(kBusyWaitMs);
  bool made = false;
  QString why;
  Health health = judged(opened.connection, &made, &why);
  if (health == Health::damaged && dropNeverMade(path)) {
    opened.connection.close();
    if (earlierThere) return waitForImport();
    if (!makeOwnerOnly(path) || !connect(opened, path)) {
      opened.failure = QStringLiteral("the file could not be made");
      return opened;
    }
    health = judged(opened.connection, &made, &why);
  }
  if (health == Health::unreadable) {
    // Read without the shared index the library could not make (it holds the file alone meanwhile);
    // no write goes to it until it opens whole.
    opened.failure = QStringLiteral("it could not be read now: %1").arg(why);
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences database %1: %2; it is read as far as it goes").arg(path, opened.failure);
    opened.connection = sqlite_db::Connection::open(path);
    opened.connection.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    if (!isMade(opened.connection) && earlierThere && readEarlier) opened.earlier = earlierValues(path);
    return opened;
  }
  if (health == Health::damaged) {
    const preferences_salvage::Outcome salvaged = preferences_salvage::build(path, opened.connection);
    if (salvaged.ok) {
      sqlite3_db_config(opened.connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      opened.connection.close();
    }
    if (!salvaged.ok || !preferences_salvage::swapIn(path)) {
      if (salvaged.ok) preferences_salvage::dropReplacement(path);
      opened.failure = QStringLiteral("it could not be read in full, and %1")
                           .arg(salvaged.ok ? QStringLiteral("the new database could not take its place") : salvaged.failure);
      qCWarning(lcPreferences).noquote()
          << QStringLiteral("The preferences database %1: %2; it is read as far as it goes and not written")
                 .arg(path, opened.failure);
      if (!opened.connection.isValid()) opened.connection = sqlite_db::Connection::open(path);
      return opened;
    }
    opened.salvaged = true;
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences database %1 could not be read in full (%2): kept as it stood as %3, %4 "
                          "preferences carried into a new one")
               .arg(path, why, salvaged.keptIn.join(QStringLiteral(", ")), QString::number(salvaged.carried));
    if (!connect(opened, path)) return opened;
    made = true;
  }
  configure(opened.connection);
  // The store checkpoints its log on a thread of its own.
  opened.connection.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
  if (!made) {
    if (earlierThere) {
      opened.connection.close();
      return waitForImport();
    }
    if (!make(opened.connection, std::nullopt, QString(), &why)) {
      opened.failure = QStringLiteral("it could not be made: %1").arg(why);
      qCWarning(lcPreferences).noquote() << QStringLiteral("The preferences database %1: %2").arg(path, opened.failure);
      return opened;
    }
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
  opened.ready = isMade(opened.connection) && usable(opened.connection);
  if (!opened.ready) opened.failure = QStringLiteral("it is not made yet");
  return opened;
}

bool importWaits(const QString& path) {
  if (!QFile::exists(earlierFileFor(path))) return false;
  if (!QFile::exists(path)) return true;
  if (preferences_salvage::allZero(path)) return true;
  sqlite_db::Connection connection = sqlite_db::Connection::open(path);
  if (!connection.isValid()) return false;
  connection.setBusyWait(kBusyWaitMs);
  // A file whose schema does not read is damage, for the opening to judge.
  if (!connection.single(QStringLiteral("SELECT count(*) FROM sqlite_master"))) return false;
  return !isMade(connection);
}

std::optional<QString> importEarlier(const QString& path) {
  Opened opened = open(path, false);
  if (opened.ready) return std::nullopt;  // made meanwhile, by another start or before
  if (!opened.importWaits) return opened.failure;
  if (!QFile::exists(path) && !makeOwnerOnly(path)) return QStringLiteral("the file could not be made");
  sqlite_db::Connection connection = sqlite_db::Connection::open(path);
  if (!connection.isValid()) return connection.failure().message;
  configure(connection);
  const QString earlierPath = earlierFileFor(path);
  const std::optional<ini_import::Read> earlier = readEarlier(earlierPath);
  if (earlier && !earlier->whole) {
    try {
      const QString kept = set_aside::keep(set_aside::Source::file(earlierPath), earlier->file);
      qCWarning(lcPreferences).noquote()
          << QStringLiteral("The earlier preferences file could not be read in full: kept as it stood as %1")
                 .arg(QFileInfo(kept).fileName());
    } catch (const AppException& e) {
      return QStringLiteral("the earlier file, which could not be read in full, could not be kept aside (%1)")
          .arg(e.message());
    }
  }
  QString why;
  if (!make(connection, earlier, earlierPath, &why)) {
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences database %1 could not be made (%2)").arg(path, why);
    return why;
  }
  if (earlier)
    qCInfo(lcPreferences).noquote() << QStringLiteral("Preferences imported from %1 (%2 keys); that file is left as it was")
                                           .arg(earlierPath, QString::number(earlier->values.size()));
  // The import's log goes into the database now, and the file of the log is cut back.
  connection.single(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  return std::nullopt;
}

}  // namespace preferences_database
