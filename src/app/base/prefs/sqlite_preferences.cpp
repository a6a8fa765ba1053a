#include "base/prefs/sqlite_preferences.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/files/set_aside.h"
#include "base/prefs/preferences_database.h"
#include "base/time/app_clock.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace {

// The log grows by the pages of each commit; past this many it is copied into the database.
constexpr int kCheckpointPages = 1000;

// Copies the log into the database on a thread of its own, through a connection of its own: a
// passive checkpoint waits for nobody, and the commits on the window's thread go on meanwhile.
class Checkpointer {
 public:
  explicit Checkpointer(QString path) : _path(std::move(path)) {}
  ~Checkpointer() {
    {
      const std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
  }

  void request() {
    {
      const std::lock_guard lock(_mutex);
      if (_stopping) return;
      _wanted = true;
      if (!_thread.joinable()) _thread = std::thread([this] { run(); });
    }
    _wake.notify_one();
  }

 private:
  void run() {
    sqlite_db::Connection connection;
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _wanted || _stopping; });
      if (_stopping) return;
      _wanted = false;
      lock.unlock();
      if (!connection.isValid()) connection = sqlite_db::Connection::open(_path);
      if (connection.isValid() && !connection.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The preferences log could not be checkpointed: %1").arg(connection.failure().message);
      lock.lock();
    }
  }

  QString _path;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _wanted = false;
  bool _stopping = false;
  std::thread _thread;
};

int onCommit(void* checkpointer, sqlite3*, const char*, int pages) {
  if (pages >= kCheckpointPages) static_cast<Checkpointer*>(checkpointer)->request();
  return SQLITE_OK;
}

}  // namespace

struct SqlitePreferences::Impl {
  QString path;
  Opening opening;
  mutable std::mutex mutex;
  preferences_database::Opened db;
  std::unique_ptr<Checkpointer> checkpointer;
  // Statements kept prepared while the database is ready.
  mutable sqlite_db::Statement select, upsert, erase, selectKeys, findKept, insertKept;

  Impl(const QString& p, Opening o) : path(p.isEmpty() ? SqlitePreferences::defaultPath() : p), opening(o) { open(); }

  ~Impl() {
    // The checkpoints stop before the connection closes (the last one to close checkpoints itself).
    checkpointer.reset();
    finalize();
  }

  void finalize() {
    for (sqlite_db::Statement* statement : {&select, &upsert, &erase, &selectKeys, &findKept, &insertKept})
      *statement = sqlite_db::Statement();
  }

  void open() {
    finalize();
    checkpointer.reset();
    // The connection of an earlier opening goes first: it may hold the file alone.
    db = preferences_database::Opened();
    db = opening == Opening::own ? preferences_database::open(path) : preferences_database::openAsItStands(path);
    if (!db.ready) return;
    sqlite_db::Connection& c = db.connection;
    select = c.prepare(QStringLiteral("SELECT type, value, source FROM preferences WHERE key = ?1"));
    upsert = c.prepare(QStringLiteral(
        "INSERT INTO preferences(key, type, value, source) VALUES(?1, ?2, ?3, NULL) "
        "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value, source = NULL"));
    erase = c.prepare(QStringLiteral("DELETE FROM preferences WHERE key = ?1"));
    selectKeys = c.prepare(QStringLiteral("SELECT key FROM preferences ORDER BY key"));
    findKept = c.prepare(QStringLiteral("SELECT id, kept_at FROM kept WHERE key = ?1 AND bytes = ?2 ORDER BY id LIMIT 1"));
    insertKept = c.prepare(QStringLiteral("INSERT INTO kept(key, owner, kept_at, bytes) VALUES(?1, ?2, ?3, ?4)"));
    if (opening == Opening::own) {
      checkpointer = std::make_unique<Checkpointer>(path);
      sqlite3_wal_hook(c.handle(), &onCommit, checkpointer.get());
    }
  }

  // Whether writes may go to the database: one that could not be made or replaced is tried again.
  bool ready(const QString& key) {
    if (!db.ready && opening == Opening::own) open();
    if (db.ready) return true;
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("Could not write the preference %1: the preferences database is not in use (%2)").arg(key, db.failure);
    return false;
  }

  // Runs `change` in one transaction that waits for its turn at most the store's bounded wait;
  // false, with nothing changed, when it fails.
  template <typename Change>
  bool transaction(const QString& key, Change change) {
    if (!ready(key)) return false;
    sqlite_db::Connection& c = db.connection;
    QString failure;
    if (!c.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
      failure = c.failure().isBusy() ? QStringLiteral("another process held the preferences past the wait")
                                     : c.failure().message;
    } else if (!change(c, &failure) || !c.exec(QStringLiteral("COMMIT"))) {
      if (failure.isEmpty()) failure = c.lastFailure().message;
      c.rollbackIfOpen();
    }
    if (failure.isEmpty()) return true;
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not write the preference %1 (%2)").arg(key, failure);
    return false;
  }

