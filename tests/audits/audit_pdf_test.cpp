// The visit audit protocol and the compliance report, read back with poppler's tools: their
// metadata lines, verdict and result blocks, category sections, and the footer's page count.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "audits/audit_pdf.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace audit_pdf_test {

namespace {

// Text read back from a PDF has its runs of spaces collapsed, so an expected string built with
// these double spaces must pass through flat() before it is compared.
const QString kSep = QStringLiteral("  \u00B7  ");
const QString kFooterNotice = QStringLiteral(
    "AI-vägledning, inte juridisk rådgivning. Verifiera mot gällande föreskrifter innan rapporten används som "
    "beslutsunderlag.");

// Loaded on the first call and kept in a function-local static, so the tests of one process share
// a single load.
const PdfTheme& theme() {
  static const PdfTheme loaded = runTask(pdf_fonts::loadPdfTheme());
  return loaded;
}

// One PDF in a temporary folder, read with pdfinfo, pdftotext and pdffonts.
class ReadBackPdf {
 public:
  // The file closes when the constructor returns, which flushes the bytes to disk before any tool
  // opens it. A failed open is recorded but does not stop the test, so failures of the tools
  // follow it.
  explicit ReadBackPdf(const QByteArray& bytes) {
    _path = _dir.filePath(QStringLiteral("audit.pdf"));
    QFile file(_path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Without a "Pages:" line from pdfinfo the result is -1, which matches no expected count; bodyOf
  // then reads no page and returns an empty string.
  int pages() const {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {_path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // The text of one page (or all) in reading order with its whitespace collapsed and ligatures
  // spelled out: pdftotext wraps long lines where the page does and shrinks runs of spaces, so the
  // tests compare the words in order.
  QString flatText(int page = 0) const {
    QStringList args{QStringLiteral("-raw")};
    // Page numbers start at 1, which leaves 0 to mean the whole document. One page needs both
    // options: with -f alone the text would run on to the last page.
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The "-" sends the text to standard output. simplified() also removes the form feed that
    // pdftotext puts after a page, without which bodyOf would not find the footer at the very end.
    // The expected strings are not normalised, so they must avoid characters that NFKC rewrites,
    // such as "…", which becomes three dots.
    return run(QStringLiteral("pdftotext"), args << _path << QStringLiteral("-"))
        .normalized(QString::NormalizationForm_KC)
        .simplified();
  }
  QString fonts() const { return run(QStringLiteral("pdffonts"), {_path}); }

 private:
  // Waits up to 60 seconds and returns standard output as UTF-8. Both checks are non-fatal: a
  // program that is not installed or that fails is recorded here, and the caller goes on with
  // whatever output there was.
  static QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  // The folder is deleted with this object, so _path is usable only while the ReadBackPdf lives.
  QTemporaryDir _dir;
  QString _path;
};

const QDateTime kVisit(QDate(2025, 3, 7), QTime(14, 15));

// The source is a key, not the printed word: the tests expect "transcript" to appear as
// "transkript" and "summary" as "journalanteckning".
VisitAuditResult auditResult(QList<VisitAuditVerdict> verdicts, const QString& source = QStringLiteral("transcript")) {
  VisitAuditResult result;
  result.profileId = QStringLiteral("p1");
  result.profileName = QStringLiteral("Försäkringskassans journalunderlag");
  result.generatedAt = PreciseDateTime(QDateTime(QDate(2025, 3, 7), QTime(14, 20)));
  result.auditedSource = source;
  result.verdicts = std::move(verdicts);
  return result;
}

QByteArray visitPdf(const VisitAuditResult& result, const QString& patientLabel) {
  // The visit time as a UTC instant: the protocol shows it in local time.
  return runTask(buildVisitAuditPdf(result, patientLabel, theme(), kVisit.toUTC()));
}

QString footerOf(int page, int count) {
  return kFooterNotice + kSep + QStringLiteral("Sida %1/%2").arg(page).arg(count);
}

// Lines as they read back from the PDF: joined by single spaces, every run of spaces as one.
QString flat(const QStringList& lines) { return lines.join(QLatin1Char(' ')).simplified(); }

// The text of every page without its footer, which each page must end with: "… · Sida n/N".
QString bodyOf(const ReadBackPdf& pdf) {
  const int pages = pdf.pages();
  QStringList bodies;
  for (int page = 1; page <= pages; ++page) {
    const QString text = pdf.flatText(page);
    // The footer holds both the page number and the total, so every test that calls bodyOf also
    // checks the numbering.
    const QString footer = flat({footerOf(page, pages)});
    EXPECT_TRUE(text.endsWith(footer)) << "page " << page << ": " << text.toStdString();
    // Only a footer that was found is cut off; chopped(0) leaves the page whole, so none of its
    // text is lost after the failure above.
    bodies << text.chopped(text.endsWith(footer) ? footer.size() : 0);
  }
  return flat(bodies);
}

}  // namespace

// The whole body must equal title plus metadata, so a stray heading or a placeholder for the empty
// verdict list would fail too.
TEST(VisitAuditPdf, WithoutVerdictsIsOnePageOfTitleMetadataAndFooter) {
  struct Case {
    QString patientLabel;
    QString metadata;
  };
  const QString rest = QStringLiteral("Besök 2025-03-07 14:15") + kSep +
                       QStringLiteral("Kriterier: Försäkringskassans journalunderlag") + kSep +
                       QStringLiteral("Granskad 2025-03-07 14:20") + kSep + QStringLiteral("Underlag: transkript");
  const QList<Case> cases{
      {QStringLiteral("Åsa Öberg · 19121212-1212"), QStringLiteral("Åsa Öberg · 19121212-1212") + kSep + rest},
      {QString(), rest},  // an empty label leaves its item out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patientLabel.toStdString());
    ReadBackPdf pdf(visitPdf(auditResult({}), c.patientLabel));
    EXPECT_EQ(pdf.pages(), 1);
    EXPECT_EQ(bodyOf(pdf).toStdString(),
              flat({QStringLiteral("Granskningsprotokoll - besöksdokumentation"), c.metadata}).toStdString());
  }
}

// In the expected text a verdict without a motivation is followed directly by the next title, so
// anything printed in place of the empty motivation breaks the match.
TEST(VisitAuditPdf, VerdictsShowTheirLabelTitleAndOnlyAMotivationThatIsThere) {
  const QList<VisitAuditVerdict> verdicts{
      {QStringLiteral("r1"), QStringLiteral("Anamnes"), VisitAuditRuleStatus::pass,
       QStringLiteral("Hälsodeklaration — uppdaterad och signerad.")},
      {QStringLiteral("r2"), QStringLiteral("Status"), VisitAuditRuleStatus::warn, QString()},
      {QStringLiteral("r3"), QStringLiteral("Diagnos"), VisitAuditRuleStatus::fail, QStringLiteral("Saknas.")},
      {QStringLiteral("r4"), QStringLiteral("Röntgen"), VisitAuditRuleStatus::notApplicable, QString()},
      {QStringLiteral("r5"), QStringLiteral("Behandlingsplan"), VisitAuditRuleStatus::unknown, QString()},
  };
  ReadBackPdf pdf(visitPdf(auditResult(verdicts, QStringLiteral("summary")), QString()));
  EXPECT_EQ(pdf.pages(), 1);
  const QString text = bodyOf(pdf);
  const QString printed = flat({
                                 QStringLiteral("[UPPFYLLT] Anamnes"),
                                 QStringLiteral("Hälsodeklaration — uppdaterad och signerad."),
                                 QStringLiteral("[DELVIS] Status"),
                                 QStringLiteral("[BRIST] Diagnos"),
                                 QStringLiteral("Saknas."),
                                 QStringLiteral("[EJ TILLÄMPLIGT] Röntgen"),
                                 QStringLiteral("[OKLART] Behandlingsplan"),
                             });
  // Ties the last metadata item to the verdicts with nothing between or after them. flat() trims
  // the leading spaces of kSep, so the match begins at the middle dot.
  EXPECT_TRUE(text.endsWith(flat({kSep, QStringLiteral("Underlag: journalanteckning"), printed})))
      << text.toStdString();

  // Noto Sans, every face that is used embedded.
  const QStringList fontRows = pdf.fonts().split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  // mid(2) has dropped the heading of pdffonts and its dashed rule. The loop below would pass on
  // an empty list, so the number of rows is checked first.
  ASSERT_GE(fontRows.size(), 2);  // regular and bold
  for (const QString& row : fontRows) {
    EXPECT_TRUE(row.contains(QStringLiteral("NotoSans"))) << row.toStdString();
    const QStringList columns = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 5);
    // Counted from the right because the type column can itself hold a space. A row ends in emb,
    // sub, uni and the two numbers of the object ID: in "CID TrueType Identity-H yes yes yes 12 0"
    // the fifth entry from the end is the emb flag.
    EXPECT_EQ(columns[columns.size() - 5], QStringLiteral("yes")) << "not embedded: " << row.toStdString();
  }
}

TEST(VisitAuditPdf, FortyVerdictsRunOverPagesEachWithItsNumberAndTheSameCount) {
  QList<VisitAuditVerdict> verdicts;
  for (int i = 1; i <= 40; ++i) {
    verdicts.append({QStringLiteral("r%1").arg(i), QStringLiteral("Krav %1").arg(i), VisitAuditRuleStatus::warn,
                     QStringLiteral("Motivering till krav %1, som beskriver vad som saknas i journalen och varför "
                                    "det behövs för underlaget.")
                         .arg(i)});
  }
  ReadBackPdf pdf(visitPdf(auditResult(verdicts), QString()));
  const int pages = pdf.pages();
  // On a single page the test would say nothing about page breaks, so it stops here.
  ASSERT_GE(pages, 2);
  const QString all = bodyOf(pdf);
  // Every verdict once, in order, none lost at a page break.
  QList<int> numbers;
  // The bracketed label keeps the motivations from matching, since they also hold "krav" and a
  // number.
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral("\\[DELVIS\\] Krav (\\d+)\\b")).globalMatch(all);
  while (it.hasNext()) numbers.append(it.next().captured(1).toInt());
  // Fatal, because the loop below indexes 40 entries. The count together with the sequence 1 to 40
  // rules out lost, repeated and swapped verdicts.
  ASSERT_EQ(numbers.size(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(numbers[i], i + 1);
}

namespace {

// Title, reference and message are derived from the id, so each printed line tells which result it
// came from. Confidence, due date and details keep their defaults, which the expected report shows
// as a plain "Lag j2" with nothing added.
ComplianceCheckResult checkResult(const QString& id, ComplianceCategory category, ComplianceStatus status, int weight) {
  ComplianceCheckResult result;
  result.item.id = id;
  result.item.category = category;
  result.item.title = QStringLiteral("Titel ") + id;
  result.item.legalReference = QStringLiteral("Lag ") + id;
  result.item.weight = weight;
  result.status = status;
  result.message = QStringLiteral("Meddelande ") + id;
  return result;
}

// pass 17, warn 2 (half counted), fail 6 and one unknown: (17 + 1) / 25 = 72 %. No patient-safety
// results; the system finding comes first in the list but last in the document.
ComplianceReport complianceReport(bool bigQueryAvailable) {
  ComplianceCheckResult j1 = checkResult(QStringLiteral("j1"), ComplianceCategory::journal, ComplianceStatus::pass, 3);
  j1.details = {QStringLiteral("a"), QStringLiteral("b")};
  ComplianceCheckResult d1 =
      checkResult(QStringLiteral("d1"), ComplianceCategory::dataProtection, ComplianceStatus::pass, 3);
  d1.item.legalReference = QStringLiteral("GDPR art. 28");
  // Medium confidence adds "källa ej slutverifierad" to the source line and the due date adds
  // "giltig till …", both after the legal reference.
  d1.item.confidence = ComplianceConfidence::medium;
  d1.dueDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
  // The unknown h2 stays out of the divisor: with its weight of 1 the score would be 18 / 26,
  // about 69. The system results do count; without them it would be 16 / 20, or 80.
  return ComplianceReport(
      {
          checkResult(QStringLiteral("s1"), ComplianceCategory::system, ComplianceStatus::fail, 2),
          j1,
          checkResult(QStringLiteral("j2"), ComplianceCategory::journal, ComplianceStatus::fail, 3),
          d1,
          checkResult(QStringLiteral("r1"), ComplianceCategory::radiation, ComplianceStatus::pass, 3),
          checkResult(QStringLiteral("h1"), ComplianceCategory::hygiene, ComplianceStatus::pass, 3),
          checkResult(QStringLiteral("h2"), ComplianceCategory::hygiene, ComplianceStatus::unknown, 1),
          checkResult(QStringLiteral("c1"), ComplianceCategory::claims, ComplianceStatus::pass, 3),
          checkResult(QStringLiteral("c2"), ComplianceCategory::claims, ComplianceStatus::warn, 2),
          checkResult(QStringLiteral("s2"), ComplianceCategory::system, ComplianceStatus::pass, 2),
          checkResult(QStringLiteral("s3"), ComplianceCategory::system, ComplianceStatus::fail, 1),
      },
      QDateTime(QDate(2025, 3, 7), QTime(9, 5)).toUTC(), bigQueryAvailable);
}

}  // namespace

// startsWith covers everything from the title through the score, so an extra metadata item fails
// the case where the claims data was available, just as a missing one fails the other.
TEST(ComplianceReportPdf, MetadataNamesMissingClaimsDataOnlyWhenItWasMissing) {
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available);
    ReadBackPdf pdf(runTask(buildComplianceReportPdf(complianceReport(available), QStringLiteral("klinik-1"), theme())));
    const QString text = pdf.flatText();
    QString metadata = QStringLiteral("klinik-1") + kSep + QStringLiteral("Genererad 2025-03-07 09:05");
    if (!available) metadata += kSep + QStringLiteral("FK-data (BigQuery) ej tillgängliga vid körningen");
    EXPECT_TRUE(text.startsWith(flat({QStringLiteral("Efterlevnadsrapport"), metadata, QStringLiteral("Poäng: 72/100")})))
        << text.toStdString();
  }
}

// Comparing the whole body pins the order of the sections, the order inside them and the absence
// of a patient-safety heading. s1 was listed first but is expected under the last heading, ahead
// of s2 and s3, which keep their listed order.
TEST(ComplianceReportPdf, SectionsFollowTheCategoryOrderAndSkipEmptyCategories) {
  ReadBackPdf pdf(runTask(buildComplianceReportPdf(complianceReport(true), QString(), theme())));
  // The report words its statuses differently from the visit protocol: warn is "VARNING" here and
  // "DELVIS" there, unknown is "OKÄNT" here and "OKLART" there.
  const QStringList expected{
      QStringLiteral("Poäng: 72/100"),
      QStringLiteral("JOURNALFÖRING"),
      QStringLiteral("[UPPFYLLT] Titel j1"),
      QStringLiteral("Meddelande j1"),
      QStringLiteral("Lag j1"),
      QStringLiteral("Underlag: a, b"),
      QStringLiteral("[BRIST] Titel j2"),
      QStringLiteral("Meddelande j2"),
      QStringLiteral("Lag j2"),
      QStringLiteral("DATASKYDD"),
      QStringLiteral("[UPPFYLLT] Titel d1"),
      QStringLiteral("Meddelande d1"),
      QStringLiteral("GDPR art. 28") + kSep + QStringLiteral("källa ej slutverifierad") + kSep +
          QStringLiteral("giltig till 2026-03-01 00:00"),
      QStringLiteral("STRÅLSÄKERHET"),
      QStringLiteral("[UPPFYLLT] Titel r1"),
      QStringLiteral("Meddelande r1"),
      QStringLiteral("Lag r1"),
      QStringLiteral("HYGIEN"),
      QStringLiteral("[UPPFYLLT] Titel h1"),
      QStringLiteral("Meddelande h1"),
      QStringLiteral("Lag h1"),
      QStringLiteral("[OKÄNT] Titel h2"),
      QStringLiteral("Meddelande h2"),
      QStringLiteral("Lag h2"),
      QStringLiteral("FÖRSÄKRINGSKASSAN"),
      QStringLiteral("[UPPFYLLT] Titel c1"),
      QStringLiteral("Meddelande c1"),
      QStringLiteral("Lag c1"),
      QStringLiteral("[VARNING] Titel c2"),
      QStringLiteral("Meddelande c2"),
      QStringLiteral("Lag c2"),
      QStringLiteral("SYSTEMDEKLARATION (DIZODURORARI)"),
      QStringLiteral("[BRIST] Titel s1"),
      QStringLiteral("Meddelande s1"),
      QStringLiteral("Lag s1"),
      QStringLiteral("[UPPFYLLT] Titel s2"),
      QStringLiteral("Meddelande s2"),
      QStringLiteral("Lag s2"),
      QStringLiteral("[BRIST] Titel s3"),
      QStringLiteral("Meddelande s3"),
      QStringLiteral("Lag s3"),
  };
  EXPECT_EQ(bodyOf(pdf).toStdString(), flat(QStringList{QStringLiteral("Efterlevnadsrapport"),
                                                        QStringLiteral("Genererad 2025-03-07 09:05")} +
                                            expected)
                                           .toStdString());
  // The source lines are set in italics, and every face is embedded.
  EXPECT_TRUE(pdf.fonts().contains(QStringLiteral("NotoSans-Italic"))) << pdf.fonts().toStdString();
}

}  // namespace audit_pdf_test
