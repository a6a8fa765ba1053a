#include "base/prefs/preferences_upkeep.h"

#include <sqlite3.h>

#include <QLoggingCategory>

#include "base/prefs/preferences_database.h"
#include "base/prefs/preferences_salvage.h"

Q_DECLARE_LOGGING_CATEGORY(lcPreferences)

namespace {

// The log grows by the pages of each commit; past this many it is copied into the database.
constexpr int kCheckpointPages = 1000;
// Past this many, the commit that finds it so copies it itself.
constexpr int kLogBoundPages = 1800;
// Rows whose earlier bytes are emptied in one transaction: a write of the window's thread waits
// for no more than that.
constexpr qint64 kRowsPerTransaction = 500;

}  // namespace

PreferencesUpkeep::PreferencesUpkeep(QString path, Listener listener)
    : _path(std::move(path)), _listener(std::move(listener)) {}

PreferencesUpkeep::~PreferencesUpkeep() {
  {
    const std::lock_guard lock(_mutex);
    _stopping = true;
    if (_busy) sqlite3_interrupt(_busy);
  }
  _wake.notify_one();
  if (_thread.joinable()) _thread.join();
}

void PreferencesUpkeep::checkpoint() { ask(kCheckpoint); }
void PreferencesUpkeep::check() { ask(kCheck); }
void PreferencesUpkeep::buildReplacement() { ask(kReplacement); }
void PreferencesUpkeep::import() { ask(kImport); }

