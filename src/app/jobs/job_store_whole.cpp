/*
 * Checks a stored job against the JSON the parsed job writes back. sameAsStored first refuses text
 * with members outside the key table, then looks up each stored member in the job's own JSON,
 * leaving nested values to covers. The comparison runs one way: what only the job writes is never
 * counted as a loss.
 */
#include "jobs/job_store_whole.h"

#include <algorithm>
#include <array>

namespace job_store_whole {

namespace {

using Json = nlohmann::ordered_json;

// A member newly written by the job must be added here and the size raised, or stores holding it
// fail keysKnown. Too large a size would leave empty names, making "" a known key.
constexpr std::array<std::string_view, 32> kJobKeys = {
    "id",           "createdAt",         "rawTranscript",   "patientName",     "patientSsn",       "durationSec",
    "correctedTranscript", "summary",    "status",          "error",           "completedAt",      "auditResult",
    "auditSyncedAt", "signedAt",         "signedByUid",     "signedByName",    "signedNoteText",   "signedNoteSha256",
    "amendments",   "odontogramMarks",   "savedMarkKeys",   "removedMarkKeys", "turns",            "speakerModelId",
    "audioPath",    "languageTag",       "asrModelId",      "asrSegments",     "trainingSampleId", "ownerUid",
    "recordingId",  "marksSavedToChart"};

// Whether `written` says all that `stored` says (see sameAsStored).
bool covers(const Json& stored, const Json& written) {
  if (stored.is_null()) return true;
  // Must precede the type test: the library gives 5 and 5.0 different types, yet they compare
  // equal.
  if (stored.is_number() && written.is_number()) return stored == written;
  if (stored.type() != written.type()) return false;
  if (stored.is_array()) {
    if (stored.size() != written.size()) return false;
    for (size_t i = 0; i < stored.size(); ++i)
      if (!covers(stored[i], written[i])) return false;
    return true;
  }
  if (stored.is_object()) {
    for (const auto& [key, value] : stored.items()) {
      const auto it = written.find(key);
      // Stored {"a":1,"b":null} is covered by {"a":1,"c":2}; stored {"a":1,"b":0} is not.
      if (it == written.end() ? !value.is_null() : !covers(value, *it)) return false;
    }
    return true;
  }
  return stored == written;
}

// A running state stored by an ended process, as the read takes it up again.
bool takenUpAs(const Json& stored, const Json& written) {
  if (!stored.is_string() || !written.is_string()) return false;
  const std::string& from = stored.get_ref<const std::string&>();
  const std::string& to = written.get_ref<const std::string&>();
  // One direction only: "summarizing" may become "queued", not the reverse. An unchanged status
  // gives false here and passes through covers.
  if (from == "correcting" || from == "summarizing") return to == "queued";
  if (from == "auditing") return to == "queued" || to == "done";
  return false;
}

}  // namespace

bool isJobKey(std::string_view key) { return std::find(kJobKeys.begin(), kJobKeys.end(), key) != kJobKeys.end(); }

bool keysKnown(const Json& stored) {
  if (!stored.is_object()) return false;
  for (const auto& member : stored.items())
    if (!isJobKey(member.key())) return false;
  return true;
}

bool sameAsStored(const LocalRecordingJob& job, std::string_view text) {
  // The final false turns exceptions off, so malformed text yields a discarded value, tested next.
  const Json stored = Json::parse(text.begin(), text.end(), nullptr, false);
  if (stored.is_discarded() || !stored.is_object() || !keysKnown(stored)) return false;
  const Json written = job.toJson();
  for (const auto& [key, value] : stored.items()) {
    // Judged by type alone, never looked up in the written job: true passes, 1 fails.
    if (key == "marksSavedToChart") {
      if (!value.is_boolean() && !value.is_null()) return false;
      continue;
    }
    const auto it = written.find(key);
    if (it == written.end()) {
      if (!value.is_null()) return false;
      continue;
    }
    if (key == "status" && takenUpAs(value, *it)) continue;
    // An older store's flag adds the keys of its marks to those saved.
    if (key == "savedMarkKeys" && stored.value("marksSavedToChart", Json(false)) == Json(true)) continue;
    if (!covers(value, *it)) return false;
  }
  return true;
}

}  // namespace job_store_whole