  bool run(sqlite_db::Statement& statement, QString* failure) {
    statement.step();
    const bool ok = !statement.failure();
    if (!ok) *failure = statement.failure().message;
    statement.reset();
    return ok;
  }

  bool write(const QString& key, const std::optional<QVariant>& value, QString* failure) {
    if (!value) {
      erase.bindText(1, key);
      return run(erase, failure);
    }
    const std::optional<preferences_database::Stored> row = preferences_database::stored(*value);
    if (!row) {
      *failure = QStringLiteral("a value of a kind the store does not keep");
      return false;
    }
    upsert.bindText(1, key);
    upsert.bindText(2, row->type);
    upsert.bind(3, row->value);
    return run(upsert, failure);
  }

  // The key's bytes as they stand; none when it has none.
  std::optional<QByteArray> bytes(const QString& key) const {
    if (!select.isValid()) return std::nullopt;
    select.bindText(1, key);
    std::optional<QByteArray> out;
    if (select.step()) {
      const QString type = select.text(0);
      if (!select.isNull(2)) out = select.blob(2);
      else if (type == QLatin1String("bool")) out = select.integer(1) ? QByteArray("true") : QByteArray("false");
      else out = select.blob(1);
    }
    select.reset();
    return out;
  }

  QString placeOf(qint64 id, const QString& key, const QString& keptAt) const {
    return QStringLiteral("%1 (kept value %2: %3, %4)").arg(path).arg(id).arg(key, keptAt);
  }

  // Keeps the key's bytes in the kept values, once per distinct content: where.
  std::optional<QString> keep(const QString& key, const std::optional<QString>& owner, QString* failure) {
    const std::optional<QByteArray> stored = bytes(key);
    if (!stored) return std::nullopt;
    findKept.bindText(1, key);
    findKept.bindBlob(2, *stored);
    std::optional<QString> place;
    if (findKept.step()) place = placeOf(findKept.integer(0), key, findKept.text(1));
    findKept.reset();
    if (place) return place;
    const QString at = AppClock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    insertKept.bindText(1, key);
    insertKept.bind(2, owner ? QVariant(*owner) : QVariant());
    insertKept.bindText(3, at);
    insertKept.bindBlob(4, *stored);
    if (!run(insertKept, failure)) return QString();
    return placeOf(sqlite3_last_insert_rowid(db.connection.handle()), key, at);
  }
};

// The product's store (declared with the interface).
Preferences& Preferences::instance() {
  static auto* prefs = new SqlitePreferences();  // never destroyed: outlives Qt
  return *prefs;
}

SqlitePreferences::SqlitePreferences(const QString& path, Opening opening)
    : _d(std::make_unique<Impl>(path, opening)) {}

SqlitePreferences::~SqlitePreferences() = default;

QString SqlitePreferences::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.db");
}

QString SqlitePreferences::earlierFileFor(const QString& path) { return preferences_database::earlierFileFor(path); }

std::optional<QVariant> SqlitePreferences::value(const QString& key) const {
  const std::lock_guard lock(_d->mutex);
  if (!_d->db.ready) {
    if (_d->db.earlier) {
      const auto it = _d->db.earlier->constFind(key);
      if (it != _d->db.earlier->cend()) return *it;
    }
    // A database that is not ready is read as far as it goes.
    if (!_d->db.connection.isValid()) return std::nullopt;
    sqlite_db::Statement read = _d->db.connection.prepare(QStringLiteral("SELECT type, value FROM preferences WHERE key = ?1"));
    if (!read.isValid()) return std::nullopt;
    read.bindText(1, key);
    if (!read.step()) return std::nullopt;
    return preferences_database::readBack(read.text(0), read.value(1));
  }
  sqlite_db::Statement& select = _d->select;
  select.bindText(1, key);
  std::optional<QVariant> out;
  if (select.step()) {
    out = preferences_database::readBack(select.text(0), select.value(1));
    if (!out)
      qCWarning(lcPreferences).noquote() << QStringLiteral("The stored preference %1 does not read as its kind").arg(key);
  } else if (select.failure()) {
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("Could not read the preference %1 (%2)").arg(key, select.failure().message);
  }
  select.reset();
  return out;
}

// Each change that landed is reported (Preferences::changed) before the next one can land.
bool SqlitePreferences::setValue(const QString& key, const QVariant& value) {
  const std::lock_guard lock(_d->mutex);
  const bool written =
      _d->transaction(key, [&](sqlite_db::Connection&, QString* failure) { return _d->write(key, value, failure); });
  if (written) changed(key, true);
  return written;
}

