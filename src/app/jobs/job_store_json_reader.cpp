#include "jobs/job_store_json_reader.h"

#include "jobs/job_store_json_parser.h"

namespace job_store_json {

using detail::Json;
using detail::StoreJsonParser;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0'; }

// A document that fails before its list of jobs begins (its head damaged) whose last member, read
// back from its end, is a list that reads back whole to its '[': each element of that list is
// handed on, read by itself, as a job or as a text that does not read. False when there is no such
// list.
bool salvageListFromTheBack(const QByteArray& utf8, const std::function<void()>& onJobs,
                            const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>& onJob,
                            const std::function<void(std::string_view, const FormatError&)>& onUnreadable) {
  const char* const begin = utf8.constData();
  const ListEnds ends = listEndsFromTheBack(begin, begin + utf8.size());
  if (!ends.open || !ends.close) return false;
  onJobs();
  const char* pieceAt = ends.open + 1;
  for (size_t i = 0; i <= ends.commas.size(); ++i) {
    const char* const pieceEnd = i < ends.commas.size() ? ends.commas[i] : ends.close;
    const char* from = pieceAt;
    const char* to = pieceEnd;
    pieceAt = pieceEnd + 1;
    while (from != to && isBlank(*from)) ++from;
    while (to != from && isBlank(to[-1])) --to;
    if (from == to) continue;
    const std::string_view text(from, size_t(to - from));
    try {
      Json element = parse(QByteArray::fromRawData(from, qsizetype(to - from)));
      onJob(std::move(element), StoredTurnLists(), text);
    } catch (const FormatError& why) {
      onUnreadable(text, why);
    }
  }
  return true;
}

}  // namespace

Json parse(const QByteArray& utf8) {
  StoreJsonParser parser(utf8.constData(), utf8.constData() + utf8.size());
  return parser.document();
}

Json parseStore(const QByteArray& utf8, const std::function<void()>& onJobs,
                const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>& onJob,
                const std::function<void(std::string_view, const FormatError&)>& onUnreadable, bool* damaged) {
  StoreJsonParser parser(utf8.constData(), utf8.constData() + utf8.size());
  bool listed = false;
  const std::function<void()> onList = [&] {
    listed = true;
    onJobs();
  };
  parser.onJobs = &onList;
  parser.onJob = &onJob;
  parser.onUnreadable = &onUnreadable;
  // Once a list of jobs began, the document's read ends where it is cut short; a failure after the
  // list reads the list on from its end (see readOnAfterTheList).
  const auto readSoFar = [] {
    Json top = Json::object();
    top["jobs"] = Json::array();
    return top;
  };
  if (damaged) *damaged = true;  // until the document proved whole
  try {
    Json top = parser.document();
    if (damaged) *damaged = parser.wasDamaged();
    // An object whose list of jobs stands under another name (its name damaged): that list.
    if (!listed && top.is_object() && !top.contains("jobs") &&
        salvageListFromTheBack(utf8, onJobs, onJob, onUnreadable)) {
      if (damaged) *damaged = true;
      return readSoFar();
    }
    return top;
  } catch (const StoreJsonParser::ListCutShort&) {
    parser.damaged();
    return readSoFar();
  } catch (const FormatError&) {
    if (!parser.jobsListRead()) {
      if (salvageListFromTheBack(utf8, onJobs, onJob, onUnreadable)) return readSoFar();
      throw;
    }
  }
  try {
    parser.readOnAfterTheList();
  } catch (const StoreJsonParser::ListCutShort&) {
    // Read on to the end of the document: what the list held is handed on.
  }
  parser.damaged();
  return readSoFar();
}

}  // namespace job_store_json
