#include "base/prefs/sqlite_preferences.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QStandardPaths>
#include <atomic>
#include <mutex>

#include "base/files/set_aside.h"
#include "base/prefs/preferences_database.h"
#include "base/prefs/preferences_salvage.h"
#include "base/prefs/preferences_upkeep.h"
#include "base/time/app_clock.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace {

// After an opening that failed, the next is tried no sooner than this many seconds after it (the
// last step repeats); a write meanwhile fails at once.
constexpr int kRetrySeconds[] = {2, 10, 60, 300};
// A replacement that another process's write made stale while it was built is built again this
// many times at most; then the store builds it itself between two writes.
constexpr int kReplacementRounds = 3;

using Problem = PreferencesProblem;

}  // namespace

struct SqlitePreferences::Impl {
  SqlitePreferences& self;
  QString path;
  Opening opening;
  // Lives on the thread that made the store: the upkeep's reports and what the store says to the
  // user are handled there, never under the store's lock.
  mutable QObject context;
  mutable std::mutex mutex;
  preferences_database::Opened db;
  std::unique_ptr<PreferencesUpkeep> upkeep;
  // Statements kept prepared while the database is ready.
  mutable sqlite_db::Statement select, upsert, erase, selectKeys, findKept, insertKept;

  // What this store changed since its last full check passed, each key's last change (none for a
  // removal), and the values it kept aside meanwhile: a replacement of a damaged database gets them
  // again, whatever the damaged pages kept of them.
  QHash<QString, std::optional<QVariant>> changedSinceCheck;
  struct KeptHere {
    QString key;
    std::optional<QString> owner;
    QString keptAt;
    QByteArray bytes;
  };
  QList<KeptHere> keptSinceCheck;
  QHash<QString, std::optional<QVariant>> changing;  // by the transaction under way
  bool metDamage = false;                            // the transaction under way met damage
  QList<KeptHere> keeping;
  int failedOpenings = 0;
  QDateTime nextOpening;
  mutable bool checkWanted = false;  // asked for before the database was ready
  mutable bool checkAsked = false;   // asked for, not reported yet
  bool importAsked = false;          // asked for, not reported yet
  std::optional<qint64> replacementStamp;  // the data version at its start: another process's write since has it built again
  int replacementRounds = 0;
  std::optional<Checked> checked;
  mutable std::atomic<bool> troubled{false};  // a problem of writing was said

  Impl(SqlitePreferences& s, const QString& p, Opening o)
      : self(s), path(p.isEmpty() ? SqlitePreferences::defaultPath() : p), opening(o) {
    open();
  }

  ~Impl() {
    // The upkeep stops before the connection closes (the last one to close checkpoints itself).
    upkeep.reset();
    finalize();
  }

  void finalize() {
    for (sqlite_db::Statement* statement : {&select, &upsert, &erase, &selectKeys, &findKept, &insertKept})
      *statement = sqlite_db::Statement();
  }

  // Runs `fn` on the store's thread after the current event (and after the store's lock is free).
  void later(std::function<void()> fn) const {
    QMetaObject::invokeMethod(&context, std::move(fn), Qt::QueuedConnection);
  }

  // Says a problem to the user: the first of its kind until it ends.
  void say(const Problem& problem) const {
    if (problem.kind == Problem::Kind::notSaved || problem.kind == Problem::Kind::notInUse)
      troubled = true;
    later([this, problem] {
      const std::optional<Problem>& now = self.problem.value();
      if (now && now->kind == problem.kind) return;  // said once
      self.problem.set(problem);
    });
  }

  // A write landed: a problem of writing is over.
  void writing() {
    if (!troubled.exchange(false)) return;
    later([this] {
      const std::optional<Problem>& now = self.problem.value();
      if (now && (now->kind == Problem::Kind::notSaved || now->kind == Problem::Kind::notInUse)) self.problem.set(std::nullopt);
    });
  }

  void listen(const PreferencesUpkeep::Report& report) {
    later([this, report] { onReport(report); });
  }

