// One rule for every file the app keeps in its folders (the job store, recording drafts, the
// preferences file, …) and for every record kept inside one (a JSON value inside the preferences):
//
// - A read is whole only when the library's own reader (the JSON library, SQLite) reads the
//   bytes whole AND the store's reader used every key it met and found every key it needs. The
//   store's reader decides that; everything below follows from its answer.
// - After a read that is not whole, the exact bytes are kept aside in a copy beside the file,
//   BEFORE any write may replace them: readable and writable by their owner only, written whole
//   (owner_only_file), and once per distinct content: the same damaged bytes found at every start
//   (or again after a kill half-way through keeping them) make no second copy.
// - A write whose bytes could not be kept aside (a full disk) does not happen: `Guard::beforeWrite`
//   throws AppException, and the caller reports the write as failed.
// - The app never removes a copy: the user takes what they need from it and deletes it.
//   `copiesIn` lists the copies of a folder (what could not be read, whose it is when known, where
//   it is kept), so that the app names them at every start while they exist.
//
// A copy of the file "<base><suffix>" ("<suffix>": its last dot and what follows, ".json", ".ini",
// ".draft") is "<base>.unreadable-<yyyyMMdd-HHmmss>[-<n>][.of-<owner>]<suffix>"; one of a record R of
// that store is "<base>.record-<R>.unreadable-<…>[-<n>][.of-<owner>]<record suffix>", with R and the
// owner escaped (%XX for every byte outside A-Z a-z 0-9 _ -), so the name reads back whole on
// every system. Local times; later copies within one second get a number.
//
// The functions do file work where they are called (a worker thread); failures are AppException
// naming the file. No text of what a copy holds is ever logged or put into an exception.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace set_aside {

// What is kept: a whole file, or one record inside a store file.
struct Source {
  QString path;    // the file; for a record, the store file holding it
  QString record;  // empty for a whole file; else the record's name in the store
  QString suffix;  // the copies' suffix: the file's own (".json"), or the one given for a record
  std::optional<QString> owner;  // the account whose bytes they are, when known

  static Source file(const QString& path, std::optional<QString> owner = std::nullopt);
  static Source recordIn(const QString& storePath, const QString& record, const QString& suffix,
                         std::optional<QString> owner = std::nullopt);
};

// Keeps `bytes` for `source`: the path of a copy that holds exactly these bytes, one of the same
// source found beside it, else a new one (under a free name at `at`). What earlier attempts cut
// short is removed first. AppException when the copy cannot be written.
QString keep(const Source& source, const QByteArray& bytes, const QDateTime& at);
QString keep(const Source& source, const QByteArray& bytes);  // at AppClock::now()

// A copy that exists.
struct Copy {
  QString path;    // where it is kept
  QString file;    // the name of the file it copies ("preferences.ini"); for a record, the store's
                   // base name ("preferences")
  QString record;  // the record it copies; empty for a whole file
  std::optional<QString> owner;
  QDateTime keptAt;  // as its name says, local time
  friend bool operator==(const Copy&, const Copy&) = default;
};

// The copies in `folder`, by name; a folder that cannot be listed has none.
QList<Copy> copiesIn(const QString& folder);
// The copies of one source.
QList<Copy> copiesOf(const Source& source);
// Whether a file name is that of a copy (so that a store listing its folder passes it by).
bool isCopyName(const QString& fileName);

// One file or record between its read and its writes: holds the bytes of a read that was not
// whole until they are kept aside. Used by one thread at a time.
class Guard {
 public:
  explicit Guard(Source source);

  // After a read of `bytes`: nothing to do for a whole read; the bytes of one that was not are
  // kept aside now where they can be, else before the next write. Gives where they are kept (none
  // for a whole read, or while they wait: `failure` says why).
  std::optional<QString> afterRead(const QByteArray& bytes, bool whole, const QDateTime& at);
  std::optional<QString> afterRead(const QByteArray& bytes, bool whole);

  // Before each write that replaces the bytes read: keeps aside what waits, and throws
  // AppException when it cannot; the write must then not happen.
  void beforeWrite(const QDateTime& at);
  void beforeWrite();

  bool waiting() const { return _waiting.has_value(); }
  const std::optional<QString>& keptIn() const { return _keptIn; }
  const QString& failure() const { return _failure; }
  const Source& source() const { return _source; }

 private:
  Source _source;
  std::optional<QByteArray> _waiting;
  std::optional<QString> _keptIn;
  QString _failure;
};

}  // namespace set_aside
