// Scores a clinic against the compliance catalogue. Pure computation: the caller gathers the
// inputs and the stored attestations and passes the time of the evaluation; nothing here reads a
// clock, keeps state or fails.
//
// Dates in messages are local calendar dates (year-month-day). Validity periods are stepped in
// calendar months and end at local midnight, so an attestation keeps its dates across a clock
// change. An attestation without a valid-until date passes for ever, whatever the item's
// validity; this system always writes one for items that have a validity.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "audits/compliance_model.h"
#include "audits/compliance_stats.h"

class ComplianceEngine {
 public:
  // The engine over the fixed catalogue.
  ComplianceEngine();

  const QList<ComplianceItemDef>& catalogue() const { return *_catalogue; }

  // One result per catalogue item, in catalogue order; `attestations` are keyed by item id.
  ComplianceReport evaluate(const ComplianceInputs& inputs, const QHash<QString, ComplianceAttestation>& attestations,
                            const QDateTime& now) const;

  // The valid-until date that an attestation of `item` made at `attestedAt` receives: 1 March of
  // the following year for the yearly report, else the attestation's date plus the item's
  // validity in months (clamped to the month's last day), at local midnight; none for items
  // whose attestation never runs out.
  static std::optional<QDateTime> expiryFor(const ComplianceItemDef& item, const QDateTime& attestedAt);

  // 1 March of now's year at local midnight while now is before it, else 1 March of next year.
  static QDateTime nextMarchFirst(const QDateTime& now);

 private:
  static QDateTime _addMonthsClamped(const QDateTime& date, int months);
  static ComplianceCheckResult _checkAttestation(const ComplianceItemDef& item,
                                                 const std::optional<ComplianceAttestation>& attestation,
                                                 const QDateTime& now);
  static ComplianceCheckResult _checkAutomated(const ComplianceItemDef& item, const ComplianceInputs& inputs);

  const QList<ComplianceItemDef>* _catalogue;
};
