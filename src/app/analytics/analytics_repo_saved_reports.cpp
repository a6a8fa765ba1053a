/*
 * Stores, lists and deletes a user's saved AI charts under the user's own collection. Each
 * operation picks the database client or the REST client when it is called, and both routes use
 * the same fields and the same order. Documents from either route pass through one conversion, so
 * a report reads alike whichever client delivered it. The object keeps no reports itself: a save
 * or delete shows up through a watch.
 */
#include "analytics/analytics_repo_saved_reports.h"

#include "analytics/analytics_payload_readers.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/firestore/firestore_path.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/polled_stream.h"

namespace {

const QString kSavedReports = QStringLiteral("savedReports");
// One name for the field that is written, sorted by and read back; the three must agree or the
// list loses its order and dates.
const QString kSavedAt = QStringLiteral("savedAt");

using Reports = std::vector<SavedReport>;

// Holds the query in the coroutine's own frame for the length of the request.
Task<std::vector<FirestoreRestDocument>> runRestQuery(FirestoreRestClient* rest, FirestoreRestQuery query) {
  co_return co_await rest->runQuery(std::move(query));
}

}  // namespace

AnalyticsRepoSavedReports::AnalyticsRepoSavedReports(Options options) : _options(std::move(options)) {
  if (!_options.useCloudSdk) _options.useCloudSdk = [] { return true; };
}

FsDatabase& AnalyticsRepoSavedReports::_database() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

FirestoreRestClient& AnalyticsRepoSavedReports::_rest() const {
  return _options.rest ? *_options.rest : FirestoreRestClient::instance();
}

QString AnalyticsRepoSavedReports::_savedReportsPath(const QString& uid) {
  return firestore_path::join({QStringLiteral("users"), uid, kSavedReports});
}

// Lenient by design of its fallbacks: a missing query reads as empty text, a missing chart is
// parsed from an empty map, and a savedAt that is absent or unreadable becomes the current time.
// One damaged field therefore does not by itself cost the user the report.
SavedReport AnalyticsRepoSavedReports::_savedReportFromData(const QString& id, const DocMap& data) {
  SavedReport report;
  report.id = id;
  report.query = doc_fields::optText(data, QStringLiteral("query")).value_or(QString());
  report.chartSpec = AiChartSpec::fromJson(doc_fields::optMap(data, QStringLiteral("chartSpec")).value_or(DocMap()));
  const auto savedAt = analytics_payload::_readSavedReportDateTime(data.value(kSavedAt));
  // Converted to local time, whatever zone the stored instant carries.
  report.savedAt = savedAt ? savedAt->dateTime().toLocalTime() : AppClock::now();
  return report;
}

Task<void> AnalyticsRepoSavedReports::saveReport(QString uid, QString query, AiChartSpec chart) const {
  const QString path = _savedReportsPath(uid);
  // The server timestamp is a marker that the backend replaces with its own time on writing, so
  // the order of reports does not depend on the clocks of the devices that saved them.
  DocMap document{{QStringLiteral("query"), query},
                  {QStringLiteral("chartSpec"), chart.toJson()},
                  {kSavedAt, FsFieldValue::serverTimestamp()}};
  if (!_useCloudSdk()) {
    co_await _rest().addDocument(path, std::move(document));
    // The document has been moved away by now, so this return must keep the second route from
    // running.
    co_return;
  }
  const FsCollectionRef reports = _database().collection(QStringLiteral("users")).doc(uid).collection(kSavedReports);
  co_await reports.add(std::move(document));
}

Stream<std::vector<SavedReport>> AnalyticsRepoSavedReports::watchSavedReports(const QString& uid) const {
  const QString path = _savedReportsPath(uid);
  if (!_useCloudSdk()) {
    FirestoreRestClient* rest = &_rest();
    FirestoreRestQuery query;
    query.parentPath = firestore_path::join({QStringLiteral("users"), uid});
    query.collectionId = kSavedReports;
    // Newest first. Firestore leaves documents without the sort field out of an ordered query, so
    // a report lacking savedAt is not listed. The mapper keeps the order it receives and does not
    // sort again.
    query.orderBy.push_back(FirestoreRestOrderBy{kSavedAt, /*descending=*/true});
    return polledStream<std::vector<FirestoreRestDocument>, QString>(
               [rest, query] { return runRestQuery(rest, query); }, _options.pollInterval,
               rest->writeEventsFor(path), _options.timers)
        .map([](const std::vector<FirestoreRestDocument>& docs) {
          Reports reports;
          reports.reserve(docs.size());
          for (const auto& doc : docs) reports.push_back(_savedReportFromData(doc.id, doc.data));
          return reports;
        });
  }
  return _database()
      .collection(QStringLiteral("users"))
      .doc(uid)
      .collection(kSavedReports)
      .orderBy(kSavedAt, /*descending=*/true)
      .snapshots()
      .map([](const FsQuerySnapshot& snapshot) {
        Reports reports;
        reports.reserve(snapshot.docs.size());
        for (const auto& doc : snapshot.docs) reports.push_back(_savedReportFromData(doc.id(), doc.data()));
        return reports;
      });
}

// The REST route sends the removal as a commit holding a single write, while the database client
// removes the document through its reference.
Task<void> AnalyticsRepoSavedReports::deleteReport(QString uid, QString reportId) const {
  const QString path = firestore_path::join({QStringLiteral("users"), uid, kSavedReports, reportId});
  if (!_useCloudSdk()) {
    std::vector<FirestoreRestWrite> writes;
    writes.push_back(FirestoreRestWrite::remove(path));
    co_await _rest().commitWrites(std::move(writes));
    co_return;
  }
  const QString users = QStringLiteral("users");
  co_await _database().collection(users).doc(uid).collection(kSavedReports).doc(reportId).remove();
}
