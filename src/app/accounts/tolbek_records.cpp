/*
 * Turns loosely typed maps into clinic and template records. Both factories pass each field
 * through textOf, so an id that arrives as the number 42 and one that arrives as the text "42"
 * give equal records.
 */
#include "accounts/tolbek_records.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace tolbek_records {

QString textOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::QString:
      return value.toString();
    case QMetaType::Bool:
      return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList: {
      const QJsonValue json = QJsonValue::fromVariant(value);
      // A QJsonDocument is built from either an object or an array, hence the two branches; a list
      // of 1 and 2 comes out as [1,2].
      const QJsonDocument doc = json.isObject() ? QJsonDocument(json.toObject()) : QJsonDocument(json.toArray());
      return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    }
    default:
      return value.toString();
  }
}

}  // namespace tolbek_records

TolbekClinic TolbekClinic::fromMap(const QVariantMap& map) {
  return TolbekClinic{tolbek_records::textOf(map.value(QStringLiteral("id"))),
                      tolbek_records::textOf(map.value(QStringLiteral("name")))};
}

TolbekTemplate TolbekTemplate::fromMap(const QVariantMap& map) {
  return TolbekTemplate{tolbek_records::textOf(map.value(QStringLiteral("id"))),
                        tolbek_records::textOf(map.value(QStringLiteral("name"))),
                        tolbek_records::textOf(map.value(QStringLiteral("text")))};
}
