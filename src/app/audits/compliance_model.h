// The clinic's compliance checklist as values: the catalogue item, a stored attestation, the
// verdict on one item and the report of one evaluation. Every text here (titles, descriptions,
// messages) is Swedish, whatever the language of the interface. All of it is immutable once built
// and may be shared between screens and threads.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "cloud/firestore/doc_value.h"

// The declaration order of each enumeration is meaningful: sections are shown in category order.
enum class ComplianceCategory { journal, patientSafety, dataProtection, radiation, hygiene, claims, system };
enum class ComplianceItemKind { automated, attestation, systemFinding };
enum class ComplianceStatus { pass, warn, fail, unknown };
// How firmly the cited legal source has been verified.
enum class ComplianceConfidence { high, medium };

// One item of the fixed catalogue.
struct ComplianceItemDef {
  QString id;  // unique; keys the attestations and selects the automated check
  ComplianceCategory category = ComplianceCategory::journal;
  ComplianceItemKind kind = ComplianceItemKind::attestation;
  QString title;
  QString description;  // what the rule demands
  QString legalReference;
  ComplianceConfidence confidence = ComplianceConfidence::high;
  int weight = 1;                       // 1 to 3: the item's share in the score
  std::optional<int> validityMonths;    // how long an attestation holds; none: for ever
  bool renewsOnMarchFirst = false;      // the attestation runs to the next 1 March instead
  std::optional<QString> checkText;     // how an automated check works (automated items only)

  friend bool operator==(const ComplianceItemDef&, const ComplianceItemDef&) = default;
};

// The clinic's confirmation that a routine exists.
struct ComplianceAttestation {
  QDateTime attestedAt;
  std::optional<QDateTime> validUntil;  // none: the attestation never runs out
  std::optional<QString> note;

  // The stored form without "updatedAt": "attestedAt", then "validUntil" and "note" when present,
  // the dates as database timestamps of the same instant.
  DocMap toJson() const;

  friend bool operator==(const ComplianceAttestation&, const ComplianceAttestation&) = default;
};

// The verdict on one item.
struct ComplianceCheckResult {
  ComplianceItemDef item;
  ComplianceStatus status = ComplianceStatus::unknown;
  QString message;
  QStringList details;
  std::optional<QDateTime> dueDate;  // when an attestation runs out or must next be renewed

  friend bool operator==(const ComplianceCheckResult&, const ComplianceCheckResult&) = default;
};

// One evaluation: a result per catalogue item in catalogue order, a snapshot of `generatedAt`.
class ComplianceReport {
 public:
  ComplianceReport(QList<ComplianceCheckResult> results, QDateTime generatedAt, bool bigQueryAvailable);

  const QList<ComplianceCheckResult>& results() const { return _results; }
  const QDateTime& generatedAt() const { return _generatedAt; }
  // True when the clinic's claim statistics could be read from the analytics gateway.
  bool bigQueryAvailable() const { return _bigQueryAvailable; }

  // 0 to 100: the weighted share of the counted results (pass 1, warn ½, fail 0), rounded half
  // away from zero; `unknown` results are left out of both sides, and 0 when nothing counts.
  int score() const { return _score; }
  int countOf(ComplianceStatus status) const;
  // The results of the category's items, in catalogue order.
  QList<ComplianceCheckResult> byCategory(ComplianceCategory category) const;

 private:
  QList<ComplianceCheckResult> _results;
  QDateTime _generatedAt;
  bool _bigQueryAvailable;
  int _score;
};
