/*
 * Words, names and runs the actions on a recording job. exportAudit loads a theme, builds the PDF
 * and shares it, one step after the other; an exception from any step ends in a warning, cleaned
 * of the patient's details by loggable, and a false result.
 */
#include "recordings/views/local_recording_job_actions.h"

#include <QStringList>

#include "base/errors/repo_failure.h"
#include "base/text/pii_redactor.h"
#include "recordings/recordings_log.h"
#include "ui/l10n/app_localizations.h"

namespace local_job_actions {

QString patientLabel(const LocalRecordingJob& job) {
  QStringList parts;
  if (!job.patientName.isEmpty()) parts << job.patientName;
  if (!job.patientSsn.isEmpty()) parts << job.patientSsn;
  return parts.join(QStringLiteral(" · "));
}

QString auditPdfFileName(const QString& jobId) { return QStringLiteral("granskning_") + jobId + QStringLiteral(".pdf"); }

// The name is split at spaces so that each word is redacted even when it appears alone; the
// personal number stays one term. Without a job there are no terms to add.
QString loggable(const std::exception_ptr& error, const LocalRecordingJob* job) {
  QStringList terms;
  if (job && !job->patientName.trimmed().isEmpty()) terms << job->patientName.trimmed().split(u' ', Qt::SkipEmptyParts);
  if (job && !job->patientSsn.trimmed().isEmpty()) terms << job->patientSsn.trimmed();
  return PiiRedactor::redact(exceptionText(error), terms);
}

std::optional<QString> auditOutcomeMessage(const AppLocalizations& l10n, VisitAuditRunOutcome outcome) {
  switch (outcome) {
    case VisitAuditRunOutcome::busy:
      return l10n.local_detail_auditBusy();
    case VisitAuditRunOutcome::failed:
      return l10n.local_detail_auditFailed();
    case VisitAuditRunOutcome::completed:
    case VisitAuditRunOutcome::aborted:
      break;
  }
  // Completed and aborted runs have no message, so the caller gets nothing to show.
  return std::nullopt;
}

// Arguments are taken by value so the coroutine owns them across its suspensions.
Task<bool> exportAudit(AuditExport functions, LocalRecordingJob job, VisitAuditResult result) {
  std::exception_ptr error;
  try {
    Task<PdfTheme> loading = functions.loadPdfTheme();
    PdfTheme theme = co_await std::move(loading);
    Task<QByteArray> building =
        functions.buildAuditPdf(std::move(result), patientLabel(job), std::move(theme), job.createdAt.dateTime());
    QByteArray bytes = co_await std::move(building);
    Task<bool> sharing = functions.sharePdf(std::move(bytes), auditPdfFileName(job.id));
    co_await std::move(sharing);
  } catch (...) {
    error = std::current_exception();
  }
  // True means that no step threw; the answer from sharePdf is not looked at.
  if (!error) co_return true;
  qCWarning(lcRecordings).noquote() << QStringLiteral("visit audit PDF export failed: ") + loggable(error, &job);
  co_return false;
}

}  // namespace local_job_actions
