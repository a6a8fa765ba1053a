// The records of the per-visit audit: checklists (profiles) and their parse into rules, the verdicts
// of one audit gathered in a result, and the audit settings. All are immutable values.
//
// Three stored formats live here: the result object (embedded in the on-device job store under
// "auditResult" and the source of the cloud result mirror), the settings object (kept in the
// preferences and mirrored to the cloud) and the profile object inside it. Keys are written in a
// fixed order, so these are ordered JSON. Readers are lenient about missing members and values of
// the wrong kind in enumerations and settings; a text member of another kind, a "verdicts" that is
// no list and a profile without a textual "id" throw TypeError, and the caller decides what a
// failed read means.
//
// The audit's times are the device's local times, written without a zone designator (a UTC value
// would get a final "Z") and read back as local times.
#pragma once

#include <QDebug>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/time/precise_date_time.h"

// The id of the built-in checklist, which nobody can change.
inline constexpr QLatin1StringView kBuiltinFkAuditProfileId{"builtin_fk_journalunderlag"};

// Where a checklist came from; stored by its value name.
enum class VisitAuditProfileSource { builtin, custom, imported };

// The verdict on one rule. The declaration order is significant: the cloud mirror counts statuses
// in this order and the PDF and the status badge map them to labels in this order.
enum class VisitAuditRuleStatus {
  pass,           // clearly documented
  warn,           // touched upon but incomplete
  fail,           // missing although it should be there
  notApplicable,  // does not apply to this visit
  unknown,        // cannot be decided, or no usable answer was obtained
};

QString visitAuditProfileSourceName(VisitAuditProfileSource source);
QString visitAuditRuleStatusName(VisitAuditRuleStatus status);
// The value whose name is exactly `name`; none for any other text (names are case-sensitive).
std::optional<VisitAuditProfileSource> visitAuditProfileSourceFromName(QStringView name);
std::optional<VisitAuditRuleStatus> visitAuditRuleStatusFromName(QStringView name);

// As logs show them: "VisitAuditRuleStatus::pass".
QDebug operator<<(QDebug debug, VisitAuditProfileSource source);
QDebug operator<<(QDebug debug, VisitAuditRuleStatus status);

// What a profile read without a usable "updatedAt", and a result read without a usable
// "generatedAt", get: the Unix epoch as a local time. Created once and shared.
const PreciseDateTime& fallbackVisitAuditProfileUpdatedAt();
const PreciseDateTime& fallbackVisitAuditResultGeneratedAt();

// One checklist.
struct VisitAuditProfile {
  QString id;  // kBuiltinFkAuditProfileId for the built-in checklist, else a random UUID
  QString name;
  VisitAuditProfileSource source = VisitAuditProfileSource::custom;
  QString markdown;  // the checklist text
  PreciseDateTime updatedAt = fallbackVisitAuditProfileUpdatedAt();  // last save, local time

  // The same checklist (id and source) with the three given values.
  VisitAuditProfile copyWith(const QString& newMarkdown, const QString& newName,
                             const PreciseDateTime& newUpdatedAt) const;

  // {"id", "name", "source", "markdown", "updatedAt"}.
  nlohmann::ordered_json toJson() const;
  // Throws TypeError when "id" is missing or not text, or another text member has another kind.
  static VisitAuditProfile fromJson(const nlohmann::ordered_json& json);

  friend bool operator==(const VisitAuditProfile&, const VisitAuditProfile&) = default;
};

// One requirement of a parsed checklist.
struct VisitAuditRule {
  QString id;      // "r1", "r2", … by position
  QString title;   // the requirement in one line
  QString detail;  // the explanation that follows it; may be empty

  friend bool operator==(const VisitAuditRule&, const VisitAuditRule&) = default;
};

// The parse of one checklist text.
struct VisitAuditChecklist {
  std::optional<QString> title;  // none when the text has no top heading
  QString instructions;          // the clinic's own instructions to the auditor; may be empty
  QList<VisitAuditRule> rules;   // in text order, at most 40
  bool truncated = false;        // the text held more rules and the rest were dropped

  friend bool operator==(const VisitAuditChecklist&, const VisitAuditChecklist&) = default;
};

// The verdict on one rule.
struct VisitAuditVerdict {
  QString ruleId;
  QString ruleTitle;
  VisitAuditRuleStatus status = VisitAuditRuleStatus::unknown;
  QString motivation;  // the model's short reason (Swedish); may be empty

  // {"ruleId", "ruleTitle", "status", "motivation"}.
  nlohmann::ordered_json toJson() const;
  static VisitAuditVerdict fromJson(const nlohmann::ordered_json& json);

  friend bool operator==(const VisitAuditVerdict&, const VisitAuditVerdict&) = default;
};

// The result of one audit of one visit.
struct VisitAuditResult {
  QString profileId;
  QString profileName;  // copied at audit time
  PreciseDateTime generatedAt = fallbackVisitAuditResultGeneratedAt();  // start of the audit, local time
  QString auditedSource = QStringLiteral("transcript");  // "transcript" or "summary"
  QList<VisitAuditVerdict> verdicts;                     // one per rule, in rule order

  qsizetype countOf(VisitAuditRuleStatus status) const;

  // {"profileId", "profileName", "generatedAt", "auditedSource", "verdicts"}.
  nlohmann::ordered_json toJson() const;
  static VisitAuditResult fromJson(const nlohmann::ordered_json& json);

  friend bool operator==(const VisitAuditResult&, const VisitAuditResult&) = default;
};

// The audit settings as stored.
struct VisitAuditConfigData {
  bool autoAudit = true;  // audit every visit after transcription
  QString activeProfileId = kBuiltinFkAuditProfileId;
  QList<VisitAuditProfile> profiles;  // the user's own and imported checklists

  // {"version": 1, "autoAudit", "activeProfileId", "profiles"}.
  nlohmann::ordered_json toJson() const;
  // Members of the wrong kind take their defaults; a profile that cannot be read throws TypeError.
  static VisitAuditConfigData fromMap(const nlohmann::ordered_json& json);
  // JSON text whose top level is an object, read with fromMap. FormatError for text that is not
  // JSON, TypeError for another top level.
  static VisitAuditConfigData fromJsonString(const QString& text);

  friend bool operator==(const VisitAuditConfigData&, const VisitAuditConfigData&) = default;
};

// What an import of a checklist file gives.
struct ImportedVisitAuditProfile {
  VisitAuditProfile profile;
  bool truncated = false;  // the imported text was longer than the store keeps and was cut

  friend bool operator==(const ImportedVisitAuditProfile&, const ImportedVisitAuditProfile&) = default;
};
