/*
 * Turns gateway rows, which are loosely typed JSON, into claim counts. The probe's keys decide
 * whether lateness can be measured at all, and the totals decide whether error codes are asked
 * for. The queries run in two stages with separate error handling: a failure in the first discards
 * everything, one in the second costs only the latency figure. Missing rows, missing keys and odd
 * values pass through the small helpers and end up as zero counts.
 */
#include "audits/compliance_repo_claims.h"

#include <cmath>
#include <limits>

#include "audits/audits_log.h"
#include "audits/compliance_repo_fields.h"
#include "base/async/stream.h"
#include "cloud/analytics_gateway/mcp_big_query_client.h"

namespace {

// The row's value under `key`; null when the row is no object or lacks the key.
nlohmann::ordered_json field(const McpRow& row, const char* key) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(key);
  return it == row.end() ? nlohmann::ordered_json() : *it;
}

// An empty result gives null, which _toInt() turns into 0, so callers need no check of their own.
nlohmann::ordered_json firstField(const McpRows& rows, const char* key) {
  return rows.isEmpty() ? nlohmann::ordered_json() : field(rows.first(), key);
}

// A value as it reads in text: a string as it is, null as "null", anything else as JSON.
QString textOf(const nlohmann::ordered_json& value) {
  // Dumping a string would put JSON quotes around it, so strings are taken out directly.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

}  // namespace

ComplianceRepoClaims::ComplianceRepoClaims(std::shared_ptr<ComplianceRepoFields> fields) : _fields(std::move(fields)) {}

int ComplianceRepoClaims::_toInt(const nlohmann::ordered_json& value) {
  constexpr qint64 kMin = std::numeric_limits<int>::min();
  constexpr qint64 kMax = std::numeric_limits<int>::max();
  // Unsigned values must be tested first, because is_number_integer() is true for them as well and
  // reading a very large one as signed would make it negative. For example, 3000000000 becomes
  // 2147483647 here.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > std::uint64_t(kMax) ? int(kMax) : int(n);
  }
  if (value.is_number_integer()) return int(qBound(kMin, qint64(value.get<std::int64_t>()), kMax));
  if (value.is_number_float()) {
    const double d = std::trunc(value.get<double>());
    // NaN and the infinities give 0 and are not clamped. A finite 1e10 is clamped to 2147483647
    // below, and -2.7 has already become -2.
    if (!std::isfinite(d)) return 0;
    return int(qBound(double(kMin), d, double(kMax)));
  }
  // Null becomes empty text and so 0, and a boolean's "true" is no number and gives 0 too. The
  // text " 42 " is trimmed and gives 42.
  const QString text = value.is_null() ? QString() : textOf(value);
  bool ok = false;
  const qint64 parsed = text.trimmed().toLongLong(&ok, 10);
  return ok ? int(qBound(kMin, parsed, kMax)) : 0;
}

std::optional<QString> ComplianceRepoClaims::_submissionDateColumn(const QStringList& columns) {
  static const QStringList kCandidates{QStringLiteral("submitted_at"), QStringLiteral("submitted_date"),
                                       QStringLiteral("submission_date"), QStringLiteral("fk_submitted_at"),
                                       QStringLiteral("created_at")};
  // The order of the candidates decides, not that of the table: with both created_at and
  // submitted_at present, submitted_at is chosen.
  for (const QString& candidate : kCandidates) {
    if (columns.contains(candidate)) return candidate;
  }
  return std::nullopt;
}

// The column name is spliced into the SQL unquoted, so it must be one of the fixed candidates.
// Whole dates are compared: treated on 1 March and submitted on 15 March is 14 days and not late,
// while 16 March is 15 days and late.
QString ComplianceRepoClaims::_latencySql(const QString& column) {
  return QStringLiteral("SELECT COUNTIF(DATE_DIFF(DATE(") + column +
         QStringLiteral("), treatment_date, DAY) > 14) AS late FROM claims_latest WHERE ") + column +
         QStringLiteral(" IS NOT NULL AND treatment_date IS NOT NULL AND treatment_date >= "
                        "DATE_SUB(CURRENT_DATE(), INTERVAL 90 DAY)");
}

Task<std::optional<ClaimsBqStats>> ComplianceRepoClaims::fetchClaimsBqStats(QString clinicId) {
  Task<std::optional<ClaimsBqStats>> reading = _fetchClaimsBqStats(_fields, std::move(clinicId));
  std::optional<ClaimsBqStats> stats = co_await std::move(reading);
  co_return stats;
}

Task<std::optional<ClaimsBqStats>> ComplianceRepoClaims::_fetchClaimsBqStats(std::shared_ptr<ComplianceRepoFields> fields,
                                                                            QString clinicId) {
  ClaimsBqStats stats;
  // The column and the client are declared outside the first try block because the latency query
  // after it needs both.
  std::optional<QString> dateColumn;
  std::shared_ptr<McpBigQueryClient> mcp;
  try {
    mcp = fields->mcp();
    Task<McpRows> probing = mcp->runQuery(QString::fromLatin1(kProbeSql), clinicId, 1);
    const McpRows probe = co_await std::move(probing);
    // An empty table is an answer, not a failure: the counts stay 0 and latency stays unavailable.
    if (probe.isEmpty()) co_return stats;
    QStringList columns;
    if (probe.first().is_object()) {
      for (const auto& [key, value] : probe.first().items()) columns.append(QString::fromStdString(key));
    }
    dateColumn = _submissionDateColumn(columns);

    Task<McpRows> counting = mcp->runQuery(QString::fromLatin1(kTotalsSql), clinicId, 1);
    const McpRows totals = co_await std::move(counting);
    stats.total = _toInt(firstField(totals, "total"));
    stats.withErrorCode = _toInt(firstField(totals, "errs"));

    if (stats.withErrorCode >= 1) {
      Task<McpRows> ranking = mcp->runQuery(QString::fromLatin1(kTopErrorCodesSql), clinicId, 5);
      const McpRows codes = co_await std::move(ranking);
      for (const McpRow& row : codes) {
        // A row with code E12 and count 7 becomes "E12 (7 st)". The query's descending order is
        // kept in the list.
        stats.topErrorCodes.append(textOf(field(row, "error_code")) + QStringLiteral(" (") +
                                   QString::number(_toInt(field(row, "c"))) + QStringLiteral(" st)"));
      }
    }
  } catch (...) {
    qCDebug(lcAudits).noquote() << QStringLiteral("fetchClaimsBqStats unavailable: ") +
                                       describeError(std::current_exception());
    // Totals already read are dropped as well, so a caller never sees them without the error codes
    // that belong to them.
    co_return std::nullopt;
  }

  if (!dateColumn) co_return stats;
  // A second try block keeps the totals when only this query fails, for instance because the
  // chosen column cannot be converted to a date.
  try {
    Task<McpRows> measuring = mcp->runQuery(_latencySql(*dateColumn), clinicId, 1);
    const McpRows late = co_await std::move(measuring);
    stats.late = _toInt(firstField(late, "late"));
    // Set only after the query has answered, so a late count of 0 with this flag means that no
    // late claims were counted.
    stats.latencyAvailable = true;
  } catch (...) {
    qCDebug(lcAudits).noquote() << QStringLiteral("latency check unavailable: ") + describeError(std::current_exception());
    stats.latencyAvailable = false;
    stats.late = 0;
  }
  co_return stats;
}
