/*
 * Turns the gathered inputs and stored attestations into one verdict per catalogue item. evaluate
 * walks the catalogue and branches on the item's kind: system findings get a fixed status,
 * attestations are judged by their dates, and automated items are sent by id to one of the check
 * functions above the class. Those functions treat missing data as its own case before they read
 * any numbers. The finished list goes to ComplianceReport, which computes the score. expiryFor
 * supplies the valid-until date that _checkAttestation later compares with the time of the
 * evaluation.
 */
#include "audits/compliance_engine.h"

#include <QTime>
#include <algorithm>
#include <cmath>

#include "audits/compliance_catalogue.h"
#include "base/text/date_fmt.h"

namespace {

// A fixed 24-hour day, used only for the length of the warning window. Validity dates are stepped
// through the calendar instead, because a local day can be 23 or 25 hours long.
constexpr qint64 kDayMs = 86400LL * 1000;

QDateTime localMidnight(const QDate& date) { return QDateTime(date, QTime(0, 0), Qt::LocalTime); }

// The local calendar date of a stored time, whatever zone it arrived in.
QString dateText(const QDateTime& dateTime) { return date_fmt::ymdLocal(dateTime); }

QString num(qint64 n) { return QString::number(n); }

// Leaves the due date empty, so only _checkAttestation, which builds its result itself, can set
// one.
ComplianceCheckResult result(const ComplianceItemDef& item, ComplianceStatus status, QString message,
                             QStringList details = {}) {
  return ComplianceCheckResult{item, status, std::move(message), std::move(details), std::nullopt};
}

// pass without errors, fail above one in ten, warn in between.
ComplianceStatus errorShareStatus(int errors, int total) {
  // Tested before the division, so a total of zero without errors passes and 0/0 is never
  // computed.
  if (errors == 0) return ComplianceStatus::pass;
  // The comparison is strict: 1 error in 10 is exactly the limit and still warns, while 11 in 100
  // fails.
  return static_cast<double>(errors) / static_cast<double>(total) > 0.1 ? ComplianceStatus::fail
                                                                        : ComplianceStatus::warn;
}

// The cases run from missing data to the most serious finding and then down, and the first match
// decides. With 2 overdue and 5 pending out of 40 the result is a failure that mentions only the 2
// overdue ones.
ComplianceCheckResult journalDelivery(const ComplianceItemDef& item, const ComplianceInputs& in) {
  if (!in.tolbekIntegration) {
    return result(item, ComplianceStatus::unknown,
                  QStringLiteral("Automatisk kontroll kräver Tolbek-integration. Säkerställ manuellt att färdiga "
                                 "diktat förs in i journalen."));
  }
  // The integration exists but its figures could not be obtained. This stays `unknown`, which the
  // score leaves out, so a failed read does not lower the clinic's score.
  if (!in.journalDelivery) {
    return result(item, ComplianceStatus::unknown, QStringLiteral("Kunde inte läsa leveransstatus just nu."));
  }
  const JournalDeliveryStats& s = *in.journalDelivery;
  // Nothing to check counts as a pass, and the messages below never speak of "0 av 0".
  if (s.checked == 0) {
    return result(item, ComplianceStatus::pass, QStringLiteral("Inga färdiga inspelningar att kontrollera."));
  }
  if (s.overdue > 0) {
    return result(item, ComplianceStatus::fail,
                  num(s.overdue) + QStringLiteral(" av ") + num(s.checked) +
                      QStringLiteral(" sammanfattningar har inte nått journalen på över 7 dagar."),
                  s.sampleNames);
  }
  if (s.pending > 0) {
    return result(item, ComplianceStatus::warn,
                  num(s.pending) + QStringLiteral(" av ") + num(s.checked) +
                      QStringLiteral(" sammanfattningar väntar fortfarande på att skickas till journalen."),
                  s.sampleNames);
  }
  // Reached only when nothing is overdue or pending, so "Alla" holds for the checked summaries
  // once none lacks a receipt.
  if (s.deliveredWithoutReceipt < 1) {
    return result(item, ComplianceStatus::pass,
                  QStringLiteral("Alla ") + num(s.checked) +
                      QStringLiteral(" kontrollerade sammanfattningar är levererade till journalen med kvitto."));
  }
  return result(item, ComplianceStatus::warn,
                num(s.deliveredWithoutReceipt) + QStringLiteral(" av ") + num(s.checked) +
                    QStringLiteral(" är markerade som levererade men saknar leveranskvitto (äldre poster) — "
                                   "verifiera i journalsystemet att anteckningarna finns."));
}

ComplianceCheckResult journalLocalJobs(const ComplianceItemDef& item, const ComplianceInputs& in) {
  // Absent statistics mean a pass here, unlike in the other checks, where missing data gives
  // `unknown`.
  if (!in.localJobs) {
    return result(item, ComplianceStatus::pass, QStringLiteral("Inga lokala diktat på den här enheten."));
  }
  const LocalJobsStats& s = *in.localJobs;
  // Failed jobs are tested before waiting ones, so a queue with both reports the failure and
  // leaves the waiting jobs unmentioned.
  if (s.failed > 0) {
    return result(item, ComplianceStatus::fail,
                  num(s.failed) + QStringLiteral(" lokala diktat har misslyckats — öppna kön och kör om dem så "
                                                 "att anteckningarna inte går förlorade."));
  }
  if (s.stale < 1) {
    return result(item, ComplianceStatus::pass, QStringLiteral("Inga misslyckade eller liggande diktat i kön."));
  }
  return result(item, ComplianceStatus::warn, num(s.stale) + QStringLiteral(" diktat har väntat i kön i mer än ett dygn."));
}

ComplianceCheckResult journalAnamnesis(const ComplianceItemDef& item, const ComplianceInputs& in) {
  // Also guards the divisions below against a total of zero.
  if (!in.patients || in.patients->checked == 0) {
    return result(item, ComplianceStatus::unknown, QStringLiteral("Inga patienter i DizoduRorari att kontrollera ännu."));
  }
  const PatientComplianceStats& s = *in.patients;
  const double share = static_cast<double>(s.withDeclaration) / static_cast<double>(s.checked);
  // 100 × with ÷ checked as one division of exact integers, so that an exact half rounds away
  // from zero.
  const auto percent = static_cast<qint64>(
      std::round(100.0 * static_cast<double>(s.withDeclaration) / static_cast<double>(s.checked)));
  const QString tail = num(percent) + QStringLiteral(" % av ") + num(s.checked) +
                       QStringLiteral(" kontrollerade patienter har ifylld hälsodeklaration.");
  // The status follows the unrounded share, not the percentage shown. 179 of 200 is 0.895 and
  // warns, although 89.5 is shown as 90 %. Exactly 0.9 passes and exactly 0.6 still warns.
  if (share >= 0.9) return result(item, ComplianceStatus::pass, tail);
  return result(item, share >= 0.6 ? ComplianceStatus::warn : ComplianceStatus::fail, QStringLiteral("Bara ") + tail);
}

ComplianceCheckResult claimErrors(const ComplianceItemDef& item, const ComplianceInputs& in) {
  // The 90-day analytics figures are preferred. When they are absent or hold no claims, the 30-day
  // cache is used, and only when that is empty too is the result `unknown`. Each message names its
  // own period, so keep text and source together.
  if (in.claimsBq && in.claimsBq->total > 0) {
    const ClaimsBqStats& s = *in.claimsBq;
    const int errors = s.withErrorCode;
    const QString message = errors != 0 ? QString(num(errors) + QStringLiteral(" av ") + num(s.total) +
                                                  QStringLiteral(" FK-ärenden senaste 90 dagarna har felkod."))
                                        : QString(QStringLiteral("Inga felkoder på ") + num(s.total) +
                                                  QStringLiteral(" FK-ärenden senaste 90 dagarna."));
    // Only this branch can list error codes as details; the cache branch passes none.
    return result(item, errorShareStatus(errors, s.total), message, s.topErrorCodes);
  }
  if (in.claimsCache && in.claimsCache->submitted != 0) {
    const ClaimsCacheStats& s = *in.claimsCache;
    const QString message = s.errors != 0 ? QString(num(s.errors) + QStringLiteral(" av ") + num(s.submitted) +
                                                    QStringLiteral(" FK-ärenden senaste 30 dagarna har fel."))
                                          : QString(QStringLiteral("Inga fel på ") + num(s.submitted) +
                                                    QStringLiteral(" FK-ärenden senaste 30 dagarna."));
    return result(item, errorShareStatus(s.errors, s.submitted), message);
  }
  return result(item, ComplianceStatus::unknown, QStringLiteral("Inga FK-ärenden tillgängliga att kontrollera."));
}

ComplianceCheckResult claimLatency(const ComplianceItemDef& item, const ComplianceInputs& in) {
  // Uses the analytics figures alone, without falling back to the cache as claimErrors does.
  // `latencyAvailable` must be tested first, because without submission dates a `late` of zero
  // would read as a pass.
  if (!in.claimsBq || !in.claimsBq->latencyAvailable) {
    return result(item, ComplianceStatus::unknown,
                  QStringLiteral("Inskickningsdatum saknas i tillgängliga data — kontrollen kan inte köras "
                                 "automatiskt ännu."));
  }
  const ClaimsBqStats& s = *in.claimsBq;
  if (s.total == 0) {
    return result(item, ComplianceStatus::unknown, QStringLiteral("Inga FK-ärenden senaste 90 dagarna."));
  }
  if (s.late == 0) {
    return result(item, ComplianceStatus::pass,
                  QStringLiteral("Alla ") + num(s.total) +
                      QStringLiteral(" FK-ärenden senaste 90 dagarna är inskickade inom 14 dagar."));
  }
  // Late claims share the one-in-ten limit of the error checks: 3 late of 60 is 5 % and warns, 9
  // of 60 is 15 % and fails.
  return result(item, errorShareStatus(s.late, s.total),
                num(s.late) + QStringLiteral(" av ") + num(s.total) +
                    QStringLiteral(" FK-ärenden skickades in senare än 14 dagar efter behandlingsdatum."));
}

ComplianceCheckResult claimsPending(const ComplianceItemDef& item, const ComplianceInputs& in) {
  if (!in.claimsCache || in.claimsCache->submitted == 0) {
    return result(item, ComplianceStatus::unknown, QStringLiteral("Inga FK-ärenden tillgängliga att kontrollera."));
  }
  const ClaimsCacheStats& s = *in.claimsCache;
  // What is neither approved nor in error is still pending: 40 submitted, 30 approved and 4 errors
  // leave 6. Widening the first operand makes the whole subtraction 64-bit. Should approved and
  // errors together exceed submitted, the negative remainder becomes 0 below.
  const qint64 raw = qint64(s.submitted) - s.approved - s.errors;
  // Within 0 to submitted (written out: std::clamp needs a non-negative upper bound).
  const qint64 pending = std::max<qint64>(0, std::min<qint64>(raw, s.submitted));
  // Waiting claims warn at most; this check has no failing outcome.
  if (pending > 0) {
    return result(item, ComplianceStatus::warn,
                  num(pending) + QStringLiteral(" av ") + num(s.submitted) +
                      QStringLiteral(" FK-ärenden väntar fortfarande på besked."));
  }
  return result(item, ComplianceStatus::pass, QStringLiteral("Inga väntande FK-ärenden senaste 30 dagarna."));
}

}  // namespace