int PreferencesUpkeep::onCommit(void* upkeep, sqlite3* db, const char* name, int pages) {
  if (pages >= kCheckpointPages) static_cast<PreferencesUpkeep*>(upkeep)->checkpoint();
  // The upkeep's thread did not keep up (a busy computer, writes that come one after the other):
  // the committing connection copies the log itself, as the library's own checkpoints do, so that
  // the log stays bounded.
  auto* self = static_cast<PreferencesUpkeep*>(upkeep);
  if (pages >= kLogBoundPages && self->_checked) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

void PreferencesUpkeep::ask(unsigned job) {
  {
    const std::lock_guard lock(_mutex);
    if (_stopping) return;
    _jobs |= job;
    if (!_thread.joinable()) _thread = std::thread([this] { run(); });
  }
  _wake.notify_one();
}

bool PreferencesUpkeep::stopping() {
  const std::lock_guard lock(_mutex);
  return _stopping;
}

sqlite_db::Connection& PreferencesUpkeep::connection() {
  if (!_connection.isValid()) {
    _connection = sqlite_db::Connection::open(_path);
    if (_connection.isValid()) {
      preferences_database::configure(_connection);
      _connection.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
      sqlite3_wal_hook(_connection.handle(), &PreferencesUpkeep::onCommit, this);
    }
  }
  return _connection;
}

void PreferencesUpkeep::run() {
  std::unique_lock lock(_mutex);
  for (;;) {
    _wake.wait(lock, [this] { return _jobs != 0 || _stopping; });
    if (_stopping) break;
    // One job at a time, in this order: what the store waits for first.
    unsigned job = kImport;
    while (!(_jobs & job)) job <<= 1;
    _jobs &= ~job;
    lock.unlock();
    switch (job) {
      case kImport: {
        _connection.close();
        const std::optional<QString> failure = preferences_database::importEarlier(_path);
        _listener(failure ? Report{Event::importFailed, *failure} : Report{Event::imported, {}});
        break;
      }
      case kReplacement:
        doReplacement();
        break;
      case kCheck:
        doCheck();
        break;
      case kCheckpoint:
        // Until the first check ended the database file stays as the start found it: damage the
        // check finds is kept aside as it stood, the writes since in the log beside it.
        if (!_checked) {
          const std::lock_guard held(_mutex);
          _checkpointHeld = true;
          break;
        }
        checkpointNow();
        break;
    }
    lock.lock();
  }
  lock.unlock();
  _connection.close();
}

// Copies the log into the database without waiting for anybody. Where writes kept coming while it
// copied, the library cannot start the log afresh, and it would grow for as long as they come: once
// it holds more than half again the pages that ask for a checkpoint, the checkpoint waits for the
// write under way and holds the next until the log is copied whole and can start afresh (a wait
// of a few milliseconds, at most once per thousand pages written).
void PreferencesUpkeep::checkpointNow() {
  sqlite_db::Connection& c = connection();
  if (!c.isValid()) return;
  sqlite_db::Statement passive = c.prepare(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
  if (!passive.step()) {
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences log of %1 could not be checkpointed: %2").arg(_path, c.lastFailure().message);
    return;
  }
  const qint64 logged = passive.integer(1);
  const qint64 copied = passive.integer(2);
  passive = sqlite_db::Statement();
  if (logged - copied > 0 && logged >= kCheckpointPages * 3 / 2 && !c.exec(QStringLiteral("PRAGMA wal_checkpoint(RESTART)")))
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences log of %1 could not be started afresh: %2").arg(_path, c.failure().message);
}

namespace {

// What the library's full check says: none when the database is whole, else its first finding.
std::optional<QString> fullCheck(sqlite_db::Connection& connection) {
  sqlite_db::Statement check = connection.prepare(QStringLiteral("PRAGMA integrity_check"));
  if (!check.isValid()) return connection.failure().message;
  if (!check.step()) return check.failure() ? check.failure().message : QStringLiteral("the check said nothing");
  const QString first = check.text(0);
  if (first != QLatin1String("ok")) return first;
  return std::nullopt;
}

}  // namespace

void PreferencesUpkeep::doCheck() {
  sqlite_db::Connection& c = connection();
  if (!c.isValid()) {
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences database %1 could not be opened for its check: %2").arg(_path, c.failure().message);
    return;
  }
  {
    const std::lock_guard lock(_mutex);
    _busy = c.handle();
  }
  std::optional<QString> finding = fullCheck(c);
  bool mended = false;
  if (finding && !stopping()) {
    qCWarning(lcPreferences).noquote()
        << QStringLiteral("The preferences database %1 did not pass its full check (%2): its indexes are built again")
               .arg(_path, *finding);
    // Indexes are built again from their tables; a table that does not read, or two rows of one
    // key (a write that a damaged index hid the earlier row from), fail it and change nothing.
    if (c.exec(QStringLiteral("BEGIN IMMEDIATE")) && c.exec(QStringLiteral("REINDEX")) && c.exec(QStringLiteral("COMMIT"))) {
      mended = true;
      finding = fullCheck(c);
    } else {
      qCWarning(lcPreferences).noquote()
          << QStringLiteral("The indexes of %1 could not be built again (%2)").arg(_path, c.lastFailure().message);
      c.rollbackIfOpen();
    }
  }
  {
    const std::lock_guard lock(_mutex);
    _busy = nullptr;
  }
  if (stopping()) return;
  if (finding) {
    _listener(Report{Event::damaged, *finding});
    return;
  }
  releaseCheckpoints();
  clearSources();
  _listener(Report{mended ? Event::mended : Event::sound, {}});
}

// A database of the first version kept the earlier file's bytes of each imported value beside it:
// they go, a few hundred rows a transaction.
void PreferencesUpkeep::clearSources() {
  sqlite_db::Connection& c = connection();
  if (!c.prepare(QStringLiteral("SELECT source FROM preferences LIMIT 0")).isValid()) return;
  const std::optional<QVariant> last = c.single(QStringLiteral("SELECT max(rowid) FROM preferences"));
  if (!last) return;
  sqlite_db::Statement clear = c.prepare(QStringLiteral(
      "UPDATE preferences SET source = NULL WHERE rowid > ?1 AND rowid <= ?2 AND source IS NOT NULL"));
  for (qint64 from = 0; from < last->toLongLong() && !stopping(); from += kRowsPerTransaction) {
    if (!c.exec(QStringLiteral("BEGIN IMMEDIATE"))) return;
    clear.reset();
    clear.bindInt(1, from);
    clear.bindInt(2, from + kRowsPerTransaction);
    clear.step();
    if (clear.failure() || !c.exec(QStringLiteral("COMMIT"))) {
      c.rollbackIfOpen();
      return;
    }
    // The commit hook may have asked for a checkpoint: done between the transactions.
    bool checkpointWanted = false;
    {
      const std::lock_guard lock(_mutex);
      checkpointWanted = _jobs & kCheckpoint;
      _jobs &= ~unsigned(kCheckpoint);
    }
    if (checkpointWanted) checkpointNow();
  }
}

// The first check ended: a checkpoint asked for meanwhile runs now.
void PreferencesUpkeep::releaseCheckpoints() {
  const std::lock_guard lock(_mutex);
  _checked = true;
  if (_checkpointHeld) _jobs |= kCheckpoint;
  _checkpointHeld = false;
}

void PreferencesUpkeep::doReplacement() {
  // A connection of its own, so that what it reads is the database as it stands now. The damaged
  // file's log is kept aside and carried: no connection checkpoints it into anything.
  if (_connection.isValid()) sqlite3_db_config(_connection.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  _connection.close();
  sqlite_db::Connection damaged = sqlite_db::Connection::open(_path);
  if (damaged.isValid()) damaged.setBusyWait(preferences_database::kBusyWaitMs);
  const preferences_salvage::Outcome outcome = preferences_salvage::build(_path, damaged);
  if (damaged.isValid()) sqlite3_db_config(damaged.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  damaged.close();
  if (!outcome.ok || outcome.neverMade) {
    _listener(Report{Event::replacementFailed, outcome.ok ? QStringLiteral("nothing of it reads") : outcome.failure});
    return;
  }
  qCWarning(lcPreferences).noquote()
      << QStringLiteral("The preferences database %1 is kept as it stood as %2; %3 preferences carried into its "
                        "replacement, %4 earlier values of a key kept")
             .arg(_path, outcome.keptIn.join(QStringLiteral(", ")), QString::number(outcome.carried),
                  QString::number(outcome.keptRows));
  _listener(Report{Event::replacementReady, {}});
}
