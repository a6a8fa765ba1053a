#include "jobs/job_store_json_reader.h"

#include "jobs/job_store_json_parser.h"

namespace job_store_json {

using detail::Json;
using detail::StoreJsonParser;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0'; }

// A document that fails before its list of jobs begins (its head damaged) whose last member, read
// back from its end, is a list that reads back whole to its '[' (or to the damage just before its
// first element, or to a separator after damage in its first elements, whose text with the head's
// is then handed on as one that does not read): each element of that list is handed on, read by
// itself, as a job or as a text that does not read. False when there is no such list.
bool salvageListFromTheBack(const QByteArray& utf8, const std::function<void()>& onJobs,
                            const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>& onJob,
                            const std::function<void(std::string_view, const FormatError&)>& onUnreadable) {
  const char* const begin = utf8.constData();
  const ListEnds ends = listEndsFromTheBack(begin, begin + utf8.size());
  const char* const opened = ends.open ? ends.open : ends.stoppedBeforeElement;
  if (!ends.close || (!opened && ends.commas.empty())) return false;
  onJobs();
  const char* pieceAt = opened ? opened + 1 : begin;
  size_t first = 0;
  if (!opened) {
    // Damage in the list's first element as well: what stands before the first separator found
    // from the back (the head with it) does not read; the elements after it do.
    const std::string_view text(begin, size_t(ends.commas[0] - begin));
    onUnreadable(text, FormatError(QStringLiteral("the job store is not JSON (before byte %1)").arg(qint64(text.size()) + 1)));
    pieceAt = ends.commas[0] + 1;
    first = 1;
  }
  for (size_t i = first; i <= ends.commas.size(); ++i) {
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
