// What the on-device visit's two views (the full page and the Recordings tab's pane) do alike when
// the user acts on a job: the message an audit run ends with and the export of the audit protocol.
// Neither keeps state; the view shows the message while it is still there.
//
// No log line holds the patient's name or personal number.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "audits/local_job_progress.h"
#include "base/async/task.h"
#include "jobs/local_recording_job.h"
#include "platform/pdf_fonts.h"

class AppLocalizations;

// Builds the visit audit protocol: (result, patient label, PDF theme, visit time) → PDF bytes.
using VisitAuditPdfBuilder =
    std::function<Task<QByteArray>(VisitAuditResult, QString patientLabel, PdfTheme theme, QDateTime visitAt)>;

namespace local_job_actions {

// "name · personal number" of what is set.
QString patientLabel(const LocalRecordingJob& job);
// "granskning_<job id>.pdf".
QString auditPdfFileName(const QString& jobId);

// A failure's text for the log, with the job's patient name and personal number taken out.
QString loggable(const std::exception_ptr& error, const LocalRecordingJob* job);

// The message after a manual audit: the busy and failed outcomes have one, the others none.
std::optional<QString> auditOutcomeMessage(const AppLocalizations& l10n, VisitAuditRunOutcome outcome);

struct AuditExport {
  std::function<Task<PdfTheme>()> loadPdfTheme;
  VisitAuditPdfBuilder buildAuditPdf;
  // (bytes, file name) → false when the user cancelled.
  std::function<Task<bool>(QByteArray, QString)> sharePdf;
};

// Loads the PDF theme, builds the protocol of `result` for `job` and shares it as
// "granskning_<id>.pdf". Throws nothing: a failure is logged as "visit audit PDF export failed: …"
// and the result is false.
Task<bool> exportAudit(AuditExport functions, LocalRecordingJob job, VisitAuditResult result);

}  // namespace local_job_actions
