// The data access of the analytics screen, made of three parts:
//   - the cache: the clinic id (the signed-in user's uid), the live dashboard cache of
//     clinics/{clinicId}/dashboardCache with its last-good merge, and the rebuild of the cache by
//     the callable `refreshClinicDashboardCache`;
//   - the user's saved AI charts (AnalyticsRepoSavedReports);
//   - a question to the development analytics query endpoint (AnalyticsRepoAi).
//
// The last-good map keeps, per clinic, the last record that had any figures: a later snapshot that
// lacks a document (while the backend rewrites the cache) or has none at all still shows the
// parts seen before, for as long as the repository lives. One clinic never borrows from another.
//
// The refresh sends the clinic id the caller names; the backend must match it to the caller's ID
// token before it rebuilds anything.
#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analytics/ai_chart_answer.h"
#include "analytics/analytics_dashboard_data.h"
#include "analytics/analytics_repo_ai.h"
#include "analytics/analytics_repo_saved_reports.h"
#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"

class AuthedHttp;
class FsDatabase;
class FirestoreRestClient;
class FunctionsRest;

class AnalyticsRepo {
 public:
  static constexpr const char* kRefreshCallable = "refreshClinicDashboardCache";
  static constexpr const char* kRefreshRegion = "europe-west3";
  static constexpr const char* kRefreshOperation = "analytics.refreshClinicDashboard";

  // Construction seams; an empty member takes its default.
  struct Options {
    std::function<Stream<std::optional<QString>>()> uidChanges;  // default: the sign-in facade's user ids
    std::function<bool()> useCloudSdk;              // default: true (the database client)
    std::function<bool()> backendAvailable;         // default: true
    std::function<bool()> useCallablePlugin;        // default: false (the callable REST client)
    FsDatabase* database = nullptr;                 // default: FsDatabase::instance()
    FirestoreRestClient* rest = nullptr;            // default: FirestoreRestClient::instance()
    FunctionsRest* functions = nullptr;             // default: FunctionsRest::instance()
    AuthedHttp* http = nullptr;                     // of queryAi; default: AuthedHttp::instance()
    std::function<QUrl()> queryEndpoint;            // default: the setting `analyticsQueryEndpoint`
    std::chrono::milliseconds refreshTimeout{180'000};
    std::chrono::milliseconds queryTimeout{120'000};
    std::chrono::milliseconds cachePollInterval{60'000};         // of the REST watch
    std::chrono::milliseconds savedReportsPollInterval{30'000};  // of the REST watch
    PeriodicTimerFactory timers;                    // of the REST watches; default: the event loop's
  };

  AnalyticsRepo();
  explicit AnalyticsRepo(Options options);

  // The current clinic id, or none while nobody is signed in or cloud data cannot be reached.
  Stream<std::optional<QString>> currentClinicIdChanges() const;
  // The clinic's cache, one record per change of the collection, merged with the last good one.
  Stream<AnalyticsDashboardData> watchClinicDashboard(const QString& clinicId);
  // Completes once the backend has rebuilt the cache. A callable's failure is BackendFailure
  // "analytics.refreshClinicDashboard" with its code, message and details; other failures pass
  // unchanged.
  Task<void> refreshClinicDashboard(QString clinicId);
  // The record to show: `parsed` with its gaps filled from the clinic's last good record; a result
  // with any figures becomes the clinic's last good record.
  AnalyticsDashboardData mergeWithLastGood(const AnalyticsDashboardData& parsed);

  Task<void> saveReport(QString uid, QString query, AiChartSpec chart) const {
    return _savedReports.saveReport(std::move(uid), std::move(query), std::move(chart));
  }
  Stream<std::vector<SavedReport>> watchSavedReports(const QString& uid) const {
    return _savedReports.watchSavedReports(uid);
  }
  Task<void> deleteReport(QString uid, QString reportId) const {
    return _savedReports.deleteReport(std::move(uid), std::move(reportId));
  }
  Task<AiChartSpec> queryAi(QString userId, QString query) const { return _ai.queryAi(std::move(userId), std::move(query)); }

  // Logs what the snapshot holds and lacks, parses it and merges it with the last good record.
  AnalyticsDashboardData _dashboardFromDocs(const QString& clinicId, const QMap<QString, DocMap>& docs);

 private:
  bool _hasCloudData() const { return _options.useCloudSdk() || _options.backendAvailable(); }
  FsDatabase& _database() const;
  FirestoreRestClient& _rest() const;
  FunctionsRest& _functions() const;
  Task<void> _refreshThroughRest(QString clinicId);
  Task<void> _refreshThroughPlugin(QString clinicId);

  Options _options;
  AnalyticsRepoSavedReports _savedReports;
  AnalyticsRepoAi _ai;
  // Shared with the watches' mappers, which may outlive a moved-from repository's members.
  std::shared_ptr<QHash<QString, AnalyticsDashboardData>> _lastGood =
      std::make_shared<QHash<QString, AnalyticsDashboardData>>();
};
