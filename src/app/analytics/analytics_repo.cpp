/*
 * Streams a clinic's cached dashboard documents, fills their gaps from earlier snapshots and asks
 * the backend to rebuild them. A watch takes its documents either from the database client's
 * snapshots or from a polled REST query; both routes gather them by id and hand them to one
 * function that logs, parses and merges. The merge works on a per-clinic map that a repository
 * shares with its watches, so what a snapshot can borrow depends on those that arrived before it.
 * A refresh returns no figures to its caller: new ones arrive through a watch. Saved charts and AI
 * questions go to two member objects built from the same options.
 */
#include "analytics/analytics_repo.h"

#include <QJsonDocument>
#include <algorithm>

#include "analytics/analytics_log.h"
#include "base/errors/backend_failure.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/polled_stream.h"
#include "cloud/functions/callable_functions.h"
#include "cloud/functions/functions_rest.h"

namespace {

using LastGood = QHash<QString, AnalyticsDashboardData>;
using Docs = QMap<QString, DocMap>;

const QString kDashboardCache = QStringLiteral("dashboardCache");

QString str(const char* s) { return QString::fromLatin1(s); }
QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The REST watch listens for write events on this path and the REST refresh announces one on it,
// so both must build it here to agree.
QString cachePath(const QString& clinicId) {
  return firestore_path::join({QStringLiteral("clinics"), clinicId, kDashboardCache});
}

// A callable's answer or details as compact JSON, for the log.
QString jsonText(const QVariant& value) {
  if (!value.isValid()) return QStringLiteral("null");
  const QJsonDocument doc = QJsonDocument::fromVariant(value);
  // QJsonDocument accepts only maps and lists at its top level. A bare value gives a null document
  // and is logged as its text, so the number 5 appears as 5.
  if (doc.isNull()) return value.toString();
  return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

// Stores the merged record, not the parsed one, so gaps stay filled over several snapshots. If the
// first brings the overview and the second only daily bookings, the record kept after the second
// has both, and a third that lacks both still shows them. A result without figures is returned but
// not stored, so it cannot displace a good record.
AnalyticsDashboardData mergeInto(LastGood& lastGood, const AnalyticsDashboardData& parsed) {
  AnalyticsDashboardData result = parsed;
  const auto it = lastGood.constFind(parsed.clinicId());
  // The iterator must be used before the insert below, which may rehash the map and invalidate it.
  if (it != lastGood.constEnd()) result = parsed.mergeMissingFrom(*it);
  if (result.hasAnyPayload()) lastGood.insert(result.clinicId(), result);
  return result;
}

// Takes the map as a parameter so that the watches' mappers can call it without a repository.
// Missing documents are only logged: the parse runs on whatever is there, and an empty collection
// still yields a record, filled from the clinic's last good one if there is one.
AnalyticsDashboardData dashboardFromDocs(LastGood& lastGood, const QString& clinicId, const Docs& docs) {
  QStringList missing;
  for (const QString& id : AnalyticsDashboardData::docIdsOfTheCache())
    if (!docs.contains(id)) missing << id;
  std::sort(missing.begin(), missing.end());
  if (docs.isEmpty()) {
    // A single arg call fills both places marked %1.
    qCDebug(lcAnalytics).noquote() << QStringLiteral("watchClinicDashboard empty cache: clinicId=%1 path=clinics/%1/dashboardCache")
                                          .arg(clinicId);
  } else if (!missing.isEmpty()) {
    QStringList available = docs.keys();  // a QMap's keys come sorted
    qCDebug(lcAnalytics).noquote() << QStringLiteral("watchClinicDashboard partial cache: clinicId=%1 available=[%2] missing=[%3]")
                                          .arg(clinicId, available.join(QStringLiteral(", ")),
                                               missing.join(QStringLiteral(", ")));
  }
  const AnalyticsDashboardData parsed = AnalyticsDashboardData::fromDocs(clinicId, docs);
  // These figures describe the snapshot alone, before the merge. QString reads up to two digits
  // after the percent sign, so %10 is the tenth place and not %1 followed by a zero. Each arg call
  // fills the lowest place left, so the calls must keep this order.
  qCDebug(lcAnalytics).noquote()
      << QStringLiteral("watchClinicDashboard parsed: clinicId=%1 docCount=%2 hasOverview=%3 bookingsDaily=%4 "
                        "revenueDaily=%5 bookingsByStatus=%6 bookingsByCaregiver=%7 newPatientsDaily=%8 "
                        "claimsSummary=%9 hasAnyPayload=%10")
             .arg(clinicId)
             .arg(docs.size())
             .arg(flag(parsed.overview().has_value()))
             .arg(parsed.bookingsDaily().size())
             .arg(parsed.revenueDaily().size())
             .arg(parsed.bookingsByStatus().size())
             .arg(parsed.bookingsByCaregiver().size())
             .arg(parsed.newPatientsDaily().size())
             .arg(flag(parsed.claimsSummary().has_value()))
             .arg(flag(parsed.hasAnyPayload()));
  return mergeInto(lastGood, parsed);
}

// A coroutine's parameters are kept in its own frame, so the query taken by value stays valid
// while the request is suspended, whatever happens to the lambda that started it.
Task<std::vector<FirestoreRestDocument>> runRestQuery(FirestoreRestClient* rest, FirestoreRestQuery query) {
  co_return co_await rest->runQuery(std::move(query));
}

// Runs after withDefaults, so useCloudSdk is already set. The client pointers may still be null,
// and the saved-reports part then finds its own default.
AnalyticsRepoSavedReports::Options savedReportsOptions(const AnalyticsRepo::Options& o) {
  AnalyticsRepoSavedReports::Options options;
  options.useCloudSdk = o.useCloudSdk;
  options.database = o.database;
  options.rest = o.rest;
  options.pollInterval = o.savedReportsPollInterval;
  options.timers = o.timers;
  return options;
}

AnalyticsRepoAi::Options aiOptions(const AnalyticsRepo::Options& o) {
  AnalyticsRepoAi::Options options;
  options.http = o.http;
  options.endpoint = o.queryEndpoint;
  options.timeout = o.queryTimeout;
  return options;
}

// Fills the function members that this class calls without a check, since calling an empty
// std::function throws std::bad_function_call. Null client pointers stay null and are resolved at
// each use.
AnalyticsRepo::Options withDefaults(AnalyticsRepo::Options options) {
  if (!options.uidChanges)
    options.uidChanges = [] {
      // A sign-out is passed on as an empty id rather than dropped, so listeners learn of it.
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) -> std::optional<QString> {
        if (user) return user->uid;
        return std::nullopt;
      });
    };
  if (!options.useCloudSdk) options.useCloudSdk = [] { return true; };
  if (!options.backendAvailable) options.backendAvailable = [] { return true; };
  if (!options.useCallablePlugin) options.useCallablePlugin = [] { return false; };
  return options;
}

}  // namespace

