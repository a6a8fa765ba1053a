/*
 * Builds display texts from an organization's fields and keeps no state.
 */
#include "accounts/login/organization_suggestion_labels.h"

#include <QStringList>

#include "base/text/ecma_text.h"

QString displayLabel(const OrganizationSuggestion& organization) {
  return organization.name + QStringLiteral(" (") + organization.organizationalId + QStringLiteral(")");
}

QString addressLine(const OrganizationSuggestion& organization) {
  QStringList parts;
  // The order of this list is the order in the line; pointers avoid copying the optionals. With
  // only a city left, the join adds no comma.
  for (const auto* part : {&organization.address, &organization.postalCode, &organization.city}) {
    if (!*part) continue;
    const QString trimmed = ecma::trimmed(**part);
    if (!trimmed.isEmpty()) parts << trimmed;
  }
  return parts.join(QStringLiteral(", "));
}
