// The clinic's dental-subsidy claim statistics of the last 90 days, read from the table
// claims_latest through the analytics gateway, one query at a time: a probe row (its keys are the
// table's columns), the totals, the most frequent error codes (only when there are errors) and
// the share of late submissions (only when the table has a submission-date column).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "audits/compliance_stats.h"
#include "base/async/task.h"

struct ComplianceRepoFields;

class ComplianceRepoClaims {
 public:
  static constexpr const char* kProbeSql = "SELECT * FROM claims_latest LIMIT 1";
  static constexpr const char* kTotalsSql =
      "SELECT COUNT(*) AS total, COUNTIF(error_code IS NOT NULL) AS errs FROM claims_latest WHERE treatment_date >= "
      "DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY)";
  static constexpr const char* kTopErrorCodesSql =
      "SELECT error_code, COUNT(*) AS c FROM claims_latest WHERE error_code IS NOT NULL AND treatment_date >= "
      "DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY) GROUP BY error_code ORDER BY c DESC LIMIT 5";

  explicit ComplianceRepoClaims(std::shared_ptr<ComplianceRepoFields> fields);

  // None when the gateway cannot answer the probe, the totals or the error codes; a table without
  // rows gives zero statistics. A failing latency query only leaves latency unavailable.
  Task<std::optional<ClaimsBqStats>> fetchClaimsBqStats(QString clinicId);

  // The late-submission count over `column` (one of the names _submissionDateColumn chooses from).
  static QString _latencySql(const QString& column);
  // The first of "submitted_at", "submitted_date", "submission_date", "fk_submitted_at",
  // "created_at" among the columns; none when the table has none of them.
  static std::optional<QString> _submissionDateColumn(const QStringList& columns);
  // An integer as it is, another number truncated toward zero, anything else read as the text of a
  // decimal integer (0 when it is none: "17.0" gives 0). Clamped to the range of int.
  static int _toInt(const nlohmann::ordered_json& value);

 protected:
  static Task<std::optional<ClaimsBqStats>> _fetchClaimsBqStats(std::shared_ptr<ComplianceRepoFields> fields,
                                                               QString clinicId);

  std::shared_ptr<ComplianceRepoFields> _fields;
};
