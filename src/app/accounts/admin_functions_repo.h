// Maintenance actions of the cloud backend that an administrator starts: seeding a clinic with
// pilot data for the outside journal system, refreshing that system's pilot context, and
// provisioning the clinic's analytics. They are callable functions of region europe-west3, called
// through the cloud SDK's callable-functions client with the signed-in user's id as the clinic id.
// The desktop host has no native side for that client, so there every call fails with a
// BackendFailure of code "unknown".
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

#include "base/async/task.h"
#include "cloud/functions/callable_payload.h"

struct HttpsCallableOptions;

// A function's answer, read-only.
class AdminFunctionResult {
 public:
  explicit AdminFunctionResult(QVariantMap data) : _data(std::move(data)) {}
  const QVariantMap& data() const { return _data; }
  // The answer as JSON indented by two spaces; the map's plain text form when a value has no JSON
  // form.
  QString prettyJson() const;

 private:
  QVariantMap _data;
};

class AdminFunctionsRepo {
 public:
  using CurrentUid = std::function<std::optional<QString>()>;
  using UseCloudSdk = std::function<bool()>;
  // Calls a function of a region with a request (its members in the order they are sent) and
  // gives its answer; fails with FirebaseFunctionsException.
  using Invoke = std::function<Task<QVariant>(QString name, QString region, CallablePayload request,
                                              std::optional<std::chrono::milliseconds> timeout)>;

  static constexpr std::chrono::seconds kSeedTimeout{540};

  // Defaults: the signed-in user of the sign-in facade, the cloud SDK, and its callable client.
  explicit AdminFunctionsRepo(CurrentUid currentUid = {}, UseCloudSdk useCloudSdk = {}, Invoke invoke = {});

  // The signed-in user's id while the cloud SDK is chosen, else none.
  std::optional<QString> currentClinicId() const;
  bool hasCurrentFirebaseClinic() const { return currentClinicId().has_value(); }

  // Each gives none at once, without calling, when there is no current clinic.
  Task<std::optional<AdminFunctionResult>> seedTolbekPilotDataForCurrentClinic(
      int bookingCount, bool dryRun, bool force, int invoiceCount, int patientCount, int seedVersion,
      std::chrono::milliseconds timeout = kSeedTimeout);
  Task<std::optional<AdminFunctionResult>> refreshTolbekPilotContextForCurrentClinic();
  Task<std::optional<AdminFunctionResult>> provisionAnalyticsForCurrentClinic();

  // Calls the function in europe-west3. A failure of the function becomes a BackendFailure
  // ("adminFunctions." + name, its code, message and details); other failures pass unchanged.
  Task<AdminFunctionResult> callWest3(QString name, CallablePayload request,
                                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // A map as a string-keyed copy; any other value v as {"data": v}.
  static QVariantMap normalizeCallableData(const QVariant& value);

 private:
  CurrentUid _currentUid;
  UseCloudSdk _useCloudSdk;
  Invoke _invoke;
};
