// The product's preferences store: an SQLite database ("preferences.db") in the user's
// configuration folder, one row per key with its value's kind (text, boolean, number, list of
// texts), readable and writable by its owner only (it holds patient data: chart copies, drafts).
//
// - A write changes its own row in one transaction and is durable when it returns (WAL with
//   synchronous=FULL: the log is synced at every commit, so a power cut after a write returned
//   keeps it). A write that does not land (a full or read-only disk, another process holding its
//   turn past a bounded wait) changes nothing, is logged by key (never by value), reported to its
//   caller and said to the user (`problem`) until a write lands again.
// - Processes of the app (the "already open" dialog beside the running app) share the file
//   through SQLite's own locking.
// - Opening reads the header, the schema and the meta rows, nothing more: a file that they show
//   damaged is kept as it stood (a copy beside it: base/files/set_aside), every row the library
//   still reads is carried into a new database written whole beside it, and that one takes its
//   place. Damage past them (a page of a table, an index that disagrees with its table) is found by
//   the full check that the app asks for once its first frame is drawn, or when a read or a write
//   meets it; it runs on a thread of its own (preferences_upkeep) and is mended there, or by a
//   replacement built there that the store puts in place between two of its writes.
// - The first start over the preferences file of earlier versions ("preferences.ini" beside it)
//   imports every key in the one transaction that makes the database, off the window's thread
//   (`importEarlier`, which the start runs on a worker while it shows that it works), and leaves
//   that file as it was: it stays the original of what it held. A database once made is never
//   made or imported again.
// - A database that cannot be used (another user's file, no room, side files that are not files)
//   is tried again on a bounded schedule, not at every write: a write meanwhile fails at once.
// - The log is checkpointed into the database on a thread of its own, so that no write on the
//   window's thread pays for it, and its file is cut back to a few megabytes when it starts afresh.
#pragma once

#include <memory>

#include "base/prefs/preferences.h"

class SqlitePreferences : public Preferences {
 public:
  enum class Opening {
    // This start holds the user's data folder: it makes the database, and it mends and replaces a
    // damaged one.
    own,
    // Another start holds it: the database is used as it stands, through the library's locking;
    // nothing is made, imported or replaced.
    asItStands,
  };

  // An empty path opens the product's database (defaultPath).
  explicit SqlitePreferences(const QString& path = {}, Opening opening = Opening::own);
  ~SqlitePreferences() override;
  SqlitePreferences(const SqlitePreferences&) = delete;
  SqlitePreferences& operator=(const SqlitePreferences&) = delete;

  std::optional<QVariant> value(const QString& key) const override;
  bool setValue(const QString& key, const QVariant& value) override;
  bool remove(const QString& key) override;
  QStringList keys() const override;
  QStringList keysAfter(const QString& after, int limit) const override;
  // The value's bytes as the database holds them.
  std::optional<QByteArray> storedBytes(const QString& key) const override;
  // Kept in the database, in a table of its own ("<database> (kept value <n>: <key>, <time>)").
  std::optional<QString> keepAside(const QString& key, const std::optional<QString>& owner) override;
  bool replaceKeeping(const QString& key, const std::optional<QVariant>& value,
                      const std::optional<QString>& owner) override;
  // The values kept in the database and the copies of values an earlier version kept beside it.
  QList<KeptValue> keptValues() const override;
  QString location() const override;
  void checkInBackground() override;

  // What the last full check found; none before one ended.
  enum class Checked { sound, mended, replaced, notMended };
  std::optional<Checked> lastCheck() const;

  // The product's database: preferences.db in the user's configuration folder.
  static QString defaultPath();
  // The preferences file of earlier versions that a database at `path` imports: "preferences.ini"
  // in its folder.
  static QString earlierFileFor(const QString& path);
  // Whether that file waits for its import (it is there, and no database was made). Cheap.
  static bool importWaits(const QString& path = {});
  // Makes the database with that file's values. Blocking, and as long as the file is large: run
  // it off the window's thread, before the store is opened. None when it is made, else why not.
  static std::optional<QString> importEarlier(const QString& path = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> _d;
};