  void open() {
    finalize();
    upkeep.reset();
    // The connection of an earlier opening goes first: it may hold the file alone.
    db = preferences_database::Opened();
    db = opening == Opening::own ? preferences_database::open(path) : preferences_database::openAsItStands(path);
    if (opening == Opening::own && (db.ready || db.importWaits)) {
      upkeep = std::make_unique<PreferencesUpkeep>(path, [this](const PreferencesUpkeep::Report& r) { listen(r); });
    }
    if (!db.ready) {
      if (opening != Opening::own) return;
      if (db.importWaits) {
        importAsked = true;
        upkeep->import();
        return;
      }
      failed(db.failure);
      return;
    }
    failedOpenings = 0;
    writing();
    sqlite_db::Connection& c = db.connection;
    // The row is found through the key's index and its key compared again in the table (as text,
    // byte for byte): an index that points at another row, or at a row whose own key a damaged
    // byte changed (its letters, or its kind), is damage, not that key's value.
    select = c.prepare(QStringLiteral(
        "SELECT type, value, key = ?1 FROM preferences WHERE rowid = (SELECT rowid FROM preferences WHERE key = ?1)"));
    upsert = c.prepare(QStringLiteral(
        "INSERT INTO preferences(key, type, value) VALUES(?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"));
    erase = c.prepare(QStringLiteral(
        "DELETE FROM preferences WHERE rowid = (SELECT rowid FROM preferences WHERE key = ?1) AND key = ?1"));
    // Every key as the table holds it, not as its index does.
    selectKeys = c.prepare(QStringLiteral("SELECT key FROM preferences NOT INDEXED ORDER BY key"));
    findKept = c.prepare(QStringLiteral("SELECT id, kept_at FROM kept WHERE key = ?1 AND bytes = ?2 ORDER BY id LIMIT 1"));
    insertKept = c.prepare(QStringLiteral("INSERT INTO kept(key, owner, kept_at, bytes) VALUES(?1, ?2, ?3, ?4)"));
    if (upkeep) sqlite3_wal_hook(c.handle(), &PreferencesUpkeep::onCommit, upkeep.get());
    if (checkWanted) askCheck();
  }

  // An opening or import that failed: tried again on the schedule, and said.
  void failed(const QString& why) {
    const int step = std::min<int>(failedOpenings, int(std::size(kRetrySeconds)) - 1);
    ++failedOpenings;
    nextOpening = AppClock::now().addSecs(kRetrySeconds[step]);
    say(Problem{Problem::Kind::notInUse, path, why});
  }

  void askCheck() const {
    if (!upkeep || checkAsked || replacementStamp) return;
    checkWanted = false;
    checkAsked = true;
    upkeep->check();
  }

  qint64 stamp() {
    const std::optional<QVariant> version = db.connection.single(QStringLiteral("PRAGMA data_version"));
    return version ? version->toLongLong() : -1;
  }

  // After a replacement: what this store changed and kept since its last check passed, again.
  void changeAgain() {
    if (!db.ready || (changedSinceCheck.isEmpty() && keptSinceCheck.isEmpty())) return;
    sqlite_db::Connection& c = db.connection;
    bool done = c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    QString failure;
    for (auto it = changedSinceCheck.cbegin(); done && it != changedSinceCheck.cend(); ++it) done = write(it.key(), it.value(), &failure);
    sqlite_db::Statement present = c.prepare(QStringLiteral("SELECT 1 FROM kept WHERE key = ?1 AND bytes = ?2"));
    for (const KeptHere& kept : std::as_const(keptSinceCheck)) {
      if (!done) break;
      present.reset();
      present.bindText(1, kept.key);
      present.bindBlob(2, kept.bytes);
      if (present.step()) continue;
      insertKept.bindText(1, kept.key);
      insertKept.bind(2, kept.owner ? QVariant(*kept.owner) : QVariant());
      insertKept.bindText(3, kept.keptAt);
      insertKept.bindBlob(4, kept.bytes);
      done = run(insertKept, &failure);
    }
    done = done && c.exec(QStringLiteral("COMMIT"));
    if (!done) {
      c.rollbackIfOpen();
      qCWarning(lcPreferences).noquote()
          << QStringLiteral("The changes since the last check could not be written again to %1 (%2)")
                 .arg(path, failure.isEmpty() ? c.lastFailure().message : failure);
      return;
    }
    changedSinceCheck.clear();
    keptSinceCheck.clear();
  }

  // A full check passed: what was changed before it is in a sound database.
  void checkPassed() {
    changedSinceCheck.clear();
    keptSinceCheck.clear();
  }

  void startReplacement() {
    replacementStamp = stamp();
    upkeep->buildReplacement();
  }

