// One addendum to a signed on-device note, kept in the job's list of amendments in the order they
// were made. Its text is trimmed and not empty; `sha256` is the digest of that text
// (NoteSigningRepo::sha256Hex).
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/time/precise_date_time.h"

struct NoteAmendment {
  QString id;  // a random UUID version 4
  QString text;
  PreciseDateTime createdAt;  // local time
  QString actorUid;
  QString actorName;
  QString sha256;

  // {"id", "text", "createdAt" (local time text), "actorUid", "actorName", "sha256"}, in this order.
  nlohmann::ordered_json toJson() const;
  // None when "id" or "text" is missing or null. An unreadable or missing "createdAt" gives the
  // epoch; missing or null "actorUid", "actorName" or "sha256" give the empty text. A member that
  // is neither text nor null throws TypeError.
  static std::optional<NoteAmendment> fromJson(const nlohmann::ordered_json& json);

  friend bool operator==(const NoteAmendment& a, const NoteAmendment& b) = default;
};
