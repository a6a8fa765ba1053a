// The preferences database's format: its tables, how a value is stored in a row and read back, and
// the files it is made in. Shared by the store's opening (preferences_database) and the salvage
// of a damaged file (preferences_salvage).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace preferences_format {

// The tables, for a database being made.
extern const char* const kSchema;

// How a value is stored, and read back.
struct Stored {
  QString type;
  QVariant value;
};
std::optional<Stored> stored(const QVariant& value);
std::optional<QVariant> readBack(const QString& type, const QVariant& value);
// A stored value's bytes, as they are kept aside.
QByteArray bytesOf(const QString& type, const QVariant& value);

// ---- Files ----
// A new file that nobody but its owner may read from its first byte on; false when it cannot be made.
bool makeOwnerOnly(const QString& path);
bool removeIfThere(const QString& path);

}  // namespace preferences_format