// Keeps a pointer to the catalogue rather than a copy, so the catalogue must outlive the engine.
ComplianceEngine::ComplianceEngine() : _catalogue(&complianceCatalogue()) {}

ComplianceReport ComplianceEngine::evaluate(const ComplianceInputs& inputs,
                                            const QHash<QString, ComplianceAttestation>& attestations,
                                            const QDateTime& now) const {
  QList<ComplianceCheckResult> results;
  results.reserve(_catalogue->size());
  // Each kind appends exactly one result, which keeps the results in step with the catalogue.
  for (const ComplianceItemDef& item : *_catalogue) {
    switch (item.kind) {
      case ComplianceItemKind::systemFinding:
        // A finding's status is fixed by its id: `sys_hard_delete` passes and every other finding
        // warns, including one added later. The item's description serves as the message.
        results.append(result(item,
                              item.id == QStringLiteral("sys_hard_delete") ? ComplianceStatus::pass
                                                                          : ComplianceStatus::warn,
                              item.description));
        break;
      case ComplianceItemKind::attestation: {
        // An id without a stored attestation becomes an empty optional, which _checkAttestation
        // reports as not yet attested.
        const auto it = attestations.constFind(item.id);
        results.append(_checkAttestation(
            item, it == attestations.constEnd() ? std::nullopt : std::optional<ComplianceAttestation>(*it), now));
        break;
      }
      case ComplianceItemKind::automated:
        results.append(_checkAutomated(item, inputs));
        break;
    }
  }
  // The flag tells whether the analytics figures were present at all, even if they hold zero
  // claims.
  return ComplianceReport(std::move(results), now, inputs.claimsBq.has_value());
}

