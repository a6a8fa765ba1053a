#include "base/prefs/preferences_salvage.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "base/errors/app_exception.h"
#include "base/files/set_aside.h"
#include "base/prefs/header_check.h"
#include "base/prefs/preferences_format.h"
#include "base/time/app_clock.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace preferences_salvage {

namespace {

using preferences_format::removeIfThere;

// The replacement of a damaged database, written whole beside it before it takes its place.
QString rebuildPathOf(const QString& path) { return path + QStringLiteral(".rebuild"); }

// Puts `from` in the place of `to` in one step (the system's rename replaces the file).
bool replaceFile(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

struct Table {
  const char* name;
  const char* columns;    // after the rowid
  const char* essential;  // the same, with NULL for a column a row can do without
  int count;
};
constexpr Table kPreferences{"preferences", "key, type, value", "key, type, value", 3};
constexpr Table kKept{"kept", "key, owner, kept_at, bytes", "key, NULL, kept_at, bytes", 4};
constexpr Table kMeta{"meta", "name, value", "name, value", 2};

using Row = QList<QVariant>;  // the rowid, then the columns

// Every row of a table that the library still reads, by rowid: a scan from each end, and each row
// between where they stopped looked up by itself (a damaged page hides only the rows it holds). A
// row whose columns it can do without do not read is read without them. Two rows that a damaged
// page gave one rowid are both kept.
QMultiMap<qint64, Row> readableRows(sqlite_db::Connection& connection, const Table& table) {
  QMultiMap<qint64, Row> rows;
  const auto add = [&rows](const Row& row) {
    const qint64 id = row.first().toLongLong();
    if (!rows.values(id).contains(row)) rows.insert(id, row);
  };
  const auto select = [&](const char* columns, const char* rest) {
    return connection.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 %3")
                                  .arg(QLatin1String(columns), QLatin1String(table.name), QLatin1String(rest)));
  };
  const auto rowOf = [&table](const sqlite_db::Statement& statement) {
    Row row;
    for (int column = 0; column <= table.count; ++column) row << statement.value(column);
    return row;
  };
  const auto scan = [&](const char* order) {
    std::optional<qint64> last;
    sqlite_db::Statement statement = select(table.columns, order);
    if (!statement.isValid()) statement = select(table.essential, order);
    if (!statement.isValid()) return std::pair<std::optional<qint64>, bool>{last, false};
    while (statement.step()) {
      const Row row = rowOf(statement);
      last = row.first().toLongLong();
      add(row);
    }
    return std::pair<std::optional<qint64>, bool>{last, !statement.failure()};
  };
  const auto [forwardLast, forwardWhole] = scan("ORDER BY rowid ASC");
  if (forwardWhole) return rows;
  const auto [backwardLast, backwardWhole] = scan("ORDER BY rowid DESC");
  qint64 from = forwardLast.value_or(0) + 1;
  // Where no row reads from the end, the rows after the damage are looked for a while on.
  qint64 to = backwardLast ? *backwardLast - 1 : from + 65536;
  sqlite_db::Statement whole = select(table.columns, "WHERE rowid = ?1");
  sqlite_db::Statement essential = select(table.essential, "WHERE rowid = ?1");
  for (qint64 id = from; id <= to; ++id) {
    for (sqlite_db::Statement* one : {&whole, &essential}) {
      if (!one->isValid()) continue;
      one->reset();
      one->bindInt(1, id);
      if (one->step()) {
        add(rowOf(*one));
        break;
      }
      if (!one->failure()) break;  // no row of that id
    }
  }
  return rows;
}

// A copy of the database (with its log, or as the file alone holds it) in a private folder of its
// own, with the header's fixed fields set to what every database of the store has, so that its
// pages read as they were written (a damaged byte there can hide every page, or have them read
// askew). None where that does not read either.
struct MendedCopy {
  QTemporaryDir folder;
  sqlite_db::Connection connection;
};

std::unique_ptr<MendedCopy> withMendedHeader(const QString& path, QByteArray bytes, bool withLog) {
  if (bytes.size() < 512) return nullptr;
  header_check::mend(bytes);
  auto copy = std::make_unique<MendedCopy>();
  if (!copy->folder.isValid()) return nullptr;
  const QString mended = copy->folder.filePath(QStringLiteral("mended.db"));
  QFile file(mended);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return nullptr;
  file.close();
  if (withLog && QFile::exists(path + QStringLiteral("-wal")) && !QFile::copy(path + QStringLiteral("-wal"), mended + QStringLiteral("-wal")))
    return nullptr;
  copy->connection = sqlite_db::Connection::open(mended);
  if (!copy->connection.isValid() || !copy->connection.single(QStringLiteral("SELECT count(*) FROM sqlite_master")))
    return nullptr;
  return copy;
}

struct Carried {
  QMap<QString, Row> preferences;  // by key: the rowid, key, type, value
  QList<Row> kept;                 // the rowid, key, owner, kept_at, bytes
  QMap<QString, Row> meta;         // by name: the rowid, name, value
  QList<Row> keptEarlier;          // earlier rows of a key that a later one stands for: key, kept_at, bytes
  bool isEmpty() const { return preferences.isEmpty() && kept.isEmpty() && meta.isEmpty(); }
};

// The rows that read, each key once: of two rows of one key the later stands, and the earlier goes
// among the kept values.
Carried carry(sqlite_db::Connection& connection) {
  Carried out;
  const QString at = AppClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  for (const Row& row : readableRows(connection, kPreferences)) {
    const QString key = row[1].toString();
    if (const auto earlier = out.preferences.constFind(key); earlier != out.preferences.cend())
      out.keptEarlier << Row{key, at, preferences_format::bytesOf((*earlier)[2].toString(), (*earlier)[3])};
    out.preferences.insert(key, row);
  }
  out.kept = readableRows(connection, kKept).values();
  for (const Row& row : readableRows(connection, kMeta)) out.meta.insert(row[1].toString(), row);
  return out;
}

// Adds to `into` what only `from` read: a key, a meta row or a kept value it lacks.
void absorb(Carried& into, const Carried& from) {
  for (auto it = from.preferences.cbegin(); it != from.preferences.cend(); ++it)
    if (!into.preferences.contains(it.key())) into.preferences.insert(it.key(), it.value());
  for (auto it = from.meta.cbegin(); it != from.meta.cend(); ++it)
    if (!into.meta.contains(it.key())) into.meta.insert(it.key(), it.value());
  const auto holds = [](const QList<Row>& rows, const QVariant& key, const QVariant& bytes, int keyAt, int bytesAt) {
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&](const Row& row) { return row[keyAt] == key && row[bytesAt] == bytes; });
  };
  for (const Row& row : from.kept)
    if (!holds(into.kept, row[1], row[4], 1, 4)) into.kept << row;
  for (const Row& row : from.keptEarlier)
    if (!holds(into.keptEarlier, row[0], row[2], 0, 2)) into.keptEarlier << row;
}

