/*
 * Computes the report's score once, when the report is built, and answers the queries by status
 * and category from the stored results. It also writes an attestation in its database form.
 */
#include "audits/compliance_model.h"

#include <cmath>

#include "cloud/firestore/firestore_rest_codec.h"

namespace {

int weightedScore(const QList<ComplianceCheckResult>& results) {
  // In half points, so that a warning's half weight stays an integer.
  qint64 halfPoints = 0;
  // Weight of the counted results only. `unknown` uses `continue` to skip the addition after the
  // switch, while `fail` uses `break` and is counted without earning points.
  qint64 weights = 0;
  for (const ComplianceCheckResult& r : results) {
    switch (r.status) {
      case ComplianceStatus::pass:
        halfPoints += 2 * r.item.weight;
        break;
      case ComplianceStatus::warn:
        halfPoints += r.item.weight;
        break;
      case ComplianceStatus::fail:
        break;
      case ComplianceStatus::unknown:
        continue;
    }
    weights += r.item.weight;
  }
  // Avoids dividing by zero when every result is `unknown` or the list is empty.
  if (weights == 0) return 0;
  // One division of exact integers: an exact half stays exact, and std::round takes it away
  // from zero.
  return static_cast<int>(std::round(50.0 * static_cast<double>(halfPoints) / static_cast<double>(weights)));
}

}  // namespace

// The score is computed from the member, since the parameter has been moved from. This relies on
// `_results` being declared before `_score`.
ComplianceReport::ComplianceReport(QList<ComplianceCheckResult> results, QDateTime generatedAt, bool bigQueryAvailable)
    : _results(std::move(results)),
      _generatedAt(std::move(generatedAt)),
      _bigQueryAvailable(bigQueryAvailable),
      _score(weightedScore(_results)) {}

int ComplianceReport::countOf(ComplianceStatus status) const {
  int n = 0;
  for (const ComplianceCheckResult& r : _results) {
    if (r.status == status) ++n;
  }
  return n;
}

QList<ComplianceCheckResult> ComplianceReport::byCategory(ComplianceCategory category) const {
  QList<ComplianceCheckResult> out;
  for (const ComplianceCheckResult& r : _results) {
    if (r.item.category == category) out.append(r);
  }
  return out;
}

DocMap ComplianceAttestation::toJson() const {
  DocMap map;
  map.insert(QStringLiteral("attestedAt"), firestore_coerce::writeDate(attestedAt));
  if (validUntil) map.insert(QStringLiteral("validUntil"), firestore_coerce::writeDate(*validUntil));
  // Tests for presence, not for text: an empty note is still written.
  if (note) map.insert(QStringLiteral("note"), *note);
  return map;
}
