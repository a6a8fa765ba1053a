// Whether the job store's reader took in the whole of a stored job: every member it met is one it
// knows, and what it made of them is what the job writes back. A job that reads but not whole has
// lost something of its text in the read (a member whose name was damaged, a turn without its text,
// a time that does not read), which the next write would make final; the store keeps the file's
// bytes aside first (base/files/set_aside.h).
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "jobs/local_recording_job.h"

namespace job_store_whole {

// The members a stored job may have ("marksSavedToChart": of older stores).
bool isJobKey(std::string_view key);

// Whether every member of the stored object is known.
bool keysKnown(const nlohmann::ordered_json& stored);

// Whether the job as read holds all that its stored text says, for a text that is not exactly the
// writer's text of it (another writer's spaces or number forms, an older store): every member of
// the stored object is written back the same (a number of the same value; a member absent or
// null in the text may be written with its default), but for a running state the read takes up
// again and the marks of older stores. False for a text that is not JSON.
bool sameAsStored(const LocalRecordingJob& job, std::string_view text);

}  // namespace job_store_whole
