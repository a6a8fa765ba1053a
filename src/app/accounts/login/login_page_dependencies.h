// What the login card reaches besides the sign-in facade: the clinic organisations, the user
// document and the signature name. The default object is constant and stateless; each operation
// makes the repository it needs anew. Tests pass their own subclass.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "base/async/task.h"
#include "accounts/organization_suggestion.h"

class LoginPageDependencies {
 public:
  virtual ~LoginPageDependencies() = default;

  // The process-wide default.
  static const LoginPageDependencies& defaults();

  virtual Task<QList<OrganizationSuggestion>> searchOrganizations(QString query) const = 0;
  // Asks to join the chosen clinic.
  virtual Task<void> registerTenantRequest(OrganizationSuggestion organization) const = 0;
  // Registers a new clinic with the signed-in user as its administrator (texts as typed).
  virtual Task<void> registerAdminClinic(QString address, QString city, QString clinicName, qint64 dentistCount,
                                         QString organizationalId, QString postalCode) const = 0;
  virtual Task<void> persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                          std::optional<QString> photoUrl, std::optional<QString> uid) const = 0;
  virtual Task<void> seedSignatureName(QString name) const = 0;
};
