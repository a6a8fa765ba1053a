// The automated checks, the report's shape and its score.
#include <gtest/gtest.h>

#include "audits/compliance_catalogue.h"
#include "audits/compliance_engine.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace compliance_engine_test {

namespace {

// Built after the test has chosen its time zone.
QDateTime evaluationTime() { return QDateTime(QDate(2025, 5, 10), QTime(14, 0), Qt::LocalTime); }

// The reference points into the report, so the report must outlive it. A missing id records a
// non-fatal failure and falls back to the first result, because a reference must refer to
// something. The caller then goes on with the wrong result, and the list must not be empty.
const ComplianceCheckResult& resultFor(const ComplianceReport& report, const QString& id) {
  for (const ComplianceCheckResult& r : report.results()) {
    if (r.item.id == id) return r;
  }
  ADD_FAILURE() << "no result for " << id.toStdString();
  return report.results().front();
}

// An empty argument stands for figures that could not be read and must give unknown. With figures,
// overdue notes are judged before pending ones, and those before notes lacking a receipt: {10, 3,
// 2, 1} fails on the 2 overdue, {10, 3, 0, 1} warns on the 3 pending, and {10, 0, 0, 4} warns on
// the 4 without a receipt.
ComplianceInputs tolbek(std::optional<JournalDeliveryStats> stats) {
  ComplianceInputs in;
  in.tolbekIntegration = true;
  in.journalDelivery = std::move(stats);
  return in;
}

// An absent value passes here, unlike the other inputs, where it gives unknown: a device without
// local dictations has nothing to lose. Failed jobs outrank waiting ones, so {1, 5} fails on the 1
// and does not mention the 5.
ComplianceInputs withLocalJobs(std::optional<LocalJobsStats> stats) {
  ComplianceInputs in;
  in.localJobs = stats;
  return in;
}

// The status follows the exact ratio and the message the rounded percentage, so the two can seem
// to disagree: 899 of 1000 is 0.899, which prints as 90 % but stays below 0.9 and warns.
ComplianceInputs withPatients(std::optional<PatientComplianceStats> stats) {
  ComplianceInputs in;
  in.patients = stats;
  return in;
}

// The two sources are set independently, since the checks use them differently: claim errors
// prefer the first and fall back to the second, latency uses the first alone and pending the
// second alone. Pending is the first cache figure minus the other two: {10, 4, 2} gives 4, {10, 8,
// 5} gives -3 and is raised to 0, {10, -5, 0} gives 15 and is cut to 10.
ComplianceInputs withClaims(std::optional<ClaimsBqStats> bq, std::optional<ClaimsCacheStats> cache) {
  ComplianceInputs in;
  in.claimsBq = std::move(bq);
  in.claimsCache = cache;
  return in;
}

// The two error codes are the same whatever withErrorCode says, so even the passing row bq(20, 0)
// expects them as details. A share of exactly 0.1 still warns, for errors and for late claims
// alike, and 101 of 1000 fails. Latency is off by default, and then a late count is ignored, as
// bq(100, 0, false, 30) shows.
ClaimsBqStats bq(int total, int withErrorCode, bool latencyAvailable = false, int late = 0) {
  return ClaimsBqStats{total, withErrorCode, {QStringLiteral("E12 (3 st)"), QStringLiteral("E40 (1 st)")},
                       latencyAvailable, late};
}

// Goes in as the sample names of the delivery figures and is expected back, in the same order, as
// the details of the failing and pending rows.
const QStringList kSamples{QStringLiteral("rec_a"), QStringLiteral("rec_b")};

}  // namespace

