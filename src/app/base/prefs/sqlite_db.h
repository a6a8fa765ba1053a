// A thin layer over SQLite's C library for the stores of this system: a connection and its prepared
// statements with ownership, the library's result codes kept (a full disk, a busy turn and a
// damaged file are told apart by them), and texts as UTF-8. No value of a row is ever put into an
// error or a log line; errors name the file and what the library said.
//
// The C library rather than Qt's SQL driver: the store tells a full disk, a busy turn and a damaged
// page apart by the library's extended result codes, which the driver folds into one error text;
// it reads a damaged file row by row and by rowid to carry what still reads; and it checkpoints on a
// thread of its own through a connection of that thread, with no driver registry between.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite_db {

// What the library said: its extended result code and message.
struct Failure {
  int code = 0;  // SQLITE_OK when nothing failed
  QString message;
  bool isFull() const;     // no room on the disk
  bool isBusy() const;     // another connection held its turn past the wait
  bool isDamage() const;   // the file is not a database, or a page of it does not read
  // A failure of the system rather than of the file (no room, no access, a busy turn, an I/O
  // error): the same file may read another time.
  bool isTransient() const;
  explicit operator bool() const { return code != 0; }
};

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  ~Statement();

  bool isValid() const { return _statement != nullptr; }
  // A statement that could not be prepared steps to no row, with a failure; binding it does nothing.
  // Binds parameters by position, from 1. A null QVariant binds NULL.
  void bind(int position, const QVariant& value);
  void bindText(int position, const QString& text);
  void bindBlob(int position, const QByteArray& bytes);
  void bindInt(int position, qint64 value);
  // The next row: true when there is one; false at the end or on a failure (see `failure`).
  bool step();
  // Ready to run again, its bindings cleared.
  void reset();
  const Failure& failure() const { return _failure; }

  bool isNull(int column) const;
  QString text(int column) const;
  QByteArray blob(int column) const;
  qint64 integer(int column) const;
  double real(int column) const;
  // The column's value by its own type (integer, real, text, blob or none).
  QVariant value(int column) const;

 private:
  friend class Connection;
  Statement(sqlite3_stmt* statement, sqlite3* db) : _statement(statement), _db(db) {}
  sqlite3_stmt* _statement = nullptr;
  sqlite3* _db = nullptr;
  Failure _failure;
};

class Connection {
 public:
  enum class Mode { readWrite, readOnly };
  Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  ~Connection();

  // Opens an existing file (the library does not create one). A connection that fails to open is
  // not valid; `failure` says why.
  static Connection open(const QString& path, Mode mode = Mode::readWrite);

  bool isValid() const { return _db != nullptr; }
  const Failure& failure() const { return _failure; }
  sqlite3* handle() const { return _db; }

  // Runs statements without results; false on a failure (see `failure`).
  bool exec(const QString& sql);
  // A statement; not valid on a failure (see `failure`).
  Statement prepare(const QString& sql);
  // The first column of the first row of a statement without parameters; none on a failure or
  // without a row.
  std::optional<QVariant> single(const QString& sql);
  // Rolls back a transaction still open after a failure (the library may have ended it itself).
  void rollbackIfOpen();
  // How long a statement waits for another connection's turn before it fails as busy. It looks
  // again every millisecond: another connection that writes one row after the other leaves the
  // file free only for moments, which a longer sleep (the library's own wait sleeps up to 100 ms a
  // time) would miss again and again.
  void setBusyWait(int milliseconds);
  // The connection's last failure as the library says it.
  Failure lastFailure() const;
  void close();

  struct BusyWait;  // the state of a statement's wait for its turn

 private:
  explicit Connection(sqlite3* db);
  sqlite3* _db = nullptr;
  Failure _failure;
  std::unique_ptr<BusyWait> _busyWait;  // where the wait keeps its start (it moves with the connection)
};

}  // namespace sqlite_db