AnalyticsRepo::AnalyticsRepo() : AnalyticsRepo(Options{}) {}

// Members are initialised in the order of their declaration, so _options must stay declared before
// the two parts that read it here.
AnalyticsRepo::AnalyticsRepo(Options options)
    : _options(withDefaults(std::move(options))),
      _savedReports(savedReportsOptions(_options)),
      _ai(aiOptions(_options)) {}

FsDatabase& AnalyticsRepo::_database() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

FirestoreRestClient& AnalyticsRepo::_rest() const {
  return _options.rest ? *_options.rest : FirestoreRestClient::instance();
}

FunctionsRest& AnalyticsRepo::_functions() const {
  return _options.functions ? *_options.functions : FunctionsRest::instance();
}

// Cloud access is tested twice: once on the call, where a refusal gives a stream of one empty id
// that never subscribes to the sign-in changes, and again for each id that arrives.
Stream<std::optional<QString>> AnalyticsRepo::currentClinicIdChanges() const {
  if (!_hasCloudData()) return Stream<std::optional<QString>>::value(std::nullopt);
  // Copies of the two functions are captured instead of this, so the mapper does not depend on the
  // repository's lifetime.
  const auto useCloudSdk = _options.useCloudSdk;
  const auto backendAvailable = _options.backendAvailable;
  return _options.uidChanges().map(
      [useCloudSdk, backendAvailable](const std::optional<QString>& uid) -> std::optional<QString> {
        if (useCloudSdk() || backendAvailable()) return uid;
        return std::nullopt;
      });
}

AnalyticsDashboardData AnalyticsRepo::mergeWithLastGood(const AnalyticsDashboardData& parsed) {
  return mergeInto(*_lastGood, parsed);
}

AnalyticsDashboardData AnalyticsRepo::_dashboardFromDocs(const QString& clinicId, const Docs& docs) {
  return dashboardFromDocs(*_lastGood, clinicId, docs);
}

