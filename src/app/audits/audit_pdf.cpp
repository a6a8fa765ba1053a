/*
 * Builds the two audit documents as sequences of styled lines and gaps and saves them to PDF
 * bytes. Each public builder moves its arguments into a callable for the worker, which assembles a
 * PdfDocument and ends with save(). The resulting task goes through awaitBuild, which logs a
 * failure and passes it on to the caller. Both documents share the footer, the text helpers and
 * the form "[STATUS] title", but each has its own status wording because their status enumerations
 * differ.
 */
#include "audits/audit_pdf.h"

#include <QStringList>
#include <array>

#include "audits/audits_log.h"
#include "base/async/on_worker.h"
#include "base/text/date_fmt.h"
#include "ui/pdf/pdf_document.h"

namespace {

// Two spaces, a middle dot, two spaces.
const QString kItemSeparator = QStringLiteral("  \u00B7  ");

// Given to setFooter by both documents, so a change here moves both footers alike.
constexpr qreal kFooterSpaceAbovePt = 8;

PdfTextStyle styleOf(qreal size, bool bold = false, bool italic = false) {
  PdfTextStyle style;
  style.size = size;
  style.bold = bold;
  style.italic = italic;
  return style;
}

// Makes a block of one span, so the whole text has a single style; a line that mixes styles needs
// PdfBlock::text with several spans.
PdfBlock line(const QString& text, const PdfTextStyle& style) { return PdfBlock::text({{text, style}}); }

QString timeText(const QDateTime& time) { return date_fmt::ymdHmLocal(time); }

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when a status is added. `unknown` leaves the switch and shares the final return with any value
// outside the enumeration.
QString visitStatusLabel(VisitAuditRuleStatus status) {
  switch (status) {
    case VisitAuditRuleStatus::pass:
      return QStringLiteral("UPPFYLLT");
    case VisitAuditRuleStatus::warn:
      return QStringLiteral("DELVIS");
    case VisitAuditRuleStatus::fail:
      return QStringLiteral("BRIST");
    case VisitAuditRuleStatus::notApplicable:
      return QStringLiteral("EJ TILLÄMPLIGT");
    case VisitAuditRuleStatus::unknown:
      break;
  }
  return QStringLiteral("OKLART");
}

// Not interchangeable with visitStatusLabel: warn reads VARNING here and DELVIS there, and unknown
// reads OKÄNT here and OKLART there.
QString complianceStatusLabel(ComplianceStatus status) {
  switch (status) {
    case ComplianceStatus::pass:
      return QStringLiteral("UPPFYLLT");
    case ComplianceStatus::warn:
      return QStringLiteral("VARNING");
    case ComplianceStatus::fail:
      return QStringLiteral("BRIST");
    case ComplianceStatus::unknown:
      break;
  }
  return QStringLiteral("OKÄNT");
}

QString categoryHeading(ComplianceCategory category) {
  switch (category) {
    case ComplianceCategory::journal:
      return QStringLiteral("Journalföring");
    case ComplianceCategory::patientSafety:
      return QStringLiteral("Patientsäkerhet");
    case ComplianceCategory::dataProtection:
      return QStringLiteral("Dataskydd");
    case ComplianceCategory::radiation:
      return QStringLiteral("Strålsäkerhet");
    case ComplianceCategory::hygiene:
      return QStringLiteral("Hygien");
    case ComplianceCategory::claims:
      return QStringLiteral("Försäkringskassan");
    case ComplianceCategory::system:
      break;
  }
  return QStringLiteral("Systemdeklaration (DizoduRorari)");
}

// Fixes the order of the sections in the compliance report. A category missing from this list
// would get no section, although its results would still count in the printed score, so a new
// enumerator must be added here too.
constexpr std::array kCategories{ComplianceCategory::journal,   ComplianceCategory::patientSafety,
                                 ComplianceCategory::dataProtection, ComplianceCategory::radiation,
                                 ComplianceCategory::hygiene,   ComplianceCategory::claims,
                                 ComplianceCategory::system};

// The same on every page of both documents.
QList<PdfSpan> footer(int pageNumber, int pageCount) {
  // arg() fills the lowest-numbered marker first, so the page number takes %1 and the count %2:
  // page 2 of 5 reads "Sida 2/5".
  return {{QStringLiteral("AI-vägledning, inte juridisk rådgivning. Verifiera mot gällande föreskrifter innan "
                          "rapporten används som beslutsunderlag.") +
               kItemSeparator + QStringLiteral("Sida %1/%2").arg(pageNumber).arg(pageCount),
           styleOf(7)}};
}

PdfDocument visitAuditDocument(const VisitAuditResult& result, const QString& patientLabel, const PdfTheme& theme,
                               const QDateTime& visitTime) {
  PdfDocument document(theme);
  document.setFooter(footer, kFooterSpaceAbovePt);
  document.add(line(QStringLiteral("Granskningsprotokoll - besöksdokumentation"), styleOf(18, true)));
  document.add(PdfBlock::gapOf(2));

  // The parts are collected first and joined afterwards, so an empty patient label leaves no stray
  // separator at the start of the line.
  QStringList meta;
  if (!patientLabel.isEmpty()) meta << patientLabel;
  meta << QStringLiteral("Besök ") + timeText(visitTime);
  meta << QStringLiteral("Kriterier: ") + result.profileName;
  meta << QStringLiteral("Granskad ") + timeText(result.generatedAt.dateTime());
  // Only the exact value "summary" counts as a journal note; every other source is labelled as a
  // transcript.
  meta << (result.auditedSource == QLatin1String("summary") ? QStringLiteral("Underlag: journalanteckning")
                                                            : QStringLiteral("Underlag: transkript"));
  document.add(line(meta.join(kItemSeparator), styleOf(9)));
  document.add(PdfBlock::gapOf(10));

  // Verdicts keep the order of the result. Without verdicts the document still has its heading and
  // metadata line.
  for (const VisitAuditVerdict& verdict : result.verdicts) {
    document.add(line(QStringLiteral("[") + visitStatusLabel(verdict.status) + QStringLiteral("] ") + verdict.ruleTitle,
                      styleOf(10, true)));
    // A verdict without a motivation adds no empty line, while the gap below still separates it
    // from the next one.
    if (!verdict.motivation.isEmpty()) document.add(line(verdict.motivation, styleOf(9)));
    document.add(PdfBlock::gapOf(7));
  }
  return document;
}

// The section of one category; none when the report holds no result of it.
QList<PdfBlock> categorySection(const ComplianceReport& report, ComplianceCategory category) {
  const QList<ComplianceCheckResult> results = report.byCategory(category);
  if (results.isEmpty()) return {};
  QList<PdfBlock> blocks;
  // The space above the heading belongs to the section itself, so a category without results
  // leaves no gap behind.
  blocks << PdfBlock::gapOf(12) << line(categoryHeading(category).toUpper(), styleOf(11, true))
         << PdfBlock::gapOf(4);
  for (const ComplianceCheckResult& result : results) {
    blocks << line(QStringLiteral("[") + complianceStatusLabel(result.status) + QStringLiteral("] ") + result.item.title,
                   styleOf(10, true));
    blocks << line(result.message, styleOf(9));
    // The legal reference opens the source line; the note on an unverified source and the due date
    // follow only when they apply.
    QStringList source{result.item.legalReference};
    if (result.item.confidence != ComplianceConfidence::high) source << QStringLiteral("källa ej slutverifierad");
    if (result.dueDate) source << QStringLiteral("giltig till ") + timeText(*result.dueDate);
    blocks << line(source.join(kItemSeparator), styleOf(8, false, true));
    if (!result.details.isEmpty()) {
      blocks << line(QStringLiteral("Underlag: ") + result.details.join(QStringLiteral(", ")), styleOf(8));
    }
    blocks << PdfBlock::gapOf(6);
  }
  return blocks;
}

PdfDocument complianceDocument(const ComplianceReport& report, const QString& headerLabel, const PdfTheme& theme) {
  PdfDocument document(theme);
  document.setFooter(footer, kFooterSpaceAbovePt);
  document.add(line(QStringLiteral("Efterlevnadsrapport"), styleOf(20, true)));
  document.add(PdfBlock::gapOf(2));

  QStringList meta;
  if (!headerLabel.isEmpty()) meta << headerLabel;
  meta << QStringLiteral("Genererad ") + timeText(report.generatedAt());
  if (!report.bigQueryAvailable()) meta << QStringLiteral("FK-data (BigQuery) ej tillgängliga vid körningen");
  document.add(line(meta.join(kItemSeparator), styleOf(9)));
  document.add(PdfBlock::gapOf(8));
  document.add(line(QStringLiteral("Poäng: %1/100").arg(report.score()), styleOf(14, true)));

  for (ComplianceCategory category : kCategories) document.add(categorySection(report, category));
  return document;
}

// Awaits the layout on the worker; a failure is logged under `what` (never with the document's
// labels or texts) and reaches the caller as it is.
Task<QByteArray> awaitBuild(Task<QByteArray> building, QString what) {
  // The await must stand inside the try block, because the worker's exception surfaces there and
  // not where the task was created. An exception not derived from std::exception passes through
  // without a log line.
  try {
    QByteArray bytes = co_await std::move(building);
    co_return bytes;
  } catch (const std::exception& e) {
    qCWarning(lcAudits).noquote() << what + QStringLiteral(" PDF build failed: ") + QString::fromUtf8(e.what());
    // A bare throw passes on the original exception object, so callers can still catch its derived
    // type; `throw e` would cut it down to std::exception.
    throw;
  }
}

}  // namespace

Task<QByteArray> buildVisitAuditPdf(VisitAuditResult result, QString patientLabel, PdfTheme theme,
                                    QDateTime visitTime) {
  // The closure owns everything the layout reads. Capturing by reference would leave the worker
  // with dangling parameters, since this function returns the task before the work has to be
  // finished.
  auto build = [result = std::move(result), patientLabel = std::move(patientLabel), theme = std::move(theme),
                visitTime = std::move(visitTime)]() {
    return visitAuditDocument(result, patientLabel, theme, visitTime).save();
  };
  return awaitBuild(onWorker(std::move(build)), QStringLiteral("visit audit"));
}

Task<QByteArray> buildComplianceReportPdf(ComplianceReport report, QString headerLabel, PdfTheme theme) {
  auto build = [report = std::move(report), headerLabel = std::move(headerLabel), theme = std::move(theme)]() {
    return complianceDocument(report, headerLabel, theme).save();
  };
  // The label only names the document kind in the log; keep header labels and report texts out of
  // it.
  return awaitBuild(onWorker(std::move(build)), QStringLiteral("compliance report"));
}