  // Puts the replacement written beside the database in its place, and opens it.
  void swapIn() {
    upkeep.reset();
    finalize();
    if (db.connection.isValid())
      sqlite3_db_config(db.connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db = preferences_database::Opened();
    if (!preferences_salvage::swapIn(path)) {
      preferences_salvage::dropReplacement(path);
      open();
      checked = Checked::notMended;
      say(Problem{Problem::Kind::notMended, path, QStringLiteral("the new database could not take its place")});
      return;
    }
    open();
    changeAgain();
    checked = Checked::replaced;
    say(Problem{Problem::Kind::mended, path, {}});
  }

  // The replacement built on this thread, between two writes: where writes kept coming while the
  // upkeep built one.
  void replaceHere() {
    upkeep.reset();
    finalize();
    const preferences_salvage::Outcome outcome = preferences_salvage::build(path, db.connection);
    if (!outcome.ok || outcome.neverMade) {
      open();
      checked = Checked::notMended;
      say(Problem{Problem::Kind::notMended, path, outcome.failure});
      return;
    }
    swapIn();
  }

  void onReport(const PreferencesUpkeep::Report& report) {
    using Event = PreferencesUpkeep::Event;
    const std::lock_guard lock(mutex);
    switch (report.event) {
      case Event::sound:
        checkAsked = false;
        checked = Checked::sound;
        checkPassed();
        break;
      case Event::mended:
        checkAsked = false;
        checked = Checked::mended;
        checkPassed();
        say(Problem{Problem::Kind::mended, path, {}});
        break;
      case Event::damaged:
        checkAsked = false;
        if (!replacementStamp && upkeep) startReplacement();
        break;
      case Event::replacementReady:
        if (!replacementStamp) break;
        if (db.ready && stamp() == *replacementStamp) {
          replacementStamp.reset();
          replacementRounds = 0;
          swapIn();
        } else if (++replacementRounds < kReplacementRounds && upkeep) {
          startReplacement();
        } else {
          replacementStamp.reset();
          replacementRounds = 0;
          preferences_salvage::dropReplacement(path);
          replaceHere();
        }
        break;
      case Event::replacementFailed:
        replacementStamp.reset();
        replacementRounds = 0;
        checked = Checked::notMended;
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The preferences database %1 is damaged and could not be replaced (%2): it is used as far "
                              "as it reads")
                   .arg(path, report.detail);
        say(Problem{Problem::Kind::notMended, path, report.detail});
        break;
      case Event::imported:
        importAsked = false;
        open();
        break;
      case Event::importFailed:
        importAsked = false;
        failed(report.detail);
        break;
    }
  }

  // Whether writes may go to the database: one that could not be opened is tried again on the
  // schedule, and a write meanwhile fails at once.
  bool ready(const QString& key) {
    const bool due = !nextOpening.isValid() || AppClock::now() >= nextOpening;
    if (!db.ready && opening == Opening::own && due) {
      if (!db.importWaits) {
        open();
      } else if (upkeep && !importAsked) {
        importAsked = true;
        upkeep->import();
      }
    }
    if (db.ready) return true;
    qCWarning(lcPreferences).noquote() << QStringLiteral("Could not write the preference %1: the preferences database %2 "
                                                         "is not in use (%3)")
                                              .arg(key, path, db.failure);
    return false;
  }

  // Runs `change` in one transaction that waits for its turn at most the store's bounded wait;
  // false, with nothing changed, when it fails.
  template <typename Change>
  bool transaction(const QString& key, Change change) {
    if (!ready(key)) return false;
    sqlite_db::Connection& c = db.connection;
    QString failure;
    sqlite_db::Failure cause;
    changing.clear();
    keeping.clear();
    metDamage = false;
    if (!c.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
      cause = c.failure();
      failure = cause.isBusy() ? QStringLiteral("another process held the file past the wait") : cause.message;
    } else if (!change(c, &failure) || !c.exec(QStringLiteral("COMMIT"))) {
      cause = c.lastFailure();
      if (failure.isEmpty()) failure = cause.message;
      c.rollbackIfOpen();
    }
    if (failure.isEmpty()) {
      for (auto it = changing.cbegin(); it != changing.cend(); ++it) changedSinceCheck.insert(it.key(), it.value());
      keptSinceCheck << keeping;
      writing();
      return true;
    }
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("Could not write the preference %1 to %2 (%3)").arg(key, path, failure);
    if (cause.isDamage() || metDamage) askCheck();
    say(Problem{Problem::Kind::notSaved, path, failure});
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
    changing.insert(key, value);
    const std::optional<preferences_database::Stored> row = value ? preferences_database::stored(*value) : std::nullopt;
    if (value && !row) {
      *failure = QStringLiteral("a value of a kind the store does not keep");
      return false;
    }
    // Where the row the key's index finds is another key's (a damaged page of the index or of the
    // table), a write would land under a key nobody reads: it does not happen, and is damage.
    if (value && pointsElsewhere(key)) {
      *failure = QStringLiteral("the file's index of the preferences is damaged");
      metDamage = true;
      return false;
    }
    sqlite_db::Statement& statement = value ? upsert : erase;
    statement.bindText(1, key);
    if (row) {
      statement.bindText(2, row->type);
      statement.bind(3, row->value);
    }
    if (!run(statement, failure)) return false;
    // Nothing removed: the key may just be absent; but where the key's index finds a row that is
    // another key's, the index is damaged and the removal does not happen.
    if (!value && sqlite3_changes(db.connection.handle()) == 0 && pointsElsewhere(key)) {
      *failure = QStringLiteral("the file's index of the preferences is damaged");
      metDamage = true;
      return false;
    }
    return true;
  }

