/*
 * Calls backend functions for the current clinic and wraps each answer in a result that can print
 * itself. Each action first asks for the clinic id and gives none without one; otherwise it builds
 * a request and hands it to callWest3. That method runs the injected _invoke, translates the
 * callable client's exception and turns the answer into a map.
 */
#include "accounts/admin_functions_repo.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "cloud/functions/functions_refs.h"
#include "base/errors/backend_failure.h"
#include "cloud/auth/cloud_auth.h"

namespace {

constexpr const char* kRegion = "europe-west3";

// True when the value and everything inside it has a JSON form.
bool encodable(const QVariant& v) {
  // Null has a JSON form, so an empty variant or one holding nullptr passes here; the switch below
  // would refuse both by its default.
  if (!v.isValid() || v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
      return true;
    case QMetaType::QVariantList:
      for (const QVariant& item : v.toList())
        if (!encodable(item)) return false;
      return true;
    case QMetaType::QVariantMap:
      for (const QVariant& item : v.toMap())
        if (!encodable(item)) return false;
      return true;
    // Refused even where Qt has a conversion of its own, as for QStringList; one such value at any
    // depth sends the whole answer to the plain text form.
    default:
      return false;
  }
}

// The plain text form of a value: maps as {key: value, …}, lists as [a, b].
QString plainText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return QStringLiteral("null");
  if (v.typeId() == QMetaType::QVariantMap) {
    QStringList parts;
    const QVariantMap map = v.toMap();
    // A QVariantMap iterates in key order, so b = 2 and a = [1, null] come out as "{a: [1, null],
    // b: 2}", whatever order they were inserted in.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) parts << it.key() + QStringLiteral(": ") + plainText(*it);
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
  }
  if (v.typeId() == QMetaType::QVariantList) {
    QStringList parts;
    for (const QVariant& item : v.toList()) parts << plainText(item);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
  }
  return v.toString();
}

}  // namespace

QString AdminFunctionResult::prettyJson() const {
  // Tested before the conversion, because Qt does not fail on a value without a JSON form: it
  // would quietly put a string or null in its place.
  if (!encodable(QVariant(_data))) return plainText(QVariant(_data));
  // Qt indents by four spaces a level; every line break of its output is structural (line breaks
  // inside strings are escaped), so halving the leading blanks gives two spaces a level.
  const QString fourSpaced = QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(_data)).toJson(QJsonDocument::Indented));
  // Qt ends the indented text with a line break, so the split leaves an empty last entry. It has
  // to go before the lines are counted and joined.
  QStringList lines = fourSpaced.split(u'\n');
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QString& line : lines) {
    int blanks = 0;
    while (blanks < line.size() && line[blanks] == u' ') ++blanks;
    // A key two levels deep starts with eight blanks: four are removed and four stay.
    line.remove(0, blanks / 2);
  }
  // An empty map comes from Qt as two lines, "{" and "}". Just the outermost object is folded
  // here; an empty object inside the answer keeps its two lines.
  if (lines.size() == 2 && lines[0] == u"{" && lines[1] == u"}") return QStringLiteral("{}");
  return lines.join(u'\n');
}

AdminFunctionsRepo::AdminFunctionsRepo(CurrentUid currentUid, UseCloudSdk useCloudSdk, Invoke invoke)
    : _currentUid(std::move(currentUid)), _useCloudSdk(std::move(useCloudSdk)), _invoke(std::move(invoke)) {
  // An empty function selects the default, so after construction none of the three members is
  // empty and the methods call them unchecked.
  if (!_currentUid) {
    _currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (!_useCloudSdk) _useCloudSdk = [] { return true; };
  if (!_invoke) {
    _invoke = [](QString name, QString region, CallablePayload request,
                 std::optional<std::chrono::milliseconds> timeout) -> Task<QVariant> {
      std::optional<HttpsCallableOptions> options;
      if (timeout) options = HttpsCallableOptions{.timeout = *timeout, .limitedUseAppCheckToken = false};
      const HttpsCallable callable = FunctionsRefs::callable(name, region, options);
      // The client's channel takes its parameters as a map.
      const QVariant payload(request.toMap());
      const HttpsCallableResult result = co_await callable.call(payload);
      co_return result.data;
    };
  }
}

std::optional<QString> AdminFunctionsRepo::currentClinicId() const {
  // Evaluated afresh on each call, so a sign-in or sign-out shows at the next action. The uid is
  // not asked for while the SDK is off.
  if (!_useCloudSdk()) return std::nullopt;
  return _currentUid();
}

QVariantMap AdminFunctionsRepo::normalizeCallableData(const QVariant& value) {
  if (value.typeId() == QMetaType::QVariantMap) return value.toMap();
  // The answer 42 becomes {"data": 42}, and an invalid one becomes {"data": null}, so the key is
  // present either way.
  return QVariantMap{{QStringLiteral("data"), value.isValid() ? value : QVariant::fromValue(nullptr)}};
}

Task<AdminFunctionResult> AdminFunctionsRepo::callWest3(QString name, CallablePayload request,
                                                        std::optional<std::chrono::milliseconds> timeout) {
  QVariant answer;
  try {
    answer = co_await _invoke(name, QString::fromLatin1(kRegion), request, timeout);
  } catch (const FirebaseFunctionsException& e) {
    // The label names the function that failed, for example
    // "adminFunctions.provisionClinicAnalytics".
    throw BackendFailure(QStringLiteral("adminFunctions.") + name, e.code(), e.detail(), e.details());
  }
  co_return AdminFunctionResult(normalizeCallableData(answer));
}

Task<std::optional<AdminFunctionResult>> AdminFunctionsRepo::seedTolbekPilotDataForCurrentClinic(
    int bookingCount, bool dryRun, bool force, int invoiceCount, int patientCount, int seedVersion,
    std::chrono::milliseconds timeout) {
  // Read once before the request is built, so a change of user during the wait does not alter
  // which clinic is seeded.
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return std::nullopt;
  // Sent in this order.
  const CallablePayload request{
      {QStringLiteral("clinicId"), *clinicId},          {QStringLiteral("dryRun"), dryRun},
      {QStringLiteral("force"), force},                 {QStringLiteral("seedVersion"), seedVersion},
      {QStringLiteral("patientCount"), patientCount},   {QStringLiteral("bookingCount"), bookingCount},
      {QStringLiteral("invoiceCount"), invoiceCount},
  };
  const QString function = QStringLiteral("seedTolbekPilotData");
  // Passes a timeout on, by default kSeedTimeout of 540 seconds, which is nine minutes. The other
  // two actions give none, and _invoke then receives nullopt.
  co_return co_await callWest3(function, request, timeout);
}

Task<std::optional<AdminFunctionResult>> AdminFunctionsRepo::refreshTolbekPilotContextForCurrentClinic() {
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return std::nullopt;
  const CallablePayload request{{QStringLiteral("clinicId"), *clinicId}};
  const QString function = QStringLiteral("refreshTolbekPilotContext");
  co_return co_await callWest3(function, request);
}

Task<std::optional<AdminFunctionResult>> AdminFunctionsRepo::provisionAnalyticsForCurrentClinic() {
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return std::nullopt;
  const CallablePayload request{{QStringLiteral("clinicId"), *clinicId}};
  const QString function = QStringLiteral("provisionClinicAnalytics");
  co_return co_await callWest3(function, request);
}
