/*
 * Converts preferences between QVariant and the type and value of a database row, and makes and
 * removes files. What stored writes under a type name, readBack must decode under the same name,
 * so the two change together; bytesOf goes one way only. Nothing here keeps state or opens a
 * database.
 */
#include "base/prefs/preferences_format.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace preferences_format {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}  // namespace


// `value` has no declared type, so SQLite keeps what is bound as it is: an integer stays an
// integer, a real a real.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY NOT NULL, value TEXT);"
    "CREATE TABLE IF NOT EXISTS preferences(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, type TEXT NOT NULL,"
    " value);"
    "CREATE TABLE IF NOT EXISTS kept(id INTEGER PRIMARY KEY, key TEXT NOT NULL, owner TEXT, kept_at TEXT NOT NULL,"
    " bytes BLOB NOT NULL);";

std::optional<Stored> stored(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString:
      return Stored{QStringLiteral("text"), value};
    case QMetaType::Bool:
      return Stored{QStringLiteral("bool"), qint64(value.toBool() ? 1 : 0)};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return Stored{QStringLiteral("int"), value.toLongLong()};
    case QMetaType::Double:
    case QMetaType::Float:
      return Stored{QStringLiteral("real"), value.toDouble()};
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
      // Items become texts first: a list of 1 and "a" is stored as ["1","a"] and reads back as two
      // texts.
      return Stored{QStringLiteral("list"), QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList()))
                                                                  .toJson(QJsonDocument::Compact))};
    default:
      if (!value.isValid() || !value.canConvert<QString>()) return std::nullopt;
      return Stored{QStringLiteral("text"), value.toString()};
  }
}

std::optional<QVariant> readBack(const QString& type, const QVariant& value) {
  if (type == QLatin1String("text")) return QVariant(value.toString());
  if (type == QLatin1String("bool")) return QVariant(value.toLongLong() != 0);
  // Whatever integer width was stored, a 64-bit one comes back.
  if (type == QLatin1String("int")) return QVariant(value.toLongLong());
  if (type == QLatin1String("real")) return QVariant(value.toDouble());
  if (type == QLatin1String("list")) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : document.array()) {
      // One item that is not a text refuses the whole list; dropping it would silently shorten the
      // value.
      if (!item.isString()) return std::nullopt;
      list << item.toString();
    }
    return QVariant(list);
  }
  return std::nullopt;
}

QByteArray bytesOf(const QString& type, const QVariant& value) {
  // Tested first because a stored bool is an integer and would otherwise come out as 1 or 0.
  if (type == QLatin1String("bool")) return value.toLongLong() ? QByteArray("true") : QByteArray("false");
  if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
  if (value.typeId() == QMetaType::Double) return QByteArray::number(value.toDouble(), 'g', 15);
  return value.toString().toUtf8();
}

bool makeOwnerOnly(const QString& path) {
  QFile file(path);
  // NewOnly fails when the file exists, so a database already there is never emptied.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) return false;
  file.close();
  return true;
}

// An absent file counts as success, so callers can chain removals.
bool removeIfThere(const QString& path) { return !QFile::exists(path) || QFile::remove(path); }

}  // namespace preferences_format
