// Where the elements of the job store's list end, found by reading the document back from its last
// byte. The store's reader uses it only once a job's text does not read, to find where the jobs
// after it start whatever the damage did to a reader going forwards: reading back is exact over
// the part of the document after its last damaged byte, and stops at the first byte that cannot
// stand where it stands (so damage seen from behind ends it early rather than late).
#pragma once

#include <vector>

namespace job_store_json {

struct ListEnds {
  // The commas between the list's elements, in the document's order, from the last one back to
  // where the reading stopped.
  std::vector<const char*> commas;
  // The list's ']', when the document ends with it and the top object's '}' (white space or NUL
  // bytes after them aside); null otherwise, and then nothing else is found.
  const char* close = nullptr;
  // The list's '[', when the reading got back to it without a fault.
  const char* open = nullptr;
  // Otherwise the byte where the reading stopped, when that is just before an element of the list
  // (damage in front of its first element found): the elements after it are whole.
  const char* stoppedBeforeElement = nullptr;
};

// For the document in [begin, end), whose top object ends with its list of jobs.
ListEnds listEndsFromTheBack(const char* begin, const char* end);

}  // namespace job_store_json
