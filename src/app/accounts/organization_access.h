// The signed-in user's clinic membership and the pending requests to join the clinic, as the
// server keeps them in the user document (organizationId, organizationRole, organizationStatus,
// the organization map and organizationJoinRequests).
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "cloud/firestore/doc_value.h"

// A request to join the user's organisation, shown to its administrator.
struct OrganizationJoinRequest {
  QString uid;
  QString email;
  std::optional<QString> displayName;
  std::optional<QDateTime> requestedAt;

  // One request map. `uid` falls back to `fallbackUid`, then to empty text; `requestedAt` accepts
  // a timestamp, milliseconds since 1970-01-01 UTC (RangeError beyond the representable range) or
  // ISO 8601 text (unparsable text gives none).
  static OrganizationJoinRequest fromMap(const DocMap& map, const std::optional<QString>& fallbackUid = std::nullopt);
  // The requests with status "pending" from `organizationJoinRequests`, either a map keyed by the
  // requesting user's id or a list of request maps; newest first, undated ones last.
  static std::vector<OrganizationJoinRequest> pendingFromUserData(const DocMap& data);

  bool operator==(const OrganizationJoinRequest&) const = default;
};

// The membership read model. Every text may be absent; the empty access has none of them and no
// requests.
struct UserOrganizationAccess {
  std::optional<QString> organizationId;
  std::optional<QString> name;
  std::optional<QString> role;
  std::optional<QString> status;
  std::vector<OrganizationJoinRequest> pendingRequests;

  // A missing document counts as empty. The top-level keys win over those of the organization
  // map; a membership value of the wrong kind fails with TypeError.
  static UserOrganizationAccess fromData(const std::optional<DocMap>& data);
  static UserOrganizationAccess empty() { return {}; }

  bool isAdmin() const { return role == QLatin1String("admin"); }
  bool isPending() const { return status == QLatin1String("pending"); }
  bool isRejected() const { return status == QLatin1String("rejected"); }
  bool hasOrganization() const { return organizationId && !organizationId->isEmpty(); }

  bool operator==(const UserOrganizationAccess&) const = default;
};