// Inserts rows (without their rowids: the new database numbers them afresh) into a table.
template <typename Rows>
bool insertAll(sqlite_db::Connection& connection, const Table& table, const Rows& rows) {
  QString marks = QStringLiteral("?1");
  for (int i = 2; i <= table.count; ++i) marks += QStringLiteral(", ?%1").arg(i);
  sqlite_db::Statement insert = connection.prepare(QStringLiteral("INSERT OR REPLACE INTO %1(%2) VALUES(%3)")
                                                       .arg(QLatin1String(table.name), QLatin1String(table.columns), marks));
  if (!insert.isValid()) return false;
  for (const Row& row : rows) {
    insert.reset();
    for (int i = 1; i < row.size(); ++i) insert.bind(i, row[i]);
    insert.step();
    // A row that breaks a rule of its table (a missing column) stays out.
    if (insert.failure() && (insert.failure().code & 0xff) != SQLITE_CONSTRAINT) return false;
  }
  return true;
}

// Writes what could be read into a new database beside the damaged one, whole: its last step marks
// it done, so a replacement a kill cut short is told from one that is ready.
bool writeReplacement(const QString& path, const Carried& carried, QString* failure) {
  const QString rebuild = rebuildPathOf(path);
  if (!removeIfThere(rebuild + QStringLiteral("-journal")) || !removeIfThere(rebuild) ||
      !preferences_format::makeOwnerOnly(rebuild)) {
    *failure = QStringLiteral("the new database could not be made beside it");
    return false;
  }
  sqlite_db::Connection connection = sqlite_db::Connection::open(rebuild);
  bool written = connection.isValid() && connection.exec(QStringLiteral("PRAGMA synchronous=FULL")) &&
                 connection.exec(QStringLiteral("BEGIN")) &&
                 connection.exec(QString::fromLatin1(preferences_format::kSchema)) &&
                 insertAll(connection, kPreferences, carried.preferences) && insertAll(connection, kKept, carried.kept) &&
                 insertAll(connection, kMeta, carried.meta);
  if (written && !carried.keptEarlier.isEmpty()) {
    sqlite_db::Statement keep =
        connection.prepare(QStringLiteral("INSERT INTO kept(key, owner, kept_at, bytes) VALUES(?1, NULL, ?2, ?3)"));
    written = keep.isValid();
    for (const Row& row : carried.keptEarlier) {
      if (!written) break;
      keep.reset();
      keep.bindText(1, row[0].toString());
      keep.bindText(2, row[1].toString());
      keep.bindBlob(3, row[2].toByteArray());
      keep.step();
      written = !keep.failure();
    }
  }
  written = written && connection.exec(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES('format', '1')")) &&
            connection.exec(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES('rebuilt_at', '%1')")
                                .arg(AppClock::now().toString(Qt::ISODate))) &&
            connection.exec(QStringLiteral("COMMIT"));
  if (!written) {
    *failure = connection.isValid() ? connection.lastFailure().message : QStringLiteral("it could not be opened");
    connection.close();
    dropReplacement(path);
    return false;
  }
  connection.close();
  return true;
}

}  // namespace

