// Making, opening and judging the preferences database (see sqlite_preferences.h for the rules the
// store keeps). Tables:
//   preferences(id, key UNIQUE, type, value)  one row per key; `type` is "text", "bool", "int",
//       "real" or "list" (a JSON array of texts). A database of the first version also has a column
//       `source` with the earlier file's bytes of an imported value; it is read no more, and
//       emptied in the background (preferences_upkeep).
//   kept(id, key, owner, kept_at, bytes)       values kept aside as they were stored
//   meta(name, value)                          "format"; "imported_from"; "rebuilt_at"
// A database is made in one transaction: its tables, the import of the earlier file and its
// "format" row. A file whose schema holds any of its tables was made, whatever else it lost: a
// missing or damaged "format" row is damage, never a reason to make it (and import) again.
// A made database lacking a table of the store, or a column of one, is damage too.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

#include "base/prefs/preferences_format.h"
#include "base/prefs/sqlite_db.h"

namespace preferences_database {

// How long a statement waits for another process's turn before it fails as busy.
constexpr int kBusyWaitMs = 2000;
// The most the log keeps on the disk once it is copied into the database (the library truncates
// it to this much when it starts it afresh).
constexpr qint64 kLogLimitBytes = 4 * 1024 * 1024;

struct Opened {
  sqlite_db::Connection connection;  // valid when the file could be opened (perhaps only to read)
  bool ready = false;                // made and usable: writes may go to it
  // Not made, with the earlier file beside it: its import waits (importEarlier, off the window's
  // thread); meanwhile the earlier file's values are what the preferences are.
  bool importWaits = false;
  std::optional<QMap<QString, QVariant>> earlier;
  QString failure;     // why it is not ready
  bool salvaged = false;  // a damaged file was replaced at this opening
};

// For the start that holds the data folder: finishes a replacement a kill cut short, makes an
// empty database (owner-only) where none was made and there is no earlier file, replaces one that
// its header or schema shows damaged, and otherwise opens the file as it stands. Reads no more
// than the header, the schema and the meta rows: damage past them is found by the full check
// after the first frame (preferences_upkeep). Never imports.
Opened open(const QString& path, bool readEarlier = true);

// For a start beside it: the file as it stands, made and checked by the start that holds the folder.
Opened openAsItStands(const QString& path);

// Whether the earlier file waits for its import into the database at `path`: it is there and no
// database was made. Cheap: reads the schema at most.
bool importWaits(const QString& path);

// Makes the database at `path` with every value of the earlier file beside it, in one transaction
// (a kill before its commit leaves nothing made); a database made meanwhile is left as it is.
// Blocking: run it off the window's thread. None when it is made, else why not.
std::optional<QString> importEarlier(const QString& path);

// The earlier preferences file beside the database.
QString earlierFileFor(const QString& path);

// Sets the connection's busy wait, log mode (WAL, synced at every commit) and log limit.
void configure(sqlite_db::Connection& connection);

// Whether the connection's database was made (by this store or another: it is more than an empty
// file or its header).
bool isMade(sqlite_db::Connection& connection);

// The file's format (preferences_format), under this namespace's names.
using preferences_format::bytesOf;
using preferences_format::kSchema;
using preferences_format::makeOwnerOnly;
using preferences_format::readBack;
using preferences_format::removeIfThere;
using preferences_format::Stored;
using preferences_format::stored;

}  // namespace preferences_database
