/*
 * Pins the compliance catalogue item by item, so that no entry can change, move or disappear
 * without a failing test. The short facts of each item are compared with a table in catalogue
 * order, and the sum of the weights is checked on its own. The long descriptions and check texts
 * are covered by one SHA-256 over the whole list, followed by a few readable samples. A deliberate
 * change to the catalogue therefore needs the matching row, the weight sum or the digest updated
 * with it.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "audits/compliance_catalogue.h"
#include "audits/compliance_engine.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace compliance_catalogue_test {

namespace {

using Cat = ComplianceCategory;
using Kind = ComplianceItemKind;
using Conf = ComplianceConfidence;

}  // namespace

// The ids matter beyond this test: the engine takes stored attestations keyed by item id, so a
// renamed id would no longer find the attestation saved under the old one.
TEST(ComplianceCatalogue, ItemsInOrderWithTheirFactsAndTexts) {
  struct Row {
    QString id;
    // The rows are grouped by category, in the same order in which the compliance report prints
    // its sections.
    Cat category;
    Kind kind;
    int weight;
    // Whole months from the attestation to its end, from 1 for the log follow-up to 36 for the
    // radiation training. Empty for automated items and system findings, and also for attestations
    // that have no end or that follow the yearly date instead.
    std::optional<int> validityMonths;
    // Set for ps_berattelse alone, whose validityMonths is empty: an item in this table has a
    // length in months or the yearly date, not both.
    bool renewsOnMarchFirst;
    // Medium is the level that the PDF report marks with "källa ej slutverifierad" beside the
    // legal reference.
    Conf confidence;
    bool hasCheckText;
    QString title;
    QString legalReference;
  } rows[] = {
      {QStringLiteral("journal_delivery"), Cat::journal, Kind::automated, 3, {}, false, Conf::high, true, QStringLiteral("Anteckningar når journalen"), QStringLiteral("PDL 3 kap. 9 §")},
      {QStringLiteral("journal_local_jobs"), Cat::journal, Kind::automated, 3, {}, false, Conf::high, true, QStringLiteral("Lokala diktat är färdigbearbetade"), QStringLiteral("PDL 3 kap. 9 §")},
      {QStringLiteral("journal_signing_routine"), Cat::journal, Kind::attestation, 3, 12, false, Conf::high, false, QStringLiteral("Signeringsrutin finns och följs"), QStringLiteral("PDL 3 kap. 10 § + HSLF-FS 2016:40")},
      {QStringLiteral("journal_anamnesis"), Cat::journal, Kind::automated, 3, {}, false, Conf::high, true, QStringLiteral("Hälsodeklaration/anamnes finns"), QStringLiteral("PDL 3 kap. 6 §")},
      {QStringLiteral("journal_retention"), Cat::journal, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Journaler bevaras minst 10 år"), QStringLiteral("PDL 3 kap. 17 § + 8 kap. 4 §")},
      {QStringLiteral("journal_language"), Cat::journal, Kind::attestation, 1, 12, false, Conf::medium, false, QStringLiteral("Journaler skrivs på svenska"), QStringLiteral("PDL 3 kap. 13 §")},
      {QStringLiteral("ps_ivo_registration"), Cat::patientSafety, Kind::attestation, 3, {}, false, Conf::high, false, QStringLiteral("Anmäld till IVO:s vårdgivarregister"), QStringLiteral("PSL 2 kap. 1–2 §§")},
      {QStringLiteral("ps_ledningssystem"), Cat::patientSafety, Kind::attestation, 3, 12, false, Conf::high, false, QStringLiteral("Ledningssystem för kvalitetsarbete"), QStringLiteral("SOSFS 2011:9 3 kap. 1 §")},
      {QStringLiteral("ps_riskanalys"), Cat::patientSafety, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Riskanalys genomförd"), QStringLiteral("SOSFS 2011:9 5 kap. 1 §")},
      {QStringLiteral("ps_egenkontroll"), Cat::patientSafety, Kind::attestation, 3, 3, false, Conf::high, false, QStringLiteral("Egenkontroll utförd"), QStringLiteral("SOSFS 2011:9 5 kap. 2 §")},
      {QStringLiteral("ps_avvikelser"), Cat::patientSafety, Kind::attestation, 3, 12, false, Conf::high, false, QStringLiteral("Avvikelsehantering finns"), QStringLiteral("PSL 3 kap. 3 § + SOSFS 2011:9 5 kap. 3–4 §§")},
      {QStringLiteral("ps_lexmaria"), Cat::patientSafety, Kind::attestation, 2, 12, false, Conf::medium, false, QStringLiteral("Lex Maria-rutin finns"), QStringLiteral("PSL 3 kap. 5 § + HSLF-FS 2017:41")},
      {QStringLiteral("ps_berattelse"), Cat::patientSafety, Kind::attestation, 2, {}, true, Conf::high, false, QStringLiteral("Patientsäkerhetsberättelse (1 mars)"), QStringLiteral("PSL 3 kap. 10 §")},
      {QStringLiteral("ps_klagomal"), Cat::patientSafety, Kind::attestation, 1, 12, false, Conf::medium, false, QStringLiteral("Klagomålshantering"), QStringLiteral("PSL 3 kap. 8 b–e §§")},
      {QStringLiteral("ps_legitimation"), Cat::patientSafety, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Legitimationer & delegeringar aktuella"), QStringLiteral("PSL 4 kap.")},
      {QStringLiteral("dp_logguppfoljning"), Cat::dataProtection, Kind::attestation, 3, 1, false, Conf::high, false, QStringLiteral("Logguppföljning av journalåtkomst"), QStringLiteral("PDL 4 kap. 3 § + HSLF-FS 2016:40 4 kap.")},
      {QStringLiteral("dp_behorighet"), Cat::dataProtection, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Behörighetsstyrning genomgången"), QStringLiteral("PDL 4 kap. 2 § + HSLF-FS 2016:40 4 kap.")},
      {QStringLiteral("dp_registerforteckning"), Cat::dataProtection, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Registerförteckning (art. 30)"), QStringLiteral("GDPR art. 30")},
      {QStringLiteral("dp_biträdesavtal"), Cat::dataProtection, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Personuppgiftsbiträdesavtal på plats"), QStringLiteral("GDPR art. 28")},
      {QStringLiteral("dp_dpia"), Cat::dataProtection, Kind::attestation, 2, {}, false, Conf::medium, false, QStringLiteral("Konsekvensbedömning (DPIA) för AI-diktering"), QStringLiteral("GDPR art. 35")},
      {QStringLiteral("dp_incidentrutin"), Cat::dataProtection, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Rutin för personuppgiftsincidenter"), QStringLiteral("GDPR art. 33–34")},
      {QStringLiteral("rad_anmalan"), Cat::radiation, Kind::attestation, 2, {}, false, Conf::medium, false, QStringLiteral("Röntgen anmäld/tillståndsprövad hos SSM"), QStringLiteral("Strålskyddslagen (2018:396) + SSMFS 2018:2")},
      {QStringLiteral("rad_ledningsfunktion"), Cat::radiation, Kind::attestation, 2, 12, false, Conf::medium, false, QStringLiteral("Radiologisk ledningsfunktion utsedd"), QStringLiteral("SSMFS 2018:5")},
      {QStringLiteral("rad_qc"), Cat::radiation, Kind::attestation, 2, 12, false, Conf::medium, false, QStringLiteral("Årlig kontroll av röntgenutrustning"), QStringLiteral("SSMFS 2018:1/2018:5")},
      {QStringLiteral("rad_utbildning"), Cat::radiation, Kind::attestation, 1, 36, false, Conf::medium, false, QStringLiteral("Strålskyddsutbildning aktuell"), QStringLiteral("SSMFS 2018:1")},
      {QStringLiteral("hyg_basala"), Cat::hygiene, Kind::attestation, 2, 12, false, Conf::high, false, QStringLiteral("Basala hygienrutiner — egenkontroll"), QStringLiteral("SOSFS 2015:10")},
      {QStringLiteral("hyg_steril"), Cat::hygiene, Kind::attestation, 2, 6, false, Conf::medium, false, QStringLiteral("Steriliseringsrutiner & autoklavlogg"), QStringLiteral("SOSFS 2011:9 + SS-EN 13060")},
      {QStringLiteral("fk_claim_errors"), Cat::claims, Kind::automated, 3, {}, false, Conf::high, true, QStringLiteral("FK-ärenden utan fel"), QStringLiteral("Lag (2008:145) om statligt tandvårdsstöd + TLV:s föreskrifter")},
      {QStringLiteral("fk_claim_latency"), Cat::claims, Kind::automated, 2, {}, false, Conf::medium, true, QStringLiteral("FK-ärenden skickas inom 14 dagar"), QStringLiteral("Förordning (2008:193) om statligt tandvårdsstöd")},
      {QStringLiteral("fk_pending"), Cat::claims, Kind::automated, 1, {}, false, Conf::high, true, QStringLiteral("Inga FK-ärenden fastnar som väntande"), QStringLiteral("Lag (2008:145) om statligt tandvårdsstöd")},
      {QStringLiteral("sys_hard_delete"), Cat::system, Kind::systemFinding, 1, {}, false, Conf::high, false, QStringLiteral("Signerade anteckningar är låsta; fynd tombstonas"), QStringLiteral("PDL 3 kap. 17 § + 8 kap. 4 §")},
      {QStringLiteral("sys_local_plaintext"), Cat::system, Kind::systemFinding, 1, {}, false, Conf::high, false, QStringLiteral("Lokala diktat lagras okrypterat på enheten"), QStringLiteral("PDL 4 kap. + GDPR art. 32")},
      {QStringLiteral("sys_access_logging"), Cat::system, Kind::systemFinding, 1, {}, false, Conf::high, false, QStringLiteral("Åtkomstloggning i appen är begränsad"), QStringLiteral("PDL 4 kap. 3 §")},
  };
  const QList<ComplianceItemDef>& catalogue = ComplianceEngine().catalogue();
  // Fatal, because rows has exactly 33 entries and the loop indexes it by catalogue position; a
  // longer catalogue would read past its end.
  ASSERT_EQ(catalogue.size(), 33);
  int weights = 0;
  for (qsizetype i = 0; i < catalogue.size(); ++i) {
    const ComplianceItemDef& item = catalogue[i];
    const Row& row = rows[i];
    // An item inserted in the middle shifts all that follow, so the first id named in the failures
    // is the place to look.
    SCOPED_TRACE(row.id.toStdString());
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.category, row.category);
    EXPECT_EQ(item.kind, row.kind);
    EXPECT_EQ(item.weight, row.weight);
    EXPECT_EQ(item.validityMonths, row.validityMonths);
    EXPECT_EQ(item.renewsOnMarchFirst, row.renewsOnMarchFirst);
    EXPECT_EQ(item.confidence, row.confidence);
    EXPECT_EQ(item.checkText.has_value(), row.hasCheckText);
    // Holds in both directions: an automated item must have a check text, and an attestation or
    // system finding must not.
    EXPECT_EQ(item.checkText.has_value(), item.kind == Kind::automated) << "only automated items say how they check";
    EXPECT_EQ(item.title, row.title);
    EXPECT_EQ(item.legalReference, row.legalReference);
    weights += item.weight;
  }
  // The rows already compare each weight, so this sum catches a weight changed in the catalogue
  // and in its row alike. Such a change shifts the balance of the score, in which results count by
  // weight.
  EXPECT_EQ(weights, 69);

  // The descriptions and check texts are long; their SHA-256 (id, description and check text of
  // each item, in order, each followed by a line feed) pins them: any change to one of them shows
  // here.
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Titles and legal references are left out of the digest because the table compares them in
  // clear. The order of the items matters: two swapped entries give another digest even when their
  // texts are unchanged.
  for (const ComplianceItemDef& item : catalogue) {
    // The line feeds keep the fields apart, so text moved from the end of a description to the
    // start of the check text changes the digest. An item without a check text adds an empty line,
    // the same as an empty text would; the has_value comparison above tells those two apart.
    hash.addData((item.id + u'\n' + item.description + u'\n' + item.checkText.value_or(QString()) + u'\n').toUtf8());
  }
  // The digest tells that something changed but not which item. After a deliberate edit the new
  // value can be taken from the failure output, once the texts themselves have been read through.
  // toHex() gives lower-case digits, so the literal must be lower case too.
  EXPECT_EQ(hash.result().toHex(), "d9189091ebe59ca3e3d6f56e2dc0fa5a2d268cac9da8fffaa94a1f4a92e8e04f");
  // Spot checks of the characters most easily lost: å/ä/ö in an id, the em dash, the section sign.
  EXPECT_EQ(catalogue[18].id, QStringLiteral("dp_biträdesavtal"));
  // Index 18 is dp_biträdesavtal, counted from 0 in the table above; a new item ahead of it moves
  // the index.
  EXPECT_EQ(catalogue[18].description,
            QStringLiteral("PUB-avtal ska finnas med varje biträde: journalsystem (Tolbek), DizoduRorari (Plus-planen), "
                           "Google/Firebase, backup, sms/e-post."));
  // Compares the optional directly with a string, so an item without a check text fails here
  // instead of being read as empty. Index 29 is fk_pending.
  EXPECT_EQ(catalogue[29].checkText, QStringLiteral("Skickade minus godkända minus fel, senaste 30 dagarna."));
}

}  // namespace compliance_catalogue_test
