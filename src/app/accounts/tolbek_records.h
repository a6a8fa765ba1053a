// Records of the outside journal system: the clinics and note templates that its callables give
// and that the user settings keep for the settings screen.
#pragma once

#include <QString>
#include <QVariantMap>

// A clinic of the outside journal system.
struct TolbekClinic {
  QString id;
  QString name;

  // The name, or the id when the name is empty.
  QString label() const { return name.isEmpty() ? id : name; }
  // "id" and "name" as the text form of their values; empty when missing or null. Nothing is
  // trimmed.
  static TolbekClinic fromMap(const QVariantMap& map);

  bool operator==(const TolbekClinic&) const = default;
};

// A note template of the outside journal system.
struct TolbekTemplate {
  QString id;
  QString name;
  QString text;

  // "id", "name" and "text" as the text form of their values; empty when missing or null.
  // Nothing is trimmed.
  static TolbekTemplate fromMap(const QVariantMap& map);

  bool operator==(const TolbekTemplate&) const = default;
};

namespace tolbek_records {
// The text form of a value of the journal system: text as it is, numbers in decimal, true/false,
// lists and maps as compact JSON; empty for a missing or null value.
QString textOf(const QVariant& value);
}  // namespace tolbek_records
