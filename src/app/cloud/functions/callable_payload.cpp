/*
 * Keeps a request's named values in a list and turns them into ordered JSON for the wire. The
 * constructors fill the list, which the class does not change afterwards. From there toMap gives a
 * sorted view, while toJson keeps the list's order and hands each value to variantToOrderedJson.
 * That function calls itself for the items of lists and the members of maps, so nesting of any
 * depth goes through the same type rules.
 */
#include "cloud/functions/callable_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantHash>

CallablePayload::CallablePayload(std::initializer_list<Entry> entries) {
  for (const Entry& entry : entries) insert(entry.first, entry.second);
}

CallablePayload::CallablePayload(const QVariantMap& map) {
  // Appends without the duplicate search of insert, since a QVariantMap holds each key once.
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) _entries.append({it.key(), it.value()});
}

// Searches the whole list first, which keeps the keys unique: a=1, b=2, a=3 ends as a=3, b=2.
void CallablePayload::insert(const QString& key, const QVariant& value) {
  for (Entry& entry : _entries) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  _entries.append({key, value});
}

QStringList CallablePayload::keys() const {
  QStringList out;
  for (const Entry& entry : _entries) out << entry.first;
  return out;
}

// The order of the entries is lost here, as QVariantMap sorts by key.
QVariantMap CallablePayload::toMap() const {
  QVariantMap out;
  for (const Entry& entry : _entries) out.insert(entry.first, entry.second);
  return out;
}

nlohmann::ordered_json CallablePayload::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const Entry& entry : _entries) out[entry.first.toStdString()] = variantToOrderedJson(entry.second);
  return out;
}

nlohmann::ordered_json variantToOrderedJson(const QVariant& value) {
  // Has to come before the switch: a null variant can still carry a type, and would go out as 0,
  // false or an empty text.
  if (!value.isValid() || value.isNull()) return nullptr;
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
      return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
      // Unsigned types have their own branch because the largest 64-bit value,
      // 18446744073709551615, does not fit a signed number.
      return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QString:
      return value.toString().toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      // Null items stay in the array as JSON null, so the positions of the others do not shift.
      for (const QVariant& item : value.toList()) out.push_back(variantToOrderedJson(item));
      return out;
    }
    case QMetaType::QVariantMap: {
      nlohmann::ordered_json out = nlohmann::ordered_json::object();
      const QVariantMap map = value.toMap();
      for (auto it = map.constBegin(); it != map.constEnd(); ++it) out[it.key().toStdString()] = variantToOrderedJson(*it);
      return out;
    }
    case QMetaType::QVariantHash: {
      // In key order, as a map would have them: a hash has no order of its own.
      const QVariantHash hash = value.toHash();
      QVariantMap map;
      for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) map.insert(it.key(), *it);
      return variantToOrderedJson(QVariant(map));
    }
    default:
      break;
  }
  // Whatever else Qt can write as JSON (a QJsonValue, a QJsonObject, …), through its own text.
  const QJsonValue json = QJsonValue::fromVariant(value);
  // Objects and arrays are written as text by Qt and parsed again, since nlohmann does not know
  // Qt's types. The members come out in QJsonObject's sorted order.
  if (json.isObject())
    return nlohmann::ordered_json::parse(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact).toStdString());
  if (json.isArray())
    return nlohmann::ordered_json::parse(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact).toStdString());
  if (json.isBool()) return json.toBool();
  if (json.isDouble()) return json.toDouble();
  if (json.isString()) return json.toString().toStdString();
  // A QJsonValue holding null or undefined ends up here.
  return nullptr;
}