ComplianceCheckResult ComplianceEngine::_checkAttestation(const ComplianceItemDef& item,
                                                          const std::optional<ComplianceAttestation>& attestation,
                                                          const QDateTime& now) {
  // Starts as a pass; the branches below change the status only for a missing, expired or soon
  // expiring attestation.
  ComplianceCheckResult r{item, ComplianceStatus::pass, QString(), {}, std::nullopt};
  if (!attestation) {
    r.status = ComplianceStatus::fail;
    r.message = QStringLiteral("Ej intygad ännu.");
    // Other items without an attestation get no due date, as there is no calendar deadline to show
    // for them.
    if (item.renewsOnMarchFirst) r.dueDate = nextMarchFirst(now);
    return r;
  }
  const QString attested = dateText(attestation->attestedAt);
  if (!attestation->validUntil) {
    r.message = QStringLiteral("Intygad ") + attested + QLatin1Char('.');
    return r;
  }
  const QDateTime& validUntil = *attestation->validUntil;
  const QString until = dateText(validUntil);
  r.dueDate = validUntil;
  // Strictly later, so an attestation still holds at the very instant of `validUntil`. This test
  // must come before the warning window, which an expired attestation would also satisfy.
  if (now > validUntil) {
    r.status = ComplianceStatus::fail;
    r.message = QStringLiteral("Intyget gick ut ") + until + QStringLiteral(" — förnya.");
    return r;
  }
  // A quarter of the attestation's life, at most 30 days.
  const qint64 lifeMs = attestation->attestedAt.msecsTo(validUntil);
  // The two formulas meet at 120 days, where a quarter is 30 days. A yearly attestation thus warns
  // during its last 30 days, and one that lives 60 days during its last 15.
  const qint64 windowMs = lifeMs < 4 * 30 * kDayMs ? lifeMs / 4 : 30 * kDayMs;
  if (now > validUntil.addMSecs(-windowMs)) {
    r.status = ComplianceStatus::warn;
    r.message = QStringLiteral("Intyget går ut ") + until + QLatin1Char('.');
    return r;
  }
  r.message = QStringLiteral("Intygad ") + attested + QStringLiteral(" · giltig till ") + until + QLatin1Char('.');
  return r;
}

