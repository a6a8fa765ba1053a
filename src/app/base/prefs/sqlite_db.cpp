/*
 * Wraps SQLite's C handles in owners that can be moved but leave one holder, and turns result
 * codes into `Failure` values. Work runs from `Connection::open` through `prepare` to a
 * `Statement`, which is bound, stepped, read column by column and reset to run again. A statement
 * owns its compiled form but only borrows the connection's handle. `exec`, `prepare` and `step`
 * overwrite their object's stored failure, so it has to be read before the next such call.
 */
#include "base/prefs/sqlite_db.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <chrono>
#include <thread>
#include <utility>

namespace sqlite_db {

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517 (0x205), and
// 517 & 0xff is 5, SQLITE_BUSY.
bool Failure::isFull() const { return (code & 0xff) == SQLITE_FULL; }
bool Failure::isBusy() const { return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED; }
bool Failure::isDamage() const { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }
bool Failure::isTransient() const {
  switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_INTERRUPT:
      return true;
    default:
      return false;
  }
}

namespace {

// A row and the end of the rows count as no failure. With a handle, code and message come from the
// connection, which remembers just its latest call, so this must run directly after the call that
// failed.
Failure failureOf(sqlite3* db, int code) {
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return {};
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return Failure{db ? sqlite3_extended_errcode(db) : code, QString::fromUtf8(message)};
}

}  // namespace

Statement::Statement(Statement&& other) noexcept
    : _statement(std::exchange(other._statement, nullptr)), _db(other._db), _failure(other._failure) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // A self-move would otherwise finalize the statement and then keep the dead pointer.
  if (this != &other) {
    sqlite3_finalize(_statement);
    _statement = std::exchange(other._statement, nullptr);
    _db = other._db;
    _failure = other._failure;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(_statement); }

void Statement::bind(int position, const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    sqlite3_bind_null(_statement, position);
    return;
  }
  // A true is bound as the integer 1, so its kind is lost and must be known from elsewhere. Kinds
  // not listed go in as their text.
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      bindInt(position, value.toLongLong());
      return;
    case QMetaType::Double:
    case QMetaType::Float:
      sqlite3_bind_double(_statement, position, value.toDouble());
      return;
    case QMetaType::QByteArray:
      bindBlob(position, value.toByteArray());
      return;
    default:
      bindText(position, value.toString());
  }
}

void Statement::bindText(int position, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // SQLITE_TRANSIENT makes the library copy the bytes, since `utf8` dies when this returns. The
  // length counts bytes, not characters.
  sqlite3_bind_text(_statement, position, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void Statement::bindBlob(int position, const QByteArray& bytes) {
  // An empty blob is bound as a blob of no bytes, not as NULL.
  sqlite3_bind_blob(_statement, position, bytes.isEmpty() ? "" : bytes.constData(), static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
}

void Statement::bindInt(int position, qint64 value) { sqlite3_bind_int64(_statement, position, value); }

bool Statement::step() {
  if (!_statement) {
    _failure = Failure{SQLITE_MISUSE, QStringLiteral("no statement")};
    return false;
  }
  const int code = sqlite3_step(_statement);
  _failure = failureOf(_db, code);
  return code == SQLITE_ROW;
}

// Also ends the read that a query not stepped to its end holds open. `_failure` stays as the last
// step left it.
void Statement::reset() {
  if (!_statement) return;
  sqlite3_reset(_statement);
  sqlite3_clear_bindings(_statement);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(_statement, column) == SQLITE_NULL; }

QString Statement::text(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(_statement, column));
  // The text is fetched before its length, because fetching may convert the column: an integer 42
  // becomes "42", 2 bytes. NULL gives a null string.
  return QString::fromUtf8(data, sqlite3_column_bytes(_statement, column));
}

QByteArray Statement::blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(_statement, column));
  // Copies the bytes, as the library's pointer lasts only until the next step. NULL and an empty
  // blob both come out empty; `isNull` tells them apart.
  return QByteArray(data, sqlite3_column_bytes(_statement, column));
}

qint64 Statement::integer(int column) const { return sqlite3_column_int64(_statement, column); }

double Statement::real(int column) const { return sqlite3_column_double(_statement, column); }

