// The printable documents of the audit: the audit protocol of one visit and the clinic's compliance
// report. Both are Swedish whatever the language of the interface, flow over A4 pages with 2 cm
// margins and carry the same footer on every page: the AI-guidance notice and "Sida n/N". Times are
// shown in local time as "2025-03-07 14:15".
//
// The callers choose the file name, share the bytes and show their own message when a build fails
// (AppException from the PDF writer). The layout runs on a worker thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "audits/compliance_model.h"
#include "audits/visit_audit_records.h"
#include "base/async/task.h"
#include "platform/pdf_fonts.h"

// The protocol of one visit's audit. `patientLabel` is the patient's name and personal identity
// number as the caller joins them (left out when empty); `visitTime` is when the visit was recorded.
Task<QByteArray> buildVisitAuditPdf(VisitAuditResult result, QString patientLabel, PdfTheme theme,
                                    QDateTime visitTime);

// The compliance report: the score and one section per category that has results, in category
// order. `headerLabel` heads the metadata line (left out when empty).
Task<QByteArray> buildComplianceReportPdf(ComplianceReport report, QString headerLabel, PdfTheme theme);
