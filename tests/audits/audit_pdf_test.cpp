// The visit audit protocol and the compliance report, read back with poppler's tools: their
// metadata lines, verdict and result blocks, category sections, and the footer's page count.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "audits/audit_pdf.h"
#include "support/async_test.h"

namespace {

const QString kSep = QStringLiteral("  \u00B7  ");
const QString kFooterNotice = QStringLiteral(
    "AI-vägledning, inte juridisk rådgivning. Verifiera mot gällande föreskrifter innan rapporten används som "
    "beslutsunderlag.");

const PdfTheme& theme() {
  static const PdfTheme loaded = runTask(pdf_fonts::loadPdfTheme());
  return loaded;
}

// One PDF in a temporary folder, read with pdfinfo, pdftotext and pdffonts.
class ReadBackPdf {
 public:
  explicit ReadBackPdf(const QByteArray& bytes) {
    _path = _dir.filePath(QStringLiteral("audit.pdf"));
    QFile file(_path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  int pages() const {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {_path}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  }
  // The text of one page (or all) in reading order, one line of the page per line.
  QString text(int page = 0) const {
    QStringList args{QStringLiteral("-raw")};
    if (page > 0) args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    return run(QStringLiteral("pdftotext"), args << _path << QStringLiteral("-"));
  }
  QStringList lines(int page = 0) const {
    QStringList result = text(page).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.removeAll(QStringLiteral("\f"));
    for (QString& l : result) l.remove(QLatin1Char('\f'));
    result.removeAll(QString());
    return result;
  }
  QString fonts() const { return run(QStringLiteral("pdffonts"), {_path}); }

 private:
  static QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  QTemporaryDir _dir;
  QString _path;
};

const QDateTime kVisit(QDate(2025, 3, 7), QTime(14, 15));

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

// pdftotext may wrap the footer over two lines; compare it as one.
QString lastLinesJoined(const QStringList& lines, int count) {
  return lines.mid(lines.size() - count).join(QLatin1Char(' '));
}

}  // namespace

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
    const QStringList lines = pdf.lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Granskningsprotokoll - besöksdokumentation"));
    EXPECT_EQ(lines[1], c.metadata);
    EXPECT_EQ(lines.mid(2).join(QLatin1Char(' ')), footerOf(1, 1));
  }
}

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
  const QStringList lines = pdf.lines();
  ASSERT_GE(lines.size(), 9);
  EXPECT_TRUE(lines[1].endsWith(kSep + QStringLiteral("Underlag: journalanteckning"))) << lines[1].toStdString();
  EXPECT_EQ(lines.mid(2, 7), (QStringList{
                                 QStringLiteral("[UPPFYLLT] Anamnes"),
                                 QStringLiteral("Hälsodeklaration — uppdaterad och signerad."),
                                 QStringLiteral("[DELVIS] Status"),
                                 QStringLiteral("[BRIST] Diagnos"),
                                 QStringLiteral("Saknas."),
                                 QStringLiteral("[EJ TILLÄMPLIGT] Röntgen"),
                                 QStringLiteral("[OKLART] Behandlingsplan"),
                             }));
  EXPECT_EQ(lines.mid(9).join(QLatin1Char(' ')), footerOf(1, 1));

  // Noto Sans, every face that is used embedded.
  const QStringList fontRows = pdf.fonts().split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
  ASSERT_GE(fontRows.size(), 2);  // regular and bold
  for (const QString& row : fontRows) {
    EXPECT_TRUE(row.contains(QStringLiteral("NotoSans"))) << row.toStdString();
    const QStringList columns = row.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(columns.size(), 5);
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
  ASSERT_GE(pages, 2);
  QStringList all;
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE(page);
    QStringList lines = pdf.lines(page);
    const QString footer = footerOf(page, pages);
    const int footerLines = lastLinesJoined(lines, 1) == footer ? 1 : 2;
    EXPECT_EQ(lastLinesJoined(lines, footerLines), footer);
    all << lines.mid(0, lines.size() - footerLines);
  }
  // Every verdict once, in order, none lost at a page break.
  QStringList titles = all.filter(QRegularExpression(QStringLiteral("^\\[DELVIS\\] Krav \\d+$")));
  ASSERT_EQ(titles.size(), 40);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(titles[i], QStringLiteral("[DELVIS] Krav %1").arg(i + 1));
}

namespace {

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
  d1.item.confidence = ComplianceConfidence::medium;
  d1.dueDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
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

TEST(ComplianceReportPdf, MetadataNamesMissingClaimsDataOnlyWhenItWasMissing) {
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available);
    ReadBackPdf pdf(runTask(buildComplianceReportPdf(complianceReport(available), QStringLiteral("klinik-1"), theme())));
    const QStringList lines = pdf.lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Efterlevnadsrapport"));
    QString metadata = QStringLiteral("klinik-1") + kSep + QStringLiteral("Genererad 2025-03-07 09:05");
    if (!available) metadata += kSep + QStringLiteral("FK-data (BigQuery) ej tillgängliga vid körningen");
    EXPECT_EQ(lines[1], metadata);
    EXPECT_EQ(lines[2], QStringLiteral("Poäng: 72/100"));
  }
}

TEST(ComplianceReportPdf, SectionsFollowTheCategoryOrderAndSkipEmptyCategories) {
  ReadBackPdf pdf(runTask(buildComplianceReportPdf(complianceReport(true), QString(), theme())));
  EXPECT_EQ(pdf.pages(), 1);
  const QStringList lines = pdf.lines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines[1], QStringLiteral("Genererad 2025-03-07 09:05"));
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
  ASSERT_GE(lines.size(), 2 + expected.size() + 1);
  EXPECT_EQ(lines.mid(2, expected.size()), expected);
  EXPECT_EQ(lines.mid(2 + expected.size()).join(QLatin1Char(' ')), footerOf(1, 1));
  EXPECT_FALSE(pdf.text().contains(QStringLiteral("PATIENTSÄKERHET")));
}