bool allZero(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return false;
  while (!file.atEnd()) {
    const QByteArray chunk = file.read(1 << 20);
    if (chunk.isEmpty()) return false;
    for (const char c : chunk)
      if (c != 0) return false;
  }
  return true;
}

Outcome build(const QString& path, sqlite_db::Connection& damaged) {
  Outcome out;
  QByteArray database;
  try {
    for (const QString& name : QStringList{path, path + QStringLiteral("-wal")}) {
      QFile file(name);
      if (!file.exists()) continue;
      if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("%1 could not be read").arg(name));
      const QByteArray bytes = file.readAll();
      if (name == path) database = bytes;
      if (!bytes.isEmpty()) out.keptIn << QFileInfo(set_aside::keep(set_aside::Source::file(name), bytes)).fileName();
    }
  } catch (const AppException& e) {
    out.failure = QStringLiteral("it could not be kept aside (%1)").arg(e.message());
    return out;
  }
  // Three readings, the first that reads a row giving it: the database as the store reads it now
  // (the file with its log), where its header is sound; the same through a header whose fixed
  // fields are set right, where it is not (a damaged byte there has every page read askew); and the
  // file alone as the start found it (a write into a damaged page can have lost rows of that page
  // in the log's newer copy of it).
  Carried carried;
  const bool headerSound = header_check::sound(database.left(100));
  if (headerSound && damaged.isValid() && damaged.single(QStringLiteral("SELECT count(*) FROM sqlite_master")).has_value())
    carried = carry(damaged);
  if (!headerSound)
    if (const std::unique_ptr<MendedCopy> withLog = withMendedHeader(path, database, true)) absorb(carried, carry(withLog->connection));
  if (const std::unique_ptr<MendedCopy> asFound = withMendedHeader(path, database, false)) absorb(carried, carry(asFound->connection));
  if (carried.isEmpty() && allZero(path)) {
    out.ok = out.neverMade = true;
    return out;
  }
  if (!writeReplacement(path, carried, &out.failure)) return out;
  out.ok = true;
  out.carried = int(carried.preferences.size());
  out.keptRows = int(carried.keptEarlier.size());
  return out;
}

bool swapIn(const QString& path) {
  return removeIfThere(path + QStringLiteral("-wal")) && removeIfThere(path + QStringLiteral("-shm")) &&
         replaceFile(rebuildPathOf(path), path);
}

void finishReplacement(const QString& path) {
  const QString rebuild = rebuildPathOf(path);
  if (!QFile::exists(rebuild)) return;
  bool ready = false;
  {
    sqlite_db::Connection connection = sqlite_db::Connection::open(rebuild);
    ready = connection.isValid() &&
            connection.single(QStringLiteral("SELECT value FROM meta NOT INDEXED WHERE name = 'rebuilt_at'")).has_value();
  }
  if (ready && swapIn(path)) {
    qCWarning(lcPreferences).noquote() << QStringLiteral("The replacement of the damaged preferences database %1 took its place")
                                              .arg(path);
    return;
  }
  if (!ready) dropReplacement(path);
}

void dropReplacement(const QString& path) {
  const QString rebuild = rebuildPathOf(path);
  if (!removeIfThere(rebuild + QStringLiteral("-journal")) || !removeIfThere(rebuild))
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not remove %1, a replacement not used").arg(rebuild);
}

}  // namespace preferences_salvage