  // Whether the key's index finds a row whose own key is another.
  bool pointsElsewhere(const QString& key) {
    select.bindText(1, key);
    const bool elsewhere = select.step() && select.integer(2) == 0;
    select.reset();
    return elsewhere;
  }

  // The key's row as the ready database holds it: its kind and value, or the value's bytes as the
  // library gives them (a number as it writes one); none without one.
  struct Row {
    QString type;
    QVariant value;
  };
  std::optional<Row> row(const QString& key, bool asBytes = false) const {
    if (!select.isValid()) return std::nullopt;
    select.bindText(1, key);
    std::optional<Row> out;
    if (select.step()) {
      if (select.integer(2) != 0) {
        out = Row{select.text(0), asBytes ? QVariant(select.blob(1)) : select.value(1)};
      } else {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("The index of %1 points the preference %2 at another row: it is checked").arg(path, key);
        askCheck();
      }
    } else if (select.failure()) {
      qCWarning(lcPreferences).noquote()
          << QStringLiteral("Could not read the preference %1 from %2 (%3)").arg(key, path, select.failure().message);
      if (select.failure().isDamage()) askCheck();
    }
    select.reset();
    return out;
  }

  // The key's bytes as they stand; none when it has none.
  std::optional<QByteArray> bytes(const QString& key) const {
    const std::optional<Row> stored = row(key, true);
    if (!stored) return std::nullopt;
    return preferences_database::bytesOf(stored->type, stored->value);
  }

  QString placeOf(qint64 id, const QString& key, const QString& keptAt) const {
    return QStringLiteral("%1 (kept value %2: %3, %4)").arg(path, QString::number(id), key, keptAt);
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
    keeping << KeptHere{key, owner, at, *stored};
    return placeOf(sqlite3_last_insert_rowid(db.connection.handle()), key, at);
  }
};

// The product's store (declared with the interface).
Preferences& Preferences::instance() {
  static auto* prefs = new SqlitePreferences();  // never destroyed: outlives Qt
  return *prefs;
}

SqlitePreferences::SqlitePreferences(const QString& path, Opening opening)
    : _d(std::make_unique<Impl>(*this, path, opening)) {}

SqlitePreferences::~SqlitePreferences() = default;

QString SqlitePreferences::defaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.db");
}

QString SqlitePreferences::earlierFileFor(const QString& path) { return preferences_database::earlierFileFor(path); }

bool SqlitePreferences::importWaits(const QString& path) {
  return preferences_database::importWaits(path.isEmpty() ? defaultPath() : path);
}

std::optional<QString> SqlitePreferences::importEarlier(const QString& path) {
  return preferences_database::importEarlier(path.isEmpty() ? defaultPath() : path);
}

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
  const std::optional<Impl::Row> row = _d->row(key);
  if (!row) return std::nullopt;
  std::optional<QVariant> out = preferences_database::readBack(row->type, row->value);
  if (!out) {
    // A value that does not read as its kind (a damaged byte in it or in its kind) is kept aside as
    // it stands before anything may replace it, and named with the other kept values.
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The stored preference %1 in %2 does not read as its kind: it is kept aside").arg(key, _d->path);
    _d->transaction(key, [&](sqlite_db::Connection&, QString* failure) {
      const std::optional<QString> kept = _d->keep(key, std::nullopt, failure);
      return !kept || !kept->isEmpty();
    });
  }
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
  if (const sqlite_db::Failure failure = _d->selectKeys.failure()) {
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("Could not list the preferences of %1 (%2)").arg(_d->path, failure.message);
    if (failure.isDamage()) _d->askCheck();
  }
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
      if (const sqlite_db::Failure failure = part.failure()) {
        qCWarning(lcPreferences).noquote()
            << QStringLiteral("Could not list the preferences of %1 (%2)").arg(_d->path, failure.message);
        if (failure.isDamage()) _d->askCheck();
      }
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
    throw AppException(QStringLiteral("Cannot keep the preference %1 aside: the preferences database %2 is not in use (%3)")
                           .arg(key, _d->path, _d->db.failure));
  }
  std::optional<QString> place;
  const bool kept = _d->transaction(key, [&](sqlite_db::Connection&, QString* failure) {
    place = _d->keep(key, owner, failure);
    return !place || !place->isEmpty();
  });
  if (!kept) throw AppException(QStringLiteral("Cannot keep the preference %1 aside in %2").arg(key, _d->path));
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

void SqlitePreferences::checkInBackground() {
  const std::lock_guard lock(_d->mutex);
  _d->checkWanted = true;
  if (_d->db.ready) _d->askCheck();
}

std::optional<SqlitePreferences::Checked> SqlitePreferences::lastCheck() const {
  const std::lock_guard lock(_d->mutex);
  return _d->checked;
}
