// Attestation verdicts, valid-until dates and the yearly 1 March, in Stockholm time (where the
// clocks change) and in UTC.
#include <gtest/gtest.h>

#include "audits/compliance_catalogue.h"
#include "audits/compliance_engine.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace compliance_attestation_test {

namespace {

// Reads the values as wall-clock time in the zone then in force, so a test sets its ScopedTimeZone
// before it calls this.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}

// An unknown id records a failure and falls back to the first item, because a reference has to be
// returned; the checks that follow then concern the wrong item.
const ComplianceItemDef& item(const QString& id) {
  for (const ComplianceItemDef& i : complianceCatalogue()) {
    if (i.id == id) return i;
  }
  ADD_FAILURE() << "no item " << id.toStdString();
  return complianceCatalogue().front();
}

const ComplianceCheckResult& resultFor(const ComplianceReport& report, const QString& id) {
  for (const ComplianceCheckResult& r : report.results()) {
    if (r.item.id == id) return r;
  }
  ADD_FAILURE() << "no result for " << id.toStdString();
  return report.results().front();
}

// Runs a full evaluation with empty inputs and at most one attestation, stored under its item's
// id, then picks out that item's result. It returns by value because the report is local to this
// function.
ComplianceCheckResult verdict(const QString& id, const std::optional<ComplianceAttestation>& attestation,
                              const QDateTime& now) {
  QHash<QString, ComplianceAttestation> stored;
  if (attestation) stored.insert(id, *attestation);
  const ComplianceReport report = ComplianceEngine().evaluate(ComplianceInputs{}, stored, now);
  return resultFor(report, id);
}

// The end date comes from the engine's own expiryFor, not from a literal, so a test that builds on
// it first asserts the date it expects.
ComplianceAttestation attested(const QString& id, const QDateTime& at) {
  return ComplianceAttestation{at, ComplianceEngine::expiryFor(item(id), at), std::nullopt};
}

}  // namespace

TEST(ComplianceAttestations, NoneStoredFailsEveryAttestationItemAndOnlyTheYearlyReportIsDue) {
  ScopedTimeZone tz("Europe/Stockholm");
  const ComplianceReport report = ComplianceEngine().evaluate(ComplianceInputs{}, {}, local(2025, 5, 10, 14, 0));
  int attestationItems = 0;
  for (const ComplianceCheckResult& r : report.results()) {
    if (r.item.kind != ComplianceItemKind::attestation) continue;
    ++attestationItems;
    SCOPED_TRACE(r.item.id.toStdString());
    EXPECT_EQ(r.status, ComplianceStatus::fail);
    EXPECT_EQ(r.message, QStringLiteral("Ej intygad ännu."));
    EXPECT_TRUE(r.details.isEmpty());
    if (r.item.id == QStringLiteral("ps_berattelse")) {
      // Evaluated on 10 May 2025, when that year's 1 March has passed, so the next one is in 2026.
      EXPECT_EQ(r.dueDate, local(2026, 3, 1));
    } else {
      EXPECT_EQ(r.dueDate, std::nullopt);
    }
  }
  // Shows that the loop really met the attestation items; if the filter matched nothing, the
  // checks inside it would pass unseen.
  EXPECT_EQ(attestationItems, 24);
}

