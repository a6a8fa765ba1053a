#include "audits/views/compliance_texts.h"

#include "ui/l10n/app_localizations.h"

namespace {

QString inCatalogue(const AuditText& text, const AppLocalizations* catalogue) {
  return text.inLanguage(catalogue ? catalogue->localeName() : QString());
}

const AuditText kPass{"OK", "OK", "OK", "سليم"};
const AuditText kWarn{"To do", "Att göra", "До виконання", "يتطلب إجراء"};
const AuditText kFail{"Deficiency", "Brist", "Недолік", "قصور"};
const AuditText kUnknown{"Unknown", "Okänd", "Невідомо", "غير معروف"};

const AuditText kJournal{"Record keeping", "Journalföring", "Ведення журналу", "حفظ السجلات"};
const AuditText kPatientSafety{"Patient safety & self-inspection", "Patientsäkerhet & egenkontroll",
                               "Безпека пацієнтів і самоконтроль", "سلامة المرضى والتفتيش الذاتي"};
const AuditText kDataProtection{"Data protection (GDPR & PDL)", "Dataskydd (GDPR & PDL)", "Захист даних (GDPR і PDL)",
                                "حماية البيانات (GDPR وPDL)"};
const AuditText kRadiation{"Radiation safety", "Strålsäkerhet", "Радіаційна безпека", "السلامة الإشعاعية"};
const AuditText kHygiene{"Hygiene", "Hygien", "Гігієна", "النظافة الصحية"};
const AuditText kClaims{"Försäkringskassan", "Försäkringskassan", "Försäkringskassan", "Försäkringskassan"};
const AuditText kSystem{"DizoduRorari system notes", "DizoduRorari-systemnoteringar", "Системні нотатки DizoduRorari",
                        "ملاحظات نظام DizoduRorari"};

}  // namespace

QString complianceStatusLabel(const AppLocalizations* catalogue, ComplianceStatus status) {
  switch (status) {
    case ComplianceStatus::pass: return inCatalogue(kPass, catalogue);
    case ComplianceStatus::warn: return inCatalogue(kWarn, catalogue);
    case ComplianceStatus::fail: return inCatalogue(kFail, catalogue);
    case ComplianceStatus::unknown: break;
  }
  return inCatalogue(kUnknown, catalogue);
}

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

const AuditText loading{"Checking clinic data…", "Kontrollerar klinikdata…", "Перевіряємо дані клініки…",
                        "جارٍ فحص بيانات العيادة…"};
const AuditText couldNotRead{"Could not read clinic data.", "Kunde inte läsa klinikdata.",
                             "Не вдалося прочитати дані клініки.", "تعذّرت قراءة بيانات العيادة."};
const AuditText tryAgain{"Try again", "Försök igen", "Спробувати ще раз", "إعادة المحاولة"};
const AuditText scoreHeading{"Audit readiness", "Revisionsberedskap", "Готовність до аудиту", "الجاهزية للتدقيق"};
const AuditText exportTooltip{"Export report (PDF)", "Exportera rapport (PDF)", "Експортувати звіт (PDF)",
                              "تصدير التقرير (PDF)"};
const AuditText refreshTooltip{"Refresh checks", "Uppdatera kontroller", "Оновити перевірки", "تحديث الفحوصات"};
const AuditText passCount{" OK", " OK", " OK", " سليم"};
const AuditText warnCount{" to do", " att göra", " до виконання", " تتطلب إجراء"};
const AuditText failCount{" deficiencies", " brister", " недоліків", " أوجه قصور"};
const AuditText unknownCount{" unknown", " okända", " невідомо", " غير معروف"};
const AuditText auditReport{"Generate audit report", "Generera revisionsrapport", "Створити аудиторський звіт",
                            "إنشاء تقرير التدقيق"};
const AuditText bigQueryBanner{
    "The clinic's BigQuery data is unavailable — some checks are shown as Unknown.",
    "Klinikens BigQuery-data är inte tillgänglig — vissa kontroller visas som Okänd.",
    "Дані BigQuery клініки недоступні — деякі перевірки показано як Невідомо.",
    "بيانات BigQuery الخاصة بالعيادة غير متاحة — تظهر بعض الفحوصات بحالة «غير معروف»."};
const AuditText disclaimer{
    "The checks support the clinic's self-inspection and do not replace legal advice. Always verify against current "
    "regulations.",
    "Kontrollerna är ett stöd för klinikens egenkontroll och ersätter inte juridisk rådgivning. Verifiera alltid mot "
    "gällande föreskrifter.",
    "Перевірки є підтримкою самоконтролю клініки та не замінюють юридичну консультацію. Завжди звіряйтеся з чинними "
    "приписами.",
    "تدعم هذه الفحوصات التفتيش الذاتي للعيادة ولا تغني عن الاستشارة القانونية. تحقق دائمًا من اللوائح السارية."};
const AuditText notFullyVerified{"source not fully verified", "källa ej slutverifierad",
                                 "джерело не остаточно перевірене", "المصدر غير متحقق منه بالكامل"};
const AuditText attest{"Attest", "Intyga", "Засвідчити", "تصديق"};
const AuditText renew{"Renew", "Förnya", "Поновити", "تجديد"};
const AuditText cancel{"Cancel", "Avbryt", "Скасувати", "إلغاء"};
const AuditText attested{"Attested and saved.", "Intygat och sparat.", "Засвідчено та збережено.",
                         "تم التصديق والحفظ."};
const AuditText pdfFailed{"PDF export failed — please try again.", "PDF-exporten misslyckades — försök igen.",
                          "Не вдалося експортувати PDF — спробуйте ще раз.", "فشل تصدير PDF — يُرجى المحاولة مرة أخرى."};

}  // namespace compliance_texts
