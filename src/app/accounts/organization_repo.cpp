/*
 * Sends organization requests to the backend's callable functions and turns the failures of either
 * client into OrganizationRegistrationException. Each public operation builds its payload and ends
 * in _callRegionalCallable, which asks the predicate which client to use, awaits the answer and
 * translates error codes. Approving and rejecting share one function and differ only in the
 * decision text. Input checks run before the call, so refused input causes no traffic.
 */
#include "accounts/organization_repo.h"

#include <memory>

#include "cloud/functions/functions_refs.h"
#include "base/errors/format_error.h"
#include "base/text/ecma_text.h"
#include "accounts/organization_rules.h"
#include "cloud/http/authed_http.h"
#include "cloud/functions/functions_rest.h"

namespace {

// The backend's generic codes in the vocabulary of the registration screens.
QString mapCode(const QString& code) {
  // These translations apply to every function called through the repository, not just to
  // registration. Other codes pass through unchanged, and an empty one becomes "unknown", so
  // callers always get a non-empty code.
  if (code == u"already-exists") return QStringLiteral("organization-exists");
  if (code == u"not-found") return QStringLiteral("organization-not-found");
  if (code == u"invalid-argument") return QStringLiteral("invalid-organization-id");
  return code.isEmpty() ? QStringLiteral("unknown") : code;
}

// A text "code" in a failure's details wins over the failure's own code.
QString sdkCode(const FirebaseFunctionsException& e) {
  // With the code "internal" and details holding the code "not-found", the result is "not-found",
  // which mapCode then turns into "organization-not-found". Details that are no map, or whose code
  // is not text, are ignored.
  if (e.details().typeId() == QMetaType::QVariantMap) {
    const QVariant code = e.details().toMap().value(QStringLiteral("code"));
    if (code.typeId() == QMetaType::QString) return code.toString();
  }
  return e.code();
}

}  // namespace

OrganizationRepo::OrganizationRepo(Callable functionsRest, UseFunctionsRest useFunctionsRest)
    : _functionsRest(std::move(functionsRest)), _useFunctionsRest(std::move(useFunctionsRest)) {
  if (!_functionsRest) {
    // The lambda shares ownership of the client, so the client lives as long as any copy of the
    // callable does.
    auto rest = std::make_shared<FunctionsRest>(AuthedHttp::instance());
    _functionsRest = [rest](QString name, CallablePayload request) { return rest->call(name, request); };
  }
  if (!_useFunctionsRest) _useFunctionsRest = [] { return true; };
}

Task<QVariantMap> OrganizationRepo::_callRegionalCallable(QString name, CallablePayload request) {
  // Asked again on every call, so a predicate whose answer changes takes effect with the next
  // request.
  if (_useFunctionsRest()) {
    try {
      // Awaited inside the try so that a failure during the call is caught here. It ends the
      // operation; the SDK client below is not tried as a second attempt. Exceptions of other
      // types pass through untranslated.
      co_return co_await _functionsRest(name, request);
    } catch (const FunctionsRestException& e) {
      throw OrganizationRegistrationException(mapCode(e.code()));
    }
  }
  try {
    const HttpsCallable callable = FunctionsRefs::callable(name, QString::fromLatin1(kRegion));
    const QVariant payload(request.toMap());
    const HttpsCallableResult result = co_await callable.call(payload);
    // Brings the SDK's result into the map form that the other branch returns, so callers need not
    // know which client answered.
    co_return FunctionsRest::normalizeData(result.data);
  } catch (const FirebaseFunctionsException& e) {
    throw OrganizationRegistrationException(mapCode(sdkCode(e)));
  }
}

Task<QList<OrganizationSuggestion>> OrganizationRepo::searchOrganizations(QString query) {
  const QString trimmed = ecma::trimmed(query);
  // The length is taken after trimming: " a " counts as 1 and gives an empty list.
  if (trimmed.size() < 2) co_return QList<OrganizationSuggestion>{};
  const CallablePayload request{{QStringLiteral("query"), trimmed}};
  const QString function = QStringLiteral("searchOrganizations");
  const QVariantMap answer = co_await _callRegionalCallable(function, request);
  const QVariant organizations = answer.value(QStringLiteral("organizations"));
  QList<OrganizationSuggestion> suggestions;
  // A missing or null list means no hits, while a value of another type is an error.
  if (!organizations.isValid() || organizations.isNull()) co_return suggestions;
  if (organizations.typeId() != QMetaType::QVariantList)
    throw TypeError(QStringLiteral("searchOrganizations: organizations is not a list"));
  for (const QVariant& entry : organizations.toList()) {
    if (entry.typeId() != QMetaType::QVariantMap)
      throw TypeError(QStringLiteral("searchOrganizations: an organization is not a map"));
    // fromMap fills in a missing name but leaves a missing id empty, hence the test on the id
    // alone.
    OrganizationSuggestion suggestion = OrganizationSuggestion::fromMap(entry.toMap());
    if (!suggestion.id.isEmpty()) suggestions << std::move(suggestion);
  }
  co_return suggestions;
}

Task<void> OrganizationRepo::registerTenantRequest(OrganizationSuggestion organization) {
  const CallablePayload request{{QStringLiteral("organizationId"), organization.id}};
  const QString function = QStringLiteral("requestOrganizationAccess");
  co_await _callRegionalCallable(function, request);
}

Task<void> OrganizationRepo::registerAdminClinic(QString address, QString city, QString clinicName,
                                                 qint64 dentistCount, QString organizationalId,
                                                 QString postalCode) {
  // Normalizing serves only as a check here: the number is sent trimmed but otherwise as typed, so
  // "556677-8899" keeps its hyphen. One digit is enough to pass; the ten-digit rule is not applied
  // at this point.
  if (normalizeOrganizationId(organizationalId).isEmpty())
    throw OrganizationRegistrationException(QStringLiteral("invalid-organization-id"));
  // Sent in this order.
  const CallablePayload request{
      {QStringLiteral("clinicName"), ecma::trimmed(clinicName)},
      {QStringLiteral("organizationalId"), ecma::trimmed(organizationalId)},
      {QStringLiteral("dentistCount"), dentistCount},
      {QStringLiteral("address"), ecma::trimmed(address)},
      {QStringLiteral("postalCode"), ecma::trimmed(postalCode)},
      {QStringLiteral("city"), ecma::trimmed(city)},
  };
  const QString function = QStringLiteral("registerClinicOrganization");
  co_await _callRegionalCallable(function, request);
}

Task<void> OrganizationRepo::approveTenantRequest(QString organizationId, QString tenantUid) {
  // Not a coroutine itself: it passes on the task of reviewTenantRequest, so failures reach
  // whoever awaits that task.
  return reviewTenantRequest(std::move(organizationId), std::move(tenantUid), QStringLiteral("approved"));
}

Task<void> OrganizationRepo::rejectTenantRequest(QString organizationId, QString tenantUid) {
  return reviewTenantRequest(std::move(organizationId), std::move(tenantUid), QStringLiteral("rejected"));
}

Task<void> OrganizationRepo::reviewTenantRequest(QString organizationId, QString tenantUid, QString decision) {
  // The decision is sent as given; the two callers above supply "approved" or "rejected".
  const CallablePayload request{{QStringLiteral("organizationId"), organizationId},
                                {QStringLiteral("tenantUid"), tenantUid},
                                {QStringLiteral("decision"), decision}};
  const QString function = QStringLiteral("reviewOrganizationAccessRequest");
  co_await _callRegionalCallable(function, request);
}
