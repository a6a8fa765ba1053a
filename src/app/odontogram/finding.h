// One stored finding of a patient's chart and its JSON form (the chart document and the local
// cache hold the same map).
#pragma once

#include <nlohmann/json.hpp>

#include <QString>
#include <optional>

#include "base/time/precise_date_time.h"
#include "odontogram/tooth.h"

// The fields a copy may change besides the revision; a field left empty keeps the old value, so a
// copy never clears one.
struct FindingChanges {
  std::optional<bool> deleted;
  std::optional<PreciseDateTime> deletedAt;
  std::optional<QString> deletedBy;
  std::optional<QString> deletedByName;
  std::optional<PreciseDateTime> updatedAt;
  std::optional<QString> updatedBy;
  std::optional<QString> updatedByName;
};

struct Finding {
  QString id;
  int fdi = 0;
  FindingType type = FindingType::watch;
  // In stored order; empty for whole-tooth types and when no surface was named.
  Surfaces surfaces;
  std::optional<QString> note;
  bool flagFollowUp = false;
  PreciseDateTime createdAt;
  // A user id, or the marker text of the part that produced the finding.
  QString createdBy;
  FindingSource source = FindingSource::manual;
  std::optional<QString> recordingId;
  std::optional<QString> utterance;
  bool deleted = false;
  std::optional<PreciseDateTime> deletedAt;
  std::optional<QString> deletedBy;
  std::optional<QString> deletedByName;
  std::optional<PreciseDateTime> updatedAt;
  std::optional<QString> updatedBy;
  std::optional<QString> updatedByName;
  int revision = 1;

  QString surfacesShorthand() const { return ::surfacesShorthand(surfaces); }

  Finding copyWith(int newRevision, const FindingChanges& changes = {}) const;

  // Keys in a fixed order; optional keys only when present, "flagFollowUp" and "deleted" only when
  // true, "revision" only when it is not 1. Times in UTC with a trailing "Z".
  nlohmann::ordered_json toJson() const;
  // Throws TypeError when "id" is not text, "fdi" is missing or not a number, or another typed
  // member holds a value of the wrong kind, and FormatError when "createdAt" is text that is not a
  // date-time. Missing optional members never throw; the tooth number is not validated.
  static Finding fromJson(const nlohmann::ordered_json& json);

  // For logs: Finding(id, fdi=16, caries, MO).
  QString toString() const;

  // Identity and content only: creation, source, recording, deletion and update metadata do not
  // take part.
  friend bool operator==(const Finding& a, const Finding& b);
};

size_t qHash(const Finding& finding, size_t seed = 0) noexcept;
