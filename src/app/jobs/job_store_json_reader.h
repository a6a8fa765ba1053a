// A strict JSON reader (RFC 8259) for the job store's large files, giving the same ordered tree the
// general JSON library gives, at a fraction of its cost: strings are copied in runs rather than
// byte by byte. Members keep their order; a member named twice keeps its first place and its last
// value. A UTF-8 byte order mark at the start is skipped. Text that is not JSON or not UTF-8
// throws FormatError naming the byte offset only (never the text around it, which may be a
// patient's). A NUL byte after the document ends it, as the general JSON library reads it.
#pragma once

#include <QByteArray>
#include <functional>
#include <string_view>
#include <nlohmann/json.hpp>

#include "base/errors/format_error.h"
#include "jobs/local_recording_job.h"

namespace job_store_json {

nlohmann::ordered_json parse(const QByteArray& utf8);

// The same for a store document, without holding all of it at once: when the top value is an
// object, each time its member "jobs" is a list `onJobs` is called, then `onJob` with each element
// of the list as it is read, and the element's text as it stands in `utf8`. The returned tree holds
// that member as an empty list. The turn lists of a job (its members "turns" and "asrSegments"),
// most of a long visit's values, are read straight into turns and handed over beside the job's tree
// (see StoredTurnLists).
//
// One damaged element hides no other: an element whose text is not JSON goes to `onUnreadable` as
// its text (without the white space around it) and the reason, and the list goes on at the next
// element that reads, found from the end of the document where the damage hides it. A list cut
// short ends the document, as does anything that fails after a list of jobs was read to its end;
// the jobs read are handed on, and the text of an element cut off goes to `onUnreadable`. Text that
// is not JSON before a list of jobs begins fails the whole read, unless the document's last member,
// read back from its end, is a list that reads back whole: its elements are then handed on, as
// they are where the top object has no "jobs" but such a list (the name damaged). `damaged`, when given, says
// whether the document was not JSON somewhere (so that something of it was read past).
nlohmann::ordered_json parseStore(const QByteArray& utf8, const std::function<void()>& onJobs,
                                  const std::function<void(nlohmann::ordered_json&&, StoredTurnLists&&, std::string_view)>& onJob,
                                  const std::function<void(std::string_view, const FormatError&)>& onUnreadable,
                                  bool* damaged = nullptr);

}  // namespace job_store_json