QVariant Statement::value(int column) const {
  // The type is asked first, because the readers below may convert the column.
  switch (sqlite3_column_type(_statement, column)) {
    case SQLITE_INTEGER:
      return integer(column);
    case SQLITE_FLOAT:
      return real(column);
    case SQLITE_TEXT:
      return text(column);
    case SQLITE_BLOB:
      return blob(column);
    default:
      return {};
  }
}

struct Connection::BusyWait {
  int milliseconds = 0;
  QElapsedTimer waited;  // since the statement's first try
};

namespace {

int busyWait(void* context, int tries) {
  auto* wait = static_cast<Connection::BusyWait*>(context);
  // The library passes 0 on the first try of each wait, which restarts the clock. The limit is on
  // time, not tries, since a sleep of 1 ms may last longer.
  if (tries == 0) wait->waited.start();
  if (wait->waited.elapsed() >= wait->milliseconds) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

}  // namespace

Connection::Connection() = default;

// No busy handler is installed yet: until `setBusyWait` runs, a locked file fails at once.
Connection::Connection(sqlite3* db) : _db(db), _busyWait(std::make_unique<BusyWait>()) {}

Connection::Connection(Connection&& other) noexcept
    : _db(std::exchange(other._db, nullptr)), _failure(other._failure), _busyWait(std::move(other._busyWait)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old connection closes before its `BusyWait` is replaced below, as the library holds a
    // bare pointer to it.
    close();
    _db = std::exchange(other._db, nullptr);
    _failure = other._failure;
    _busyWait = std::move(other._busyWait);
  }
  return *this;
}

Connection::~Connection() { close(); }

Connection Connection::open(const QString& path, Mode mode) {
  sqlite3* db = nullptr;
  const int flags = (mode == Mode::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
  const int code = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
  if (code != SQLITE_OK) {
    Connection failed;
    // A failed open usually still yields a handle; its message is copied before the handle is
    // closed.
    failed._failure = Failure{db ? sqlite3_extended_errcode(db) : code,
                              QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code))};
    sqlite3_close_v2(db);
    return failed;
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

bool Connection::exec(const QString& sql) {
  const int code = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
  _failure = failureOf(_db, code);
  return code == SQLITE_OK;
}

Statement Connection::prepare(const QString& sql) {
  sqlite3_stmt* statement = nullptr;
  const QByteArray utf8 = sql.toUtf8();
  const int code = sqlite3_prepare_v2(_db, utf8.constData(), static_cast<int>(utf8.size()), &statement, nullptr);
  _failure = failureOf(_db, code);
  if (code != SQLITE_OK) {
    sqlite3_finalize(statement);
    return {};
  }
  // Text without a statement, such as a lone comment, compiles to null with SQLITE_OK: not valid,
  // yet without a failure.
  return Statement(statement, _db);
}

std::optional<QVariant> Connection::single(const QString& sql) {
  Statement statement = prepare(sql);
  if (!statement.isValid()) return std::nullopt;
  if (!statement.step()) {
    // An empty result leaves code 0 here, which tells it from an error. A NULL column instead
    // returns an optional holding an invalid QVariant.
    _failure = statement.failure();
    return std::nullopt;
  }
  return statement.value(0);
}

void Connection::rollbackIfOpen() {
  // Autocommit is off only inside a transaction. Bypassing `exec` keeps `_failure` as it was, but
  // the library's own last error may change, so read `lastFailure` first.
  if (_db && !sqlite3_get_autocommit(_db)) sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Connection::setBusyWait(int milliseconds) {
  if (!_db) return;
  if (!_busyWait) _busyWait = std::make_unique<BusyWait>();
  _busyWait->milliseconds = milliseconds;
  // Zero or less removes the handler. The library keeps the raw pointer, which stays good when the
  // connection moves because the object is on the heap.
  sqlite3_busy_handler(_db, milliseconds > 0 ? &busyWait : nullptr, _busyWait.get());
}

Failure Connection::lastFailure() const {
  if (!_db) return _failure;
  return Failure{sqlite3_extended_errcode(_db), QString::fromUtf8(sqlite3_errmsg(_db))};
}

void Connection::close() {
  // With statements still alive, sqlite3_close_v2 puts off the real close until the last is
  // finalized. Nulling the handle makes a second call do nothing.
  if (_db) sqlite3_close_v2(std::exchange(_db, nullptr));
}

}  // namespace sqlite_db