TEST(ComplianceAttestations, VerdictsAlongAnAttestationsLife) {
  for (const char* zone : {"Europe/Stockholm", "UTC"}) {
    ScopedTimeZone tz(zone);
    SCOPED_TRACE(zone);
    // One month from 31 January ends on the last day of February at local midnight; the warning
    // starts a quarter of that life before the end.
    const ComplianceAttestation monthly = attested(QStringLiteral("dp_logguppfoljning"), local(2025, 1, 31, 10, 0));
    ASSERT_EQ(monthly.validUntil, local(2025, 2, 28));
    // 27 days 14 hours of life; a quarter of it is 6 days 21 hours 30 minutes.
    const QDateTime monthlyWarnFrom = local(2025, 2, 21, 2, 30);
    // Six months (and longer) warn 30 days before the end, not a quarter of the life.
    const ComplianceAttestation sixMonths = attested(QStringLiteral("hyg_steril"), local(2025, 1, 10, 8, 0));
    // This life runs from 10 January to 10 July, so a quarter of it would be about 45 days. The
    // case on 1 June lies inside that quarter but outside the last 30 days and still passes, which
    // shows that the shorter of the two windows is used.
    ASSERT_EQ(sixMonths.validUntil, local(2025, 7, 10));
    const ComplianceAttestation threeYears = attested(QStringLiteral("rad_utbildning"), local(2025, 1, 10, 8, 0));
    ASSERT_EQ(threeYears.validUntil, local(2028, 1, 10));
    // Made elsewhere, without an end: passes for ever, also for an item that has a validity.
    const ComplianceAttestation endless{local(2020, 5, 4, 9, 0), std::nullopt, QStringLiteral("manuellt")};

    // The cases come in pairs around each limit. Exactly at the start of the window the
    // attestation still passes and one millisecond later it warns; exactly at valid-until it still
    // warns and one millisecond later it has failed. Both limits therefore belong to the milder
    // verdict.
    struct Case {
      const char* label;
      QString id;
      ComplianceAttestation attestation;
      QDateTime now;
      ComplianceStatus status;
      QString message;
      std::optional<QDateTime> due;
    } cases[] = {
        {"monthly, fresh", QStringLiteral("dp_logguppfoljning"), monthly, local(2025, 2, 1), ComplianceStatus::pass,
         QStringLiteral("Intygad 2025-01-31 · giltig till 2025-02-28."), local(2025, 2, 28)},
        {"monthly, at the start of the window", QStringLiteral("dp_logguppfoljning"), monthly, monthlyWarnFrom,
         ComplianceStatus::pass, QStringLiteral("Intygad 2025-01-31 · giltig till 2025-02-28."), local(2025, 2, 28)},
        {"monthly, just inside the window", QStringLiteral("dp_logguppfoljning"), monthly, monthlyWarnFrom.addMSecs(1),
         ComplianceStatus::warn, QStringLiteral("Intyget går ut 2025-02-28."), local(2025, 2, 28)},
        {"monthly, at valid-until", QStringLiteral("dp_logguppfoljning"), monthly, local(2025, 2, 28),
         ComplianceStatus::warn, QStringLiteral("Intyget går ut 2025-02-28."), local(2025, 2, 28)},
        {"monthly, just after valid-until", QStringLiteral("dp_logguppfoljning"), monthly, local(2025, 2, 28, 0, 0, 0, 1),
         ComplianceStatus::fail, QStringLiteral("Intyget gick ut 2025-02-28 — förnya."), local(2025, 2, 28)},
        {"six months, 40 days before the end", QStringLiteral("hyg_steril"), sixMonths, local(2025, 6, 1),
         ComplianceStatus::pass, QStringLiteral("Intygad 2025-01-10 · giltig till 2025-07-10."), local(2025, 7, 10)},
        {"six months, 30 days before the end", QStringLiteral("hyg_steril"), sixMonths, local(2025, 6, 10),
         ComplianceStatus::pass, QStringLiteral("Intygad 2025-01-10 · giltig till 2025-07-10."), local(2025, 7, 10)},
        {"six months, inside the last 30 days", QStringLiteral("hyg_steril"), sixMonths, local(2025, 6, 10, 0, 0, 0, 1),
         ComplianceStatus::warn, QStringLiteral("Intyget går ut 2025-07-10."), local(2025, 7, 10)},
        {"three years, 30 days before the end", QStringLiteral("rad_utbildning"), threeYears, local(2027, 12, 11),
         ComplianceStatus::pass, QStringLiteral("Intygad 2025-01-10 · giltig till 2028-01-10."), local(2028, 1, 10)},
        {"three years, inside the last 30 days", QStringLiteral("rad_utbildning"), threeYears,
         local(2027, 12, 11, 0, 0, 0, 1), ComplianceStatus::warn, QStringLiteral("Intyget går ut 2028-01-10."),
         local(2028, 1, 10)},
        {"without an end", QStringLiteral("dp_logguppfoljning"), endless, local(2031, 1, 1), ComplianceStatus::pass,
         QStringLiteral("Intygad 2020-05-04."), std::nullopt},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      const ComplianceCheckResult r = verdict(c.id, c.attestation, c.now);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.message.toStdString(), c.message.toStdString());
      // An expired attestation keeps its past valid-until as the due date, and one without an end
      // has none.
      EXPECT_EQ(r.dueDate, c.due);
      EXPECT_TRUE(r.details.isEmpty());
    }
  }
}