// The ids must match the catalogue's spelling exactly. An automated item without a branch here
// becomes `unknown` with a message naming its id, so it drops out of the score instead of passing
// unnoticed.
ComplianceCheckResult ComplianceEngine::_checkAutomated(const ComplianceItemDef& item, const ComplianceInputs& inputs) {
  if (item.id == QStringLiteral("journal_delivery")) return journalDelivery(item, inputs);
  if (item.id == QStringLiteral("journal_local_jobs")) return journalLocalJobs(item, inputs);
  if (item.id == QStringLiteral("journal_anamnesis")) return journalAnamnesis(item, inputs);
  if (item.id == QStringLiteral("fk_claim_errors")) return claimErrors(item, inputs);
  if (item.id == QStringLiteral("fk_claim_latency")) return claimLatency(item, inputs);
  if (item.id == QStringLiteral("fk_pending")) return claimsPending(item, inputs);
  return result(item, ComplianceStatus::unknown,
                QStringLiteral("Ingen kontroll implementerad för ") + item.id + QLatin1Char('.'));
}

std::optional<QDateTime> ComplianceEngine::expiryFor(const ComplianceItemDef& item, const QDateTime& attestedAt) {
  // The yearly rule takes precedence over `validityMonths`. The year is always the one after the
  // local year of the attestation: one made on 10 January 2025 runs to 1 March 2026, not to the
  // March seven weeks later.
  if (item.renewsOnMarchFirst) return localMidnight(QDate(attestedAt.toLocalTime().date().year() + 1, 3, 1));
  if (item.validityMonths) return _addMonthsClamped(attestedAt, *item.validityMonths);
  return std::nullopt;
}

QDateTime ComplianceEngine::nextMarchFirst(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  const QDateTime thisYear = localMidnight(QDate(local.date().year(), 3, 1));
  // On 1 March itself, from midnight on, the answer is already next year's date.
  return local < thisYear ? thisYear : localMidnight(QDate(local.date().year() + 1, 3, 1));
}

QDateTime ComplianceEngine::_addMonthsClamped(const QDateTime& date, int months) {
  const QDate d = date.toLocalTime().date();
  // Counts months from year 0 with January as 0, so division and remainder give year and month
  // without a special case for December. 30 November 2025 plus 3 months is 24300 + 10 + 3 = 24313,
  // which gives year 2026, remainder 1, hence February; the day is then cut from 30 to 28.
  const qint64 total = qint64(d.year()) * 12 + (d.month() - 1) + months;
  const int year = static_cast<int>(total / 12);
  const int month = static_cast<int>(total % 12) + 1;
  const int day = std::min(d.day(), QDate(year, month, 1).daysInMonth());
  // The time of day of the starting date is dropped, so the period ends at the start of the
  // resulting day.
  return localMidnight(QDate(year, month, day));
}
