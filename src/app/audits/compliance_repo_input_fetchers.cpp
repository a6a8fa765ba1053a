/*
 * Computes delivery and patient statistics from Firestore documents and patient link files in
 * storage. Each public method hands the shared fields to a static coroutine, which ComplianceRepo
 * also calls directly. The delivery read filters and deduplicates the job list, then looks up
 * evidence for one recording at a time, receipt first and link second. The patient read is a
 * single query counted in memory. In both, an exception discards the partial counts and gives no
 * statistics.
 */
#include "audits/compliance_repo_input_fetchers.h"

#include <QSet>

#include "audits/audits_log.h"
#include "audits/compliance_repo_fields.h"
#include "base/async/stream.h"
#include "base/text/recording_name.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_json.h"
#include "cloud/storage/storage_paths.h"

ComplianceRepoInputFetchers::ComplianceRepoInputFetchers(std::shared_ptr<ComplianceRepoFields> fields)
    : _fields(std::move(fields)) {}

Task<std::optional<JournalDeliveryStats>> ComplianceRepoInputFetchers::fetchJournalDelivery(QString clinicId) {
  Task<std::optional<JournalDeliveryStats>> reading = _fetchJournalDelivery(_fields, std::move(clinicId));
  std::optional<JournalDeliveryStats> stats = co_await std::move(reading);
  co_return stats;
}

Task<std::optional<PatientComplianceStats>> ComplianceRepoInputFetchers::fetchPatientStats(QString clinicId) {
  Task<std::optional<PatientComplianceStats>> reading = _fetchPatientStats(_fields, std::move(clinicId));
  std::optional<PatientComplianceStats> stats = co_await std::move(reading);
  co_return stats;
}

Task<std::optional<JournalDeliveryStats>> ComplianceRepoInputFetchers::_fetchJournalDelivery(
    std::shared_ptr<ComplianceRepoFields> fields, QString clinicId) {
  JournalDeliveryStats stats;
  try {
    // Newest first matters beyond the limit: when a recording has several jobs, the loop below
    // keeps the first one it meets, which is the newest.
    const FsQuery newest = FsPaths::jobs(fields->db())
                               .whereEqualTo(QStringLiteral("user_id"), clinicId)
                               .orderBy(QStringLiteral("created_at"), true)
                               .limit(kNewestJobs);
    Task<FsQuerySnapshot> listing = newest.get();
    const FsQuerySnapshot jobs = co_await std::move(listing);
    // Taken once, so that all jobs are measured against the same moment even though the loop waits
    // for the network.
    const QDateTime cutoff = AppClock::now().addSecs(-kOverdueSeconds);
    const StoragePaths paths(clinicId);
    QSet<QString> seen;

    for (const FsDocumentSnapshot& job : jobs.docs) {
      if (job.get(QStringLiteral("status")).toString() != QStringLiteral("done")) continue;
      const QString summaryPath = job.get(QStringLiteral("summary_path")).toString();
      if (summaryPath.isEmpty()) continue;
      // Takes the part after the last slash: "a/b/x.json" gives "x.json", and a path without a
      // slash is used whole.
      const QString fileName = summaryPath.section(QLatin1Char('/'), -1);
      if (!fileName.endsWith(QStringLiteral(".json"))) continue;
      const QString name = RecordingName::parse(fileName);
      if (name.isEmpty() || seen.contains(name)) continue;
      // Marked before the lookups, so an older job for the same recording is skipped whatever the
      // outcome. Its age therefore does not count towards overdue either.
      seen.insert(name);
      ++stats.checked;

      const FsDocumentRef receiptRef = FsPaths::journalDelivery(clinicId, name, fields->db());
      Task<FsDocumentSnapshot> receiptRead = receiptRef.get();
      const FsDocumentSnapshot receipt = co_await std::move(receiptRead);
      // Counted in checked alone, and the link is not fetched. Recordings with a receipt are thus
      // checked minus pending minus deliveredWithoutReceipt: 10 checked, 3 pending and 2 without
      // receipt leave 5.
      if (receipt.exists()) continue;

      const StorageReference linkRef = fields->storageClient().ref(paths.patientLink(name));
      Task<std::optional<QVariantMap>> linkRead =
          storage_json::fetchJsonOrNull(linkRef, kPatientLinkMaxBytes, kPatientLinkMissLifetime);
      const std::optional<QVariantMap> link = co_await std::move(linkRead);
      // Only the exact text "Uploaded" counts as delivered. An absent link file or any other value
      // falls through to pending.
      if (link && link->value(QStringLiteral("journalSent")) == QVariant(QStringLiteral("Uploaded"))) {
        ++stats.deliveredWithoutReceipt;
        continue;
      }

      ++stats.pending;
      const DocValue createdAt = job.get(QStringLiteral("created_at"));
      // A job without a creation timestamp stays pending but is never overdue, and neither is one
      // created exactly at the cutoff.
      if (createdAt.isTimestamp() && createdAt.toDateTime() < cutoff) ++stats.overdue;
      // Filled in query order, so the samples are the pending recordings with the newest jobs.
      if (stats.sampleNames.size() < kSampleNames) stats.sampleNames.append(name);
    }
  } catch (...) {
    qCDebug(lcAudits).noquote() << QStringLiteral("fetchJournalDelivery failed: ") +
                                       describeError(std::current_exception());
    co_return std::nullopt;
  }
  co_return stats;
}

Task<std::optional<PatientComplianceStats>> ComplianceRepoInputFetchers::_fetchPatientStats(
    std::shared_ptr<ComplianceRepoFields> fields, QString clinicId) {
  PatientComplianceStats stats;
  try {
    const FsQuery patients = FsPaths::clinicPatients(clinicId, fields->db()).limit(kPatientsRead);
    Task<FsQuerySnapshot> reading = patients.get();
    const FsQuerySnapshot snapshot = co_await std::move(reading);
    // The number of patients read, not of all patients: a clinic with 1000 gives 300 here, and
    // withDeclaration refers to the same 300.
    stats.checked = int(snapshot.size());
    for (const FsDocumentSnapshot& patient : snapshot.docs) {
      const DocValue declaration = patient.get(QStringLiteral("healthDeclaration"));
      if (!declaration.isMap()) continue;
      const DocValue answers = declaration.toMap().value(QStringLiteral("answers"));
      // A declaration whose answers are missing or empty does not count as filled in, but its
      // patient still counts in checked.
      if (answers.isMap() && !answers.toMap().isEmpty()) ++stats.withDeclaration;
    }
  } catch (...) {
    qCDebug(lcAudits).noquote() << QStringLiteral("fetchPatientStats failed: ") + describeError(std::current_exception());
    co_return std::nullopt;
  }
  co_return stats;
}
