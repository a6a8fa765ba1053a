/*
 * Turns a user document into a membership value and its list of pending join requests.
 * UserOrganizationAccess::fromData reads the membership texts, then hands the same document to
 * pendingFromUserData, which filters the raw entries, converts the pending ones with fromMap and
 * sorts them. Nothing is kept between calls. An exception from one pending entry ends the whole
 * read.
 */
#include "accounts/organization_access.h"

#include <algorithm>
#include <cmath>

#include "base/errors/range_error.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_fields.h"

namespace {

// The range of instants a date-time of the system can hold: ±100,000,000 days around 1970.
constexpr double kMaxEpochMillis = 8.64e15;

std::optional<QDateTime> requestDateTime(const DocValue& value) {
  switch (value.type()) {
    case DocValue::Type::Timestamp:
      return value.toDateTime().toLocalTime();
    case DocValue::Type::Integer:
    case DocValue::Type::Double: {
      // Fractions are cut toward zero, so 1500.9 becomes 1500.
      const double millis = value.isInteger() ? static_cast<double>(value.toInt()) : std::trunc(value.toDouble());
      // NaN and infinities fail here too. The check has to precede the cast below, since
      // converting a double that qint64 cannot hold is undefined.
      if (!std::isfinite(millis) || std::abs(millis) > kMaxEpochMillis)
        throw RangeError(QStringLiteral("requestedAt"),
                         QStringLiteral("requestedAt out of range: ") + value.toDebugString());
      return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(millis), Qt::LocalTime);
    }
    case DocValue::Type::String: {
      const auto parsed = PreciseDateTime::fromIsoString(value.toString().trimmed());
      if (!parsed) return std::nullopt;
      return parsed->dateTime();
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

OrganizationJoinRequest OrganizationJoinRequest::fromMap(const DocMap& map, const std::optional<QString>& fallbackUid) {
  OrganizationJoinRequest request;
  const DocValue uid = map.value(QStringLiteral("uid"));
  if (!uid.isNull())
    request.uid = doc_fields::textForm(uid);
  else
    request.uid = fallbackUid.value_or(QString());
  const DocValue email = map.value(QStringLiteral("email"));
  request.email = email.isNull() ? QString() : doc_fields::textForm(email);
  const DocValue displayName = map.value(QStringLiteral("displayName"));
  if (!displayName.isNull()) request.displayName = doc_fields::textForm(displayName);
  request.requestedAt = requestDateTime(map.value(QStringLiteral("requestedAt")));
  return request;
}

std::vector<OrganizationJoinRequest> OrganizationJoinRequest::pendingFromUserData(const DocMap& data) {
  std::vector<OrganizationJoinRequest> out;
  // Runs before fromMap, so the date of a request with another status is not read and cannot raise
  // RangeError.
  const auto isPending = [](const DocValue& v) {
    return v.isMap() && v.toMap().value(QStringLiteral("status")) == DocValue(QStringLiteral("pending"));
  };
  const DocValue raw = data.value(QStringLiteral("organizationJoinRequests"));
  if (raw.isMap()) {
    // The map key is the fallback uid; list entries have none, so without a uid of their own they
    // end up with empty text.
    for (const auto& [key, value] : raw.toMap())
      if (isPending(value)) out.push_back(fromMap(value.toMap(), key));
  } else if (raw.isList()) {
    for (const auto& item : raw.toList())
      if (isPending(item)) out.push_back(fromMap(item.toMap()));
  }
  std::stable_sort(out.begin(), out.end(), [](const OrganizationJoinRequest& a, const OrganizationJoinRequest& b) {
    // A dated request precedes an undated one. Two undated ones compare as equal, which keeps the
    // ordering strict and, with the stable sort, leaves them in document order.
    if (!a.requestedAt || !b.requestedAt) return a.requestedAt.has_value() && !b.requestedAt.has_value();
    return *a.requestedAt > *b.requestedAt;
  });
  return out;
}

UserOrganizationAccess UserOrganizationAccess::fromData(const std::optional<DocMap>& data) {
  const DocMap doc = data.value_or(DocMap());
  const DocMap organization = doc_fields::optMap(doc, QStringLiteral("organization")).value_or(DocMap());
  // The nested key is read only if the top-level one gives nothing, so "organizationRole" hides
  // "role" in the organization map.
  const auto either = [&](const char* topKey, const char* nestedKey) {
    if (auto v = doc_fields::optText(doc, QString::fromLatin1(topKey))) return v;
    return doc_fields::optText(organization, QString::fromLatin1(nestedKey));
  };
  UserOrganizationAccess access;
  access.organizationId = either("organizationId", "id");
  access.name = doc_fields::optText(organization, QStringLiteral("name"));
  access.role = either("organizationRole", "role");
  access.status = either("organizationStatus", "status");
  access.pendingRequests = OrganizationJoinRequest::pendingFromUserData(doc);
  return access;
}
