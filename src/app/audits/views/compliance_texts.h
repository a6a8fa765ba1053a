// The texts of the compliance tab, in the four languages of the interface (see AuditText). The
// catalogue's own texts (titles, messages, details) stay Swedish; only the tab's frame, the
// status labels and the category labels are translated.
#pragma once

#include <QString>

#include "audits/compliance_model.h"
#include "audits/views/audit_texts.h"

class AppLocalizations;

// The status as the tab's chips name it, in the catalogue's language (Arabic without one).
QString complianceStatusLabel(const AppLocalizations* catalogue, ComplianceStatus status);
// The category as the tab's section headings name it.
QString complianceCategoryLabel(const AppLocalizations* catalogue, ComplianceCategory category);

namespace compliance_texts {

extern const AuditText loading;
extern const AuditText couldNotRead;
extern const AuditText tryAgain;
extern const AuditText scoreHeading;
extern const AuditText exportTooltip;
extern const AuditText refreshTooltip;
// The counts are written as the number directly followed by these.
extern const AuditText passCount;
extern const AuditText warnCount;
extern const AuditText failCount;
extern const AuditText unknownCount;
extern const AuditText auditReport;
extern const AuditText bigQueryBanner;
extern const AuditText disclaimer;
extern const AuditText notFullyVerified;
extern const AuditText attest;
extern const AuditText renew;
extern const AuditText cancel;
extern const AuditText attested;
extern const AuditText pdfFailed;

}  // namespace compliance_texts
