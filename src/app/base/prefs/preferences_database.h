// Making, checking and replacing the preferences database (see sqlite_preferences.h for the rules
// the store keeps). Tables:
//   preferences(id, key UNIQUE, type, value, source)  one row per key; `type` is "text", "bool",
//       "int", "real" or "list" (a JSON array of texts); `source` holds the bytes a value imported
//       from the earlier file had there, until a write replaces the value
//   kept(id, key, owner, kept_at, bytes)               values kept aside as they were stored
//   meta(name, value)                                  "format"; "imported_from"; "rebuilt_at"
// A database whose "format" row is missing was never made whole: its making (and the import of
// the earlier file) runs again.
#pragma once

#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

#include "base/prefs/sqlite_db.h"

namespace preferences_database {

// How long a statement waits for another process's turn before it fails as busy.
constexpr int kBusyWaitMs = 2000;

struct Opened {
  sqlite_db::Connection connection;  // valid when the file could be opened (perhaps to read only)
  bool ready = false;                // made whole and checked: writes may go to it
  // While the import of the earlier file waits (the database could not be made): its values.
  std::optional<QMap<QString, QVariant>> earlier;
  QString failure;  // why it is not ready
};

// For the start that holds the data folder: finishes a replacement a kill cut short, makes the file
// (owner-only), checks it, replaces it when damaged, and makes its tables with the import of the
// earlier file when it has none.
Opened open(const QString& path);

// For a start beside it: the file as it stands, made and checked by the start that holds the folder.
Opened openAsItStands(const QString& path);

// The earlier preferences file beside the database.
QString earlierFileFor(const QString& path);

// How a value is stored, and read back.
struct Stored {
  QString type;
  QVariant value;
};
std::optional<Stored> stored(const QVariant& value);
std::optional<QVariant> readBack(const QString& type, const QVariant& value);

}  // namespace preferences_database
