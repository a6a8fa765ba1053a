// One hit of the clinic search: an organisation the user may ask to join.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

struct OrganizationSuggestion {
  QString id;                // the backend's id; empty when the hit has none
  QString name;              // trimmed; "Unnamed clinic" when absent or blank
  QString organizationalId;  // trimmed official number; the id when absent or blank
  std::optional<QString> address;
  std::optional<QString> postalCode;
  std::optional<QString> city;

  // One entry of the search answer's "organizations" list.
  static OrganizationSuggestion fromMap(const QVariantMap& map);

  bool operator==(const OrganizationSuggestion&) const = default;
};