TEST(ComplianceAttestations, ValidUntilDates) {
  ScopedTimeZone tz("Europe/Stockholm");
  // The time of day is dropped: 31 January 2024 at 23:59 gives 29 February at 00:00. For the
  // yearly report expiryFor differs from nextMarchFirst: attested on 15 February 2025 it lasts
  // until 1 March 2026, although the next 1 March is only two weeks away.
  struct Case {
    const char* id;
    QDateTime attestedAt;
    // Empty for items that have neither a validity in months nor the yearly renewal; their
    // attestations do not expire.
    std::optional<QDateTime> validUntil;
  } cases[] = {
      {"dp_logguppfoljning", local(2024, 1, 31, 23, 59), local(2024, 2, 29)},  // leap year
      {"dp_logguppfoljning", local(2025, 12, 15, 9, 0), local(2026, 1, 15)},   // into the next year
      // Across a clock change the calendar date is kept and the time stays midnight.
      {"ps_egenkontroll", local(2025, 1, 15, 9, 0), local(2025, 4, 15)},
      {"dp_logguppfoljning", local(2025, 10, 20, 9, 0), local(2025, 11, 20)},
      {"journal_retention", local(2024, 10, 30, 9, 0), local(2025, 10, 30)},
      {"ps_berattelse", local(2025, 2, 15, 9, 0), local(2026, 3, 1)},  // the year after, not the next 1 March
      {"ps_berattelse", local(2025, 3, 1, 9, 0), local(2026, 3, 1)},
      {"ps_ivo_registration", local(2025, 2, 15, 9, 0), std::nullopt},
      {"dp_dpia", local(2025, 2, 15, 9, 0), std::nullopt},
      {"rad_anmalan", local(2025, 2, 15, 9, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<QDateTime> until = ComplianceEngine::expiryFor(item(QString::fromUtf8(c.id)), c.attestedAt);
    EXPECT_EQ(until, c.validUntil);
    if (until) {
      // The end must be local midnight, not merely the same instant in another time specification,
      // since its date and time are read directly.
      EXPECT_EQ(until->timeSpec(), Qt::LocalTime);
      EXPECT_EQ(until->time(), QTime(0, 0));
    }
  }
  // Stockholm is at UTC+1 in January and UTC+2 in April, so midnight on 15 April is 22:00 UTC the
  // day before. Adding a fixed span of hours to a January time would miss midnight by an hour.
  EXPECT_EQ(local(2025, 4, 15).toUTC(), QDateTime(QDate(2025, 4, 14), QTime(22, 0), Qt::UTC)) << "summer time";

  // A time read from the database arrives in UTC; the message shows its local calendar date.
  const ComplianceAttestation fromDatabase{QDateTime(QDate(2025, 1, 14), QTime(23, 30), Qt::UTC),
                                           QDateTime(QDate(2025, 4, 14), QTime(22, 0), Qt::UTC), std::nullopt};
  // 23:30 UTC on 14 January is 00:30 on the 15th in Stockholm, and 22:00 UTC on 14 April is
  // midnight on the 15th. A message that formatted the UTC values would show the 14th in both
  // places.
  EXPECT_EQ(verdict(QStringLiteral("ps_egenkontroll"), fromDatabase, local(2025, 2, 1)).message,
            QStringLiteral("Intygad 2025-01-15 · giltig till 2025-04-15."));
}

// The result is strictly later than the given time: the last millisecond of 28 February 2025 still
// gives 1 March 2025, while midnight on 1 March itself already gives 2026.
TEST(ComplianceAttestations, NextMarchFirst) {
  ScopedTimeZone tz("Europe/Stockholm");
  struct Case {
    QDateTime now;
    QDateTime next;
  } cases[] = {
      {local(2025, 1, 1), local(2025, 3, 1)},
      {local(2025, 2, 28, 23, 59, 59, 999), local(2025, 3, 1)},
      {local(2025, 3, 1), local(2026, 3, 1)},
      {local(2025, 3, 1, 12, 0), local(2026, 3, 1)},
      {local(2025, 12, 31, 23, 0), local(2026, 3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.toString(Qt::ISODateWithMs).toStdString());
    EXPECT_EQ(ComplianceEngine::nextMarchFirst(c.now), c.next);
  }
}

}  // namespace compliance_attestation_test