// The source is chosen once, on the call, so a later change of useCloudSdk does not move a running
// watch. Both mappers build a new id-to-document map per snapshot, so a document deleted since the
// previous one counts as missing and is filled by the merge.
Stream<AnalyticsDashboardData> AnalyticsRepo::watchClinicDashboard(const QString& clinicId) {
  const QString path = cachePath(clinicId);
  const auto lastGood = _lastGood;
  if (!_options.useCloudSdk()) {
    // The poller keeps this raw pointer, so a client given in the options must outlive the watch.
    FirestoreRestClient* rest = &_rest();
    FirestoreRestQuery query;
    query.parentPath = firestore_path::join({QStringLiteral("clinics"), clinicId});
    query.collectionId = kDashboardCache;
    return polledStream<std::vector<FirestoreRestDocument>, QString>([rest, query] { return runRestQuery(rest, query); },
                                                                      _options.cachePollInterval,
                                                                      rest->writeEventsFor(path), _options.timers)
        .map([lastGood, clinicId](const std::vector<FirestoreRestDocument>& rows) {
          Docs docs;
          for (const auto& row : rows) docs.insert(row.id, row.data);
          return dashboardFromDocs(*lastGood, clinicId, docs);
        });
  }
  return _database()
      .collection(QStringLiteral("clinics"))
      .doc(clinicId)
      .collection(kDashboardCache)
      .snapshots()
      .map([lastGood, clinicId](const FsQuerySnapshot& snapshot) {
        Docs docs;
        for (const auto& doc : snapshot.docs) docs.insert(doc.id(), doc.data());
        return dashboardFromDocs(*lastGood, clinicId, docs);
      });
}

// The id is taken by value because the coroutine may still need it after the caller's string is
// gone.
Task<void> AnalyticsRepo::refreshClinicDashboard(QString clinicId) {
  qCDebug(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard start: clinicId=%1 callable=%2 region=%3")
                                        .arg(clinicId, str(kRefreshCallable), str(kRefreshRegion));
  if (_options.useCallablePlugin()) {
    co_await _refreshThroughPlugin(std::move(clinicId));
  } else {
    co_await _refreshThroughRest(std::move(clinicId));
  }
}

Task<void> AnalyticsRepo::_refreshThroughRest(QString clinicId) {
  // Checked before the call: the id names the collection whose watches are told of the rebuild.
  const QString path = cachePath(clinicId);
  QVariantMap answer;
  // Only the callable's own exception becomes a BackendFailure; others leave unchanged and
  // unlogged here. Any failure also skips the write event at the end, so watches are not told of a
  // rebuild that did not succeed.
  try {
    CallablePayload payload{{QStringLiteral("clinicId"), clinicId}};
    const QString name = str(kRefreshCallable);
    const std::optional<std::chrono::milliseconds> timeout = _options.refreshTimeout;
    answer = co_await _functions().call(name, std::move(payload), timeout);
  } catch (const FunctionsRestException& e) {
    qCWarning(lcAnalytics).noquote()
        << QStringLiteral("refreshClinicDashboard FunctionsRestException: clinicId=%1 code=%2 message=%3 details=%4 "
                          "callable=%5 region=%6")
               .arg(clinicId, e.code(), e.errorMessage().value_or(QStringLiteral("null")), jsonText(e.details()),
                    str(kRefreshCallable), str(kRefreshRegion));
    qCDebug(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard stackTrace: not available");
    throw BackendFailure(str(kRefreshOperation), e.code(), e.errorMessage(), e.details());
  }
  qCDebug(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard success: clinicId=%1 response=%2")
                                        .arg(clinicId, jsonText(answer));
  // A REST watch of the cache polls at once; the database client's watches hear the same event.
  _rest().notifyWrite(path);
}

// The same call by way of the plugin, with the region named explicitly and the time-out set in the
// callable's options.
Task<void> AnalyticsRepo::_refreshThroughPlugin(QString clinicId) {
  HttpsCallableOptions callableOptions;
  callableOptions.timeout = _options.refreshTimeout;
  callableOptions.limitedUseAppCheckToken = false;
  const HttpsCallable callable(str(kRefreshCallable), str(kRefreshRegion), callableOptions);
  HttpsCallableResult result;
  try {
    const QVariant payload(QVariantMap{{QStringLiteral("clinicId"), clinicId}});
    result = co_await callable.call(payload);
  } catch (const FirebaseFunctionsException& e) {
    qCWarning(lcAnalytics).noquote()
        << QStringLiteral("refreshClinicDashboard FirebaseFunctionsException: clinicId=%1 code=%2 message=%3 "
                          "details=%4 callable=%5 region=%6")
               .arg(clinicId, e.code(), e.detail(), jsonText(e.details()), str(kRefreshCallable), str(kRefreshRegion));
    qCDebug(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard stackTrace: not available");
    throw BackendFailure(str(kRefreshOperation), e.code(), e.detail(), e.details());
  } catch (const std::exception& e) {
    // Failures of other kinds are logged here and passed on.
    qCWarning(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard unexpected error: clinicId=%1 error=%2")
                                            .arg(clinicId, QString::fromUtf8(e.what()));
    qCDebug(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard unexpected stackTrace: not available");
    // A bare throw rethrows the original object, so its concrete type survives for the caller.
    throw;
  }
  qCDebug(lcAnalytics).noquote() << QStringLiteral("refreshClinicDashboard success: clinicId=%1 response=%2")
                                        .arg(clinicId, jsonText(result.data));
}
