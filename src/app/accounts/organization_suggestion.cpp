#include "accounts/organization_suggestion.h"

#include "base/text/ecma_text.h"

namespace {

// The value as text: a missing or null value gives none; a number or a boolean its text form.
std::optional<QString> textOf(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || !it->isValid() || it->isNull()) return std::nullopt;
  return it->toString();
}

}  // namespace

OrganizationSuggestion OrganizationSuggestion::fromMap(const QVariantMap& map) {
  OrganizationSuggestion s;
  s.id = textOf(map, QStringLiteral("id")).value_or(QString());
  const QString name = ecma::trimmed(textOf(map, QStringLiteral("name")).value_or(QString()));
  s.name = name.isEmpty() ? QStringLiteral("Unnamed clinic") : name;
  const QString orgId = ecma::trimmed(textOf(map, QStringLiteral("organizationalId")).value_or(QString()));
  s.organizationalId = orgId.isEmpty() ? s.id : orgId;
  s.address = textOf(map, QStringLiteral("address"));
  s.postalCode = textOf(map, QStringLiteral("postalCode"));
  s.city = textOf(map, QStringLiteral("city"));
  return s;
}