bool SqlitePreferences::remove(const QString& key) {
  const std::lock_guard lock(_d->mutex);
  const bool removed = _d->transaction(key, [&](sqlite_db::Connection&, QString* failure) {
    return _d->write(key, std::nullopt, failure);
  });
  if (removed) changed(key, false);
  return removed;
}

bool SqlitePreferences::replaceKeeping(const QString& key, const std::optional<QVariant>& value,
                                       const std::optional<QString>& owner) {
  const std::lock_guard lock(_d->mutex);
  const bool replaced = _d->transaction(key, [&](sqlite_db::Connection&, QString* failure) {
    const std::optional<QString> kept = _d->keep(key, owner, failure);
    if (kept && kept->isEmpty()) return false;
    return _d->write(key, value, failure);
  });
  if (replaced) changed(key, value.has_value());
  return replaced;
}

QStringList SqlitePreferences::keys() const {
  const std::lock_guard lock(_d->mutex);
  QStringList out;
  if (!_d->db.ready) {
    if (_d->db.earlier) return _d->db.earlier->keys();
    if (!_d->db.connection.isValid()) return out;
    sqlite_db::Statement all = _d->db.connection.prepare(QStringLiteral("SELECT key FROM preferences ORDER BY key"));
    while (all.isValid() && all.step()) out << all.text(0);
    return out;
  }
  while (_d->selectKeys.step()) out << _d->selectKeys.text(0);
  if (_d->selectKeys.failure())
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not list the preferences (%1)").arg(_d->selectKeys.failure().message);
  _d->selectKeys.reset();
  return out;
}

QStringList SqlitePreferences::keysAfter(const QString& after, int limit) const {
  {
    const std::lock_guard lock(_d->mutex);
    if (_d->db.ready) {
      // A range of the keys' own index: as long as the part, whatever the size of the store.
      sqlite_db::Statement part = _d->db.connection.prepare(
          after.isEmpty() ? QStringLiteral("SELECT key FROM preferences ORDER BY key LIMIT ?2")
                          : QStringLiteral("SELECT key FROM preferences WHERE key > ?1 ORDER BY key LIMIT ?2"));
      part.bindText(1, after);
      part.bindInt(2, limit);
      QStringList out;
      while (part.step()) out << part.text(0);
      if (part.failure())
        qCWarning(lcPreferences).noquote() << QStringLiteral("Could not list the preferences (%1)").arg(part.failure().message);
      return out;
    }
  }
  // A database not in use is read as far as it goes, every key for each part.
  return Preferences::keysAfter(after, limit);
}

std::optional<QByteArray> SqlitePreferences::storedBytes(const QString& key) const {
  const std::lock_guard lock(_d->mutex);
  return _d->bytes(key);
}

std::optional<QString> SqlitePreferences::keepAside(const QString& key, const std::optional<QString>& owner) {
  const std::lock_guard lock(_d->mutex);
  if (!_d->db.ready) {
    if (!_d->bytes(key) && !(_d->db.earlier && _d->db.earlier->contains(key))) return std::nullopt;
    throw AppException(
        QStringLiteral("Cannot keep the preference %1 aside: the preferences database is not in use (%2)").arg(key, _d->db.failure));
  }
  std::optional<QString> place;
  const bool kept = _d->transaction(key, [&](sqlite_db::Connection&, QString* failure) {
    place = _d->keep(key, owner, failure);
    return !place || !place->isEmpty();
  });
  if (!kept) throw AppException(QStringLiteral("Cannot keep the preference %1 aside").arg(key));
  return place;
}

QList<KeptValue> SqlitePreferences::keptValues() const {
  const std::lock_guard lock(_d->mutex);
  QList<KeptValue> out;
  if (_d->db.connection.isValid()) {
    sqlite_db::Statement all =
        _d->db.connection.prepare(QStringLiteral("SELECT id, key, owner, kept_at FROM kept ORDER BY id"));
    while (all.isValid() && all.step())
      out << KeptValue{all.text(1), _d->placeOf(all.integer(0), all.text(1), all.text(3)),
                       all.isNull(2) ? std::nullopt : std::optional<QString>(all.text(2))};
  }
  // Values an earlier version kept in files beside its preferences file.
  const QFileInfo file(_d->path);
  for (const set_aside::Copy& copy : set_aside::copiesIn(file.absolutePath()))
    if (!copy.record.isEmpty() && copy.file == file.completeBaseName()) out << KeptValue{copy.record, copy.path, copy.owner};
  return out;
}

QString SqlitePreferences::location() const { return _d->path; }
