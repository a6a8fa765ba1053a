#include "jobs/job_store_json_reader.h"

#include "jobs/job_store_json_parser.h"

namespace job_store_json {

using detail::Json;
using detail::StoreJsonParser;

Json parse(const QByteArray& utf8) {
  StoreJsonParser parser(utf8.constData(), utf8.constData() + utf8.size());
  return parser.document();
}

Json parseStore(const QByteArray& utf8, const std::function<void()>& onJobs,
                const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>& onJob,
                const std::function<void(std::string_view, const FormatError&)>& onUnreadable) {
  StoreJsonParser parser(utf8.constData(), utf8.constData() + utf8.size());
  parser.onJobs = &onJobs;
  parser.onJob = &onJob;
  parser.onUnreadable = &onUnreadable;
  // Once a list of jobs began, the document's read ends where it is cut short; a failure after the
  // list reads the list on from its end (see readOnAfterTheList).
  const auto readSoFar = [] {
    Json top = Json::object();
    top["jobs"] = Json::array();
    return top;
  };
  try {
    return parser.document();
  } catch (const StoreJsonParser::ListCutShort&) {
    parser.damaged();
    return readSoFar();
  } catch (const FormatError&) {
    if (!parser.jobsListRead()) throw;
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
