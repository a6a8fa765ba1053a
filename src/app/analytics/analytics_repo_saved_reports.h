// The user's saved AI charts: users/{uid}/savedReports/{id}, one document per saved chart with
// `query` (the question), `chartSpec` (the chart's JSON) and `savedAt` (the server's time of the
// save; the id is chosen by the database). Read and written through the database client, or
// through the REST client (watches polled) where the database client is not used.
//
// A stored report that cannot be read (a `query` that is no text, a `chartSpec` that is no map, a
// dataset that is no map, a table row that is no list) fails the whole watch with TypeError: one
// malformed report hides every report until it is removed.
#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

#include "analytics/ai_chart_answer.h"
#include "base/async/periodic_timer.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"

class FsDatabase;
class FirestoreRestClient;

struct SavedReport {
  QString id;             // the document id
  QString query;          // empty when absent
  AiChartSpec chartSpec;  // from an empty map when absent: a "metric" chart with an empty title
  QDateTime savedAt;      // the application clock's now when absent or unreadable

  bool operator==(const SavedReport&) const = default;
};

class AnalyticsRepoSavedReports {
 public:
  struct Options {
    std::function<bool()> useCloudSdk;               // default: true (the database client)
    FsDatabase* database = nullptr;                  // default: FsDatabase::instance()
    FirestoreRestClient* rest = nullptr;             // default: FirestoreRestClient::instance()
    std::chrono::milliseconds pollInterval{30'000};  // of the REST watch
    PeriodicTimerFactory timers;                     // of the REST watch; default: the event loop's
  };

  explicit AnalyticsRepoSavedReports(Options options);

  // Adds one report with the server's time as `savedAt`.
  Task<void> saveReport(QString uid, QString query, AiChartSpec chart) const;
  // The user's reports, newest first, after every change.
  Stream<std::vector<SavedReport>> watchSavedReports(const QString& uid) const;
  Task<void> deleteReport(QString uid, QString reportId) const;

  // "users/" + uid + "/savedReports"; InvalidFirestorePathException for a uid that is not one
  // path segment.
  static QString _savedReportsPath(const QString& uid);
  // One stored report; TypeError for a field of the wrong kind.
  static SavedReport _savedReportFromData(const QString& id, const DocMap& data);

 private:
  bool _useCloudSdk() const { return _options.useCloudSdk(); }
  FsDatabase& _database() const;
  FirestoreRestClient& _rest() const;

  Options _options;
};