// Each row fills in just the inputs its own check reads and runs a whole evaluation, then looks at
// that one result. Rows sit on both sides of each limit, so a changed comparison such as < for <=
// shows up as a wrong status.
TEST(ComplianceEngine, AutomatedChecks) {
  // Must come before evaluationTime(), which builds a local time and would otherwise depend on the
  // zone of the machine.
  ScopedTimeZone tz("Europe/Stockholm");
  // Has to match the codes built into bq(), which the engine passes on unchanged as details.
  const QStringList codes{QStringLiteral("E12 (3 st)"), QStringLiteral("E40 (1 st)")};
  // Rows that leave out the last member get an empty details list, and the comparison below then
  // demands that the check gives no details.
  struct Case {
    const char* id;
    ComplianceInputs inputs;
    ComplianceStatus status;
    QString message;
    QStringList details;
  } cases[] = {
      // Journal delivery: only with the outside journal system, whatever the figures say.
      {"journal_delivery", [] { auto in = tolbek(JournalDeliveryStats{10, 3, 2, 1, kSamples}); in.tolbekIntegration = false; return in; }(),
       ComplianceStatus::unknown,
       QStringLiteral("Automatisk kontroll kräver Tolbek-integration. Säkerställ manuellt att färdiga diktat förs in i journalen.")},
      {"journal_delivery", tolbek(std::nullopt), ComplianceStatus::unknown, QStringLiteral("Kunde inte läsa leveransstatus just nu.")},
      {"journal_delivery", tolbek(JournalDeliveryStats{0, 0, 0, 0, {}}), ComplianceStatus::pass,
       QStringLiteral("Inga färdiga inspelningar att kontrollera.")},
      {"journal_delivery", tolbek(JournalDeliveryStats{10, 3, 2, 1, kSamples}), ComplianceStatus::fail,
       QStringLiteral("2 av 10 sammanfattningar har inte nått journalen på över 7 dagar."), kSamples},
      {"journal_delivery", tolbek(JournalDeliveryStats{10, 3, 0, 1, kSamples}), ComplianceStatus::warn,
       QStringLiteral("3 av 10 sammanfattningar väntar fortfarande på att skickas till journalen."), kSamples},
      {"journal_delivery", tolbek(JournalDeliveryStats{10, 0, 0, 0, {}}), ComplianceStatus::pass,
       QStringLiteral("Alla 10 kontrollerade sammanfattningar är levererade till journalen med kvitto.")},
      {"journal_delivery", tolbek(JournalDeliveryStats{10, 0, 0, 4, {}}), ComplianceStatus::warn,
       QStringLiteral("4 av 10 är markerade som levererade men saknar leveranskvitto (äldre poster) — verifiera i "
                      "journalsystemet att anteckningarna finns.")},
      // The local queue.
      {"journal_local_jobs", withLocalJobs(std::nullopt), ComplianceStatus::pass,
       QStringLiteral("Inga lokala diktat på den här enheten.")},
      {"journal_local_jobs", withLocalJobs(LocalJobsStats{1, 5}), ComplianceStatus::fail,
       QStringLiteral("1 lokala diktat har misslyckats — öppna kön och kör om dem så att anteckningarna inte går förlorade.")},
      {"journal_local_jobs", withLocalJobs(LocalJobsStats{0, 0}), ComplianceStatus::pass,
       QStringLiteral("Inga misslyckade eller liggande diktat i kön.")},
      {"journal_local_jobs", withLocalJobs(LocalJobsStats{0, 2}), ComplianceStatus::warn,
       QStringLiteral("2 diktat har väntat i kön i mer än ett dygn.")},
      // Health declarations: 0.9 passes, 0.6 warns, below fails; the percentage is rounded.
      {"journal_anamnesis", withPatients(std::nullopt), ComplianceStatus::unknown,
       QStringLiteral("Inga patienter i DizoduRorari att kontrollera ännu.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{0, 0}), ComplianceStatus::unknown,
       QStringLiteral("Inga patienter i DizoduRorari att kontrollera ännu.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{10, 9}), ComplianceStatus::pass,
       QStringLiteral("90 % av 10 kontrollerade patienter har ifylld hälsodeklaration.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{899, 899}), ComplianceStatus::pass,
       QStringLiteral("100 % av 899 kontrollerade patienter har ifylld hälsodeklaration.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{1000, 899}), ComplianceStatus::warn,
       QStringLiteral("Bara 90 % av 1000 kontrollerade patienter har ifylld hälsodeklaration.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{200, 179}), ComplianceStatus::warn,  // 89.5 → 90
       QStringLiteral("Bara 90 % av 200 kontrollerade patienter har ifylld hälsodeklaration.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{10, 6}), ComplianceStatus::warn,
       QStringLiteral("Bara 60 % av 10 kontrollerade patienter har ifylld hälsodeklaration.")},
      {"journal_anamnesis", withPatients(PatientComplianceStats{1000, 599}), ComplianceStatus::fail,
       QStringLiteral("Bara 60 % av 1000 kontrollerade patienter har ifylld hälsodeklaration.")},
      // Claim errors: the 90-day figures once they hold a claim, else the 30-day ones.
      {"fk_claim_errors", withClaims(bq(20, 0), ClaimsCacheStats{50, 10, 40}), ComplianceStatus::pass,
       QStringLiteral("Inga felkoder på 20 FK-ärenden senaste 90 dagarna."), codes},
      {"fk_claim_errors", withClaims(bq(10, 1), std::nullopt), ComplianceStatus::warn,
       QStringLiteral("1 av 10 FK-ärenden senaste 90 dagarna har felkod."), codes},
      {"fk_claim_errors", withClaims(bq(1000, 101), std::nullopt), ComplianceStatus::fail,
       QStringLiteral("101 av 1000 FK-ärenden senaste 90 dagarna har felkod."), codes},
      {"fk_claim_errors", withClaims(bq(0, 0), ClaimsCacheStats{50, 40, 5}), ComplianceStatus::warn,
       QStringLiteral("5 av 50 FK-ärenden senaste 30 dagarna har fel.")},
      {"fk_claim_errors", withClaims(std::nullopt, ClaimsCacheStats{50, 40, 6}), ComplianceStatus::fail,
       QStringLiteral("6 av 50 FK-ärenden senaste 30 dagarna har fel.")},
      {"fk_claim_errors", withClaims(std::nullopt, ClaimsCacheStats{50, 50, 0}), ComplianceStatus::pass,
       QStringLiteral("Inga fel på 50 FK-ärenden senaste 30 dagarna.")},
      {"fk_claim_errors", withClaims(bq(0, 0), ClaimsCacheStats{0, 0, 0}), ComplianceStatus::unknown,
       QStringLiteral("Inga FK-ärenden tillgängliga att kontrollera.")},
      // Claim latency.
      {"fk_claim_latency", withClaims(std::nullopt, std::nullopt), ComplianceStatus::unknown,
       QStringLiteral("Inskickningsdatum saknas i tillgängliga data — kontrollen kan inte köras automatiskt ännu.")},
      {"fk_claim_latency", withClaims(bq(100, 0, false, 30), std::nullopt), ComplianceStatus::unknown,
       QStringLiteral("Inskickningsdatum saknas i tillgängliga data — kontrollen kan inte köras automatiskt ännu.")},
      {"fk_claim_latency", withClaims(bq(0, 0, true), std::nullopt), ComplianceStatus::unknown,
       QStringLiteral("Inga FK-ärenden senaste 90 dagarna.")},
      {"fk_claim_latency", withClaims(bq(100, 0, true, 0), std::nullopt), ComplianceStatus::pass,
       QStringLiteral("Alla 100 FK-ärenden senaste 90 dagarna är inskickade inom 14 dagar.")},
      {"fk_claim_latency", withClaims(bq(100, 0, true, 10), std::nullopt), ComplianceStatus::warn,
       QStringLiteral("10 av 100 FK-ärenden skickades in senare än 14 dagar efter behandlingsdatum.")},
      {"fk_claim_latency", withClaims(bq(1000, 0, true, 101), std::nullopt), ComplianceStatus::fail,
       QStringLiteral("101 av 1000 FK-ärenden skickades in senare än 14 dagar efter behandlingsdatum.")},
      // Pending claims, kept within 0 and the number submitted.
      {"fk_pending", withClaims(bq(10, 0), std::nullopt), ComplianceStatus::unknown,
       QStringLiteral("Inga FK-ärenden tillgängliga att kontrollera.")},
      {"fk_pending", withClaims(std::nullopt, ClaimsCacheStats{0, 0, 0}), ComplianceStatus::unknown,
       QStringLiteral("Inga FK-ärenden tillgängliga att kontrollera.")},
      {"fk_pending", withClaims(std::nullopt, ClaimsCacheStats{10, 4, 2}), ComplianceStatus::warn,
       QStringLiteral("4 av 10 FK-ärenden väntar fortfarande på besked.")},
      {"fk_pending", withClaims(std::nullopt, ClaimsCacheStats{10, 8, 5}), ComplianceStatus::pass,
       QStringLiteral("Inga väntande FK-ärenden senaste 30 dagarna.")},
      {"fk_pending", withClaims(std::nullopt, ClaimsCacheStats{10, -5, 0}), ComplianceStatus::warn,
       QStringLiteral("10 av 10 FK-ärenden väntar fortfarande på besked.")},
  };
  // One const engine serves all rows, so a result can depend on nothing but the inputs, the
  // attestations and the time handed to evaluate().
  const ComplianceEngine engine;
  const QDateTime now = evaluationTime();
  for (const Case& c : cases) {
    // Many rows share an id, so the expected message is added to tell which of them failed.
    SCOPED_TRACE(std::string(c.id) + ": " + c.message.toStdString());
    // No attestations are given: the attestation items fail in each of these reports, which does
    // not touch the automated result being looked up.
    const ComplianceReport report = engine.evaluate(c.inputs, {}, now);
    const ComplianceCheckResult& r = resultFor(report, QString::fromUtf8(c.id));
    EXPECT_EQ(r.status, c.status);
    // Compared as std::string so that a mismatch prints as readable text.
    EXPECT_EQ(r.message.toStdString(), c.message.toStdString());
    EXPECT_EQ(r.details, c.details);
    // None of the automated checks sets a due date, whatever its status.
    EXPECT_EQ(r.dueDate, std::nullopt);
    // Availability means that the figures were delivered, not that they hold claims: bq(0, 0)
    // counts as available although the error check then turns to the cache.
    EXPECT_EQ(report.bigQueryAvailable(), c.inputs.claimsBq.has_value());
  }
}

// Evaluates with nothing filled in, which shows the results that do not depend on input and pins
// the size and order of the report.
TEST(ComplianceEngine, SystemFindingsAndTheReportsShape) {
  ScopedTimeZone tz("Europe/Stockholm");
  const QDateTime now = evaluationTime();
  const ComplianceReport report = ComplianceEngine().evaluate(ComplianceInputs{}, {}, now);
  // Fatal on purpose: the loop below indexes up to 32 and would run past the end of a shorter
  // list.
  ASSERT_EQ(report.results().size(), 33);
  // The results keep the order of the catalogue, one for each item. A new catalogue item therefore
  // needs the 33 here and the counts below changed with it.
  for (qsizetype i = 0; i < 33; ++i) EXPECT_EQ(report.results()[i].item, complianceCatalogue()[i]);
  EXPECT_EQ(report.generatedAt(), now);
  EXPECT_FALSE(report.bigQueryAvailable());

  // These findings are fixed statements about the system. Their status comes with no input at all,
  // and their message is the item's own description.
  for (const char* id : {"sys_hard_delete", "sys_local_plaintext", "sys_access_logging"}) {
    const ComplianceCheckResult& r = resultFor(report, QString::fromUtf8(id));
    EXPECT_EQ(r.status, QLatin1String(id) == QLatin1String("sys_hard_delete") ? ComplianceStatus::pass : ComplianceStatus::warn) << id;
    EXPECT_EQ(r.message, r.item.description) << id;
    EXPECT_TRUE(r.details.isEmpty()) << id;
    EXPECT_EQ(r.dueDate, std::nullopt) << id;
  }

  // Gathers the ids in the order byCategory() returns them, so the comparison checks the order
  // within the category as well as the selection.
  QStringList claims;
  for (const ComplianceCheckResult& r : report.byCategory(ComplianceCategory::claims)) claims.append(r.item.id);
  EXPECT_EQ(claims, (QStringList{QStringLiteral("fk_claim_errors"), QStringLiteral("fk_claim_latency"), QStringLiteral("fk_pending")}));
  // Nothing known, nothing attested: 24 attestation failures, 2 warnings, 2 passes (the empty local
  // queue and the locked notes), 5 unknown. Counted weights: 51 attested + 3 + 3; points 3 + 1 + 2 × ½.
  EXPECT_EQ(report.countOf(ComplianceStatus::fail), 24);
  // The warnings are sys_local_plaintext and sys_access_logging, each worth half its weight.
  EXPECT_EQ(report.countOf(ComplianceStatus::warn), 2);
  EXPECT_EQ(report.countOf(ComplianceStatus::pass), 2);
  // The unknown ones are journal delivery, health declarations and the three claim checks. They
  // stay out of both the points and the total weight.
  EXPECT_EQ(report.countOf(ComplianceStatus::unknown), 5);
  // 100 × 5 / 57 is 8.77, which rounds to 9.
  EXPECT_EQ(report.score(), 9);  // 5 of 57
}

// Tests the arithmetic first on hand-made reports and then once through the engine, where the
// weights of the whole catalogue take part.
TEST(ComplianceEngine, Score) {
  ScopedTimeZone tz("Europe/Stockholm");
  const QDateTime now = evaluationTime();
  const QList<ComplianceItemDef>& catalogue = complianceCatalogue();
  // A report over the whole catalogue with the statuses given by position (unknown elsewhere).
  const auto reportWith = [&](const QHash<int, ComplianceStatus>& statuses) {
    QList<ComplianceCheckResult> results;
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
      // The real catalogue item is used because its weight enters the score. A position missing
      // from the hash becomes unknown and so drops out of the sum.
      results.append({catalogue[i], statuses.value(int(i), ComplianceStatus::unknown), QString(), {}, std::nullopt});
    }
    // Built without the engine, so that score() alone decides the outcome.
    return ComplianceReport(results, now, false);
  };
  // Positions 0 (weight 3), 5 (weight 1), 6 (weight 3) and 13 (weight 1).
  struct Case {
    const char* label;
    QHash<int, ComplianceStatus> statuses;
    // Points divided by counted weight, as a rounded percentage, with a warning worth half.
    // Position 0 passing and 5 warning gives (3 + 0.5) / 4 = 87.5, so 88. With 0 and 13 passing
    // and 5 and 6 failing it is (3 + 1) / 8 = 50. When all are unknown the counted weight is zero
    // and the score must be 0.
    int score;
  } cases[] = {
      {"all unknown", {}, 0},
      {"the counted ones pass", {{0, ComplianceStatus::pass}, {5, ComplianceStatus::pass}}, 100},
      {"all fail", {{0, ComplianceStatus::fail}, {5, ComplianceStatus::fail}}, 0},
      {"a warning counts half", {{5, ComplianceStatus::warn}}, 50},
      {"87.5 rounds up", {{0, ComplianceStatus::pass}, {5, ComplianceStatus::warn}}, 88},
      {"12.5 rounds up", {{0, ComplianceStatus::fail}, {5, ComplianceStatus::warn}}, 13},
      {"weights", {{0, ComplianceStatus::pass}, {5, ComplianceStatus::fail}, {6, ComplianceStatus::fail}, {13, ComplianceStatus::pass}}, 50},
      {"weights against each other", {{0, ComplianceStatus::pass}, {5, ComplianceStatus::fail}}, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportWith(c.statuses).score(), c.score) << c.label;
  }

  // Everything attested and every automated figure good: only the two standing warnings of the
  // system findings (weight 1 each) cost anything: 68 of 69 → 99.
  QHash<QString, ComplianceAttestation> attestations;
  // Attests each attestation item as of yesterday, with the expiry worked out from that same
  // moment, so that none is missing or expired at the evaluation time.
  for (const ComplianceItemDef& item : catalogue) {
    if (item.kind == ComplianceItemKind::attestation) {
      attestations.insert(item.id, {now.addDays(-1), ComplianceEngine::expiryFor(item, now.addDays(-1)), std::nullopt});
    }
  }
  // Each automated check needs its input here, because one left unknown would leave the sum and
  // change the 69. Both claim sources are set, since pending reads just the cache (40 - 40 - 0 =
  // 0) and latency just the other.
  ComplianceInputs good;
  good.tolbekIntegration = true;
  good.journalDelivery = JournalDeliveryStats{25, 0, 0, 0, {}};
  good.localJobs = LocalJobsStats{0, 0};
  good.patients = PatientComplianceStats{300, 300};
  good.claimsCache = ClaimsCacheStats{40, 40, 0};
  good.claimsBq = ClaimsBqStats{120, 0, {}, true, 0};
  const ComplianceReport report = ComplianceEngine().evaluate(good, attestations, now);
  // 24 attestations, the 6 automated checks and the locked notes make 31. With the 2 warnings that
  // is the full 33.
  EXPECT_EQ(report.countOf(ComplianceStatus::pass), 31);
  EXPECT_EQ(report.countOf(ComplianceStatus::warn), 2);
  // The two warnings lose half a point each, so 68 / 69 is 98.55 and rounds to 99.
  EXPECT_EQ(report.score(), 99);
}

}  // namespace compliance_engine_test
