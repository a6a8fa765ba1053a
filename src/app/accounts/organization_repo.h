// The clinic organisations of the cloud backend: searching them, asking to join one, registering a
// new one with the caller as its administrator, and an administrator's review of join requests.
// All four are callable functions of region europe-west3; the server writes the membership into
// the user documents. The repository keeps nothing between calls.
#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/functions/callable_payload.h"
#include "accounts/organization_suggestion.h"

// The backend refused an organisation call. Codes of its own: "organization-exists",
// "organization-not-found", "invalid-organization-id"; any other backend code as it came.
class OrganizationRegistrationException : public AppException {
 public:
  explicit OrganizationRegistrationException(QString code)
      : AppException(QStringLiteral("OrganizationRegistrationException(") + code + QStringLiteral(")")),
        _code(std::move(code)) {}
  const QString& code() const { return _code; }

 private:
  QString _code;
};

class OrganizationRepo {
 public:
  // Calls a function by name with a request (its members in the order they are sent) and gives its
  // result as a map; failure answers raise FunctionsRestException.
  using Callable = std::function<Task<QVariantMap>(QString name, CallablePayload request)>;
  // Chooses the system's own callable-functions client (true) over the cloud SDK's client.
  using UseFunctionsRest = std::function<bool()>;

  // Without a callable: a callable-functions client of its own over the process-wide
  // authenticated HTTP client. Without a predicate: always the system's own client.
  explicit OrganizationRepo(Callable functionsRest = {}, UseFunctionsRest useFunctionsRest = {});

  // A query shorter than 2 characters after trimming gives no suggestions without a call. Hits
  // without an id are dropped; the backend's order is kept.
  Task<QList<OrganizationSuggestion>> searchOrganizations(QString query);
  // Asks to join the organisation.
  Task<void> registerTenantRequest(OrganizationSuggestion organization);
  // Registers a new organisation with the caller as its administrator. An organisation number
  // without any digit fails with "invalid-organization-id" before any call.
  Task<void> registerAdminClinic(QString address, QString city, QString clinicName, qint64 dentistCount,
                                 QString organizationalId, QString postalCode);
  Task<void> approveTenantRequest(QString organizationId, QString tenantUid);
  Task<void> rejectTenantRequest(QString organizationId, QString tenantUid);

  static constexpr const char* kRegion = "europe-west3";

 private:
  Task<QVariantMap> _callRegionalCallable(QString name, CallablePayload request);
  Task<void> reviewTenantRequest(QString organizationId, QString tenantUid, QString decision);

  Callable _functionsRest;
  UseFunctionsRest _useFunctionsRest;
};
