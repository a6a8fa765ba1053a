/*
 * Turns compliance statuses and categories into words in the interface's language, and defines the
 * other texts of the tab. Each constant holds the address of a message, not a text. The language
 * is chosen when a caller asks: through in() with a widget, or through inLanguage() with a locale
 * name, as the two label functions do. A string already fetched keeps its language, so a widget
 * showing it has to fetch it again after a change.
 */
#include "audits/views/compliance_texts.h"

#include "ui/l10n/app_localizations.h"

namespace {

// The catalogue may be null: inLanguage() then gets an empty locale name and settles the language
// itself.
QString inCatalogue(const AuditText& text, const AppLocalizations* catalogue) {
  return text.inLanguage(catalogue ? catalogue->localeName() : QString());
}

const AuditText kPass{&AppLocalizationsMessages::complianceText_pass};
const AuditText kWarn{&AppLocalizationsMessages::complianceText_warn};
const AuditText kFail{&AppLocalizationsMessages::complianceText_fail};
const AuditText kUnknown{&AppLocalizationsMessages::complianceText_unknown};

const AuditText kJournal{&AppLocalizationsMessages::complianceText_journal};
const AuditText kPatientSafety{&AppLocalizationsMessages::complianceText_patientSafety};
const AuditText kDataProtection{&AppLocalizationsMessages::complianceText_dataProtection};
const AuditText kRadiation{&AppLocalizationsMessages::complianceText_radiation};
const AuditText kHygiene{&AppLocalizationsMessages::complianceText_hygiene};
const AuditText kClaims{&AppLocalizationsMessages::complianceText_claims};
const AuditText kSystem{&AppLocalizationsMessages::complianceText_system};

}  // namespace

// Unknown is handled after the switch, so a status without a case is also named unknown instead of
// getting an empty label. ComplianceItemCard adds the capitals of the chip.
QString complianceStatusLabel(const AppLocalizations* catalogue, ComplianceStatus status) {
  switch (status) {
    case ComplianceStatus::pass: return inCatalogue(kPass, catalogue);
    case ComplianceStatus::warn: return inCatalogue(kWarn, catalogue);
    case ComplianceStatus::fail: return inCatalogue(kFail, catalogue);
    case ComplianceStatus::unknown: break;
  }
  return inCatalogue(kUnknown, catalogue);
}

// A category added to the enumeration without a case here would be labelled as system, so the two
// have to be extended together.
QString complianceCategoryLabel(const AppLocalizations* catalogue, ComplianceCategory category) {
  switch (category) {
    case ComplianceCategory::journal: return inCatalogue(kJournal, catalogue);
    case ComplianceCategory::patientSafety: return inCatalogue(kPatientSafety, catalogue);
    case ComplianceCategory::dataProtection: return inCatalogue(kDataProtection, catalogue);
    case ComplianceCategory::radiation: return inCatalogue(kRadiation, catalogue);
    case ComplianceCategory::hygiene: return inCatalogue(kHygiene, catalogue);
    case ComplianceCategory::claims: return inCatalogue(kClaims, catalogue);
    case ComplianceCategory::system: break;
  }
  return inCatalogue(kSystem, catalogue);
}

namespace compliance_texts {

// Constants at namespace scope are private to their source file by default. The extern
// declarations in the included header are what let other files link to these.
const AuditText loading{&AppLocalizationsMessages::complianceText_loading};
const AuditText couldNotRead{&AppLocalizationsMessages::complianceText_couldNotRead};
const AuditText tryAgain{&AppLocalizationsMessages::complianceText_tryAgain};
const AuditText scoreHeading{&AppLocalizationsMessages::complianceText_scoreHeading};
const AuditText exportTooltip{&AppLocalizationsMessages::complianceText_exportTooltip};
const AuditText refreshTooltip{&AppLocalizationsMessages::complianceText_refreshTooltip};
// ComplianceScoreCard puts the number and this text together with nothing between them, so a
// translation that wants a space has to begin with one.
const AuditText passCount{&AppLocalizationsMessages::complianceText_passCount};
const AuditText warnCount{&AppLocalizationsMessages::complianceText_warnCount};
const AuditText failCount{&AppLocalizationsMessages::complianceText_failCount};
const AuditText unknownCount{&AppLocalizationsMessages::complianceText_unknownCount};
const AuditText auditReport{&AppLocalizationsMessages::complianceText_auditReport};
const AuditText bigQueryBanner{&AppLocalizationsMessages::complianceText_bigQueryBanner};
const AuditText disclaimer{&AppLocalizationsMessages::complianceText_disclaimer};
// Shown after the legal reference and a middle dot, so it has to read as an addition to that line.
const AuditText notFullyVerified{&AppLocalizationsMessages::complianceText_notFullyVerified};
const AuditText attest{&AppLocalizationsMessages::complianceText_attest};
const AuditText renew{&AppLocalizationsMessages::complianceText_renew};
const AuditText cancel{&AppLocalizationsMessages::complianceText_cancel};
const AuditText attested{&AppLocalizationsMessages::complianceText_attested};
const AuditText pdfFailed{&AppLocalizationsMessages::complianceText_pdfFailed};

}  // namespace compliance_texts
