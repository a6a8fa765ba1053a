// Carrying what still reads out of a damaged preferences database into a new one, and the new one
// taking its place:
// - the damaged file (and its log) is kept aside first, as it stood (base/files/set_aside), once;
// - every row the library still reads is carried: scans from each end of a table and each row
//   between looked up by itself (a damaged page hides only its own rows), a row without the
//   columns it can do without where only those do not read; a file whose header the library
//   refuses is read through a copy in memory whose header's fixed fields are set right;
// - of two rows of one key (a write that a damaged index hid the earlier row from) the later is the
//   preference and the earlier is carried into the kept values, never dropped;
// - the new database is written whole beside the damaged one ("<path>.rebuild") before it takes
//   its place, so a kill at any step leaves either file whole.
#pragma once

#include <QString>
#include <QStringList>

#include "base/prefs/sqlite_db.h"

namespace preferences_salvage {

struct Outcome {
  bool ok = false;
  QString failure;       // why not
  QStringList keptIn;    // where the damaged file (and its log) are kept, by file name
  int carried = 0;       // preferences carried
  int keptRows = 0;      // earlier rows of a key carried into the kept values
  // Nothing of it read and every byte of it zero: a database that was never made (its making was
  // cut short before the system wrote its pages). No replacement is written for it.
  bool neverMade = false;
};

// Keeps the damaged database at `path` aside and writes what the library reads of it through
// `damaged` (a connection to it, which may not be valid) into its replacement beside it.
Outcome build(const QString& path, sqlite_db::Connection& damaged);

// The replacement takes the damaged database's place: the damaged file's log and index go first,
// as the library would apply an old log to the new file. Every connection to it must be closed.
bool swapIn(const QString& path);

// A replacement written whole before a kill stopped its swap takes its place now; one cut short
// goes (the damaged database is still there and is judged again).
void finishReplacement(const QString& path);

// Removes a replacement that will not be used.
void dropReplacement(const QString& path);

// Whether a file is there and holds only zero bytes.
bool allZero(const QString& path);

}  // namespace preferences_salvage
