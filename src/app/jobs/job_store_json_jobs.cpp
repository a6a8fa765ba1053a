#include <algorithm>

#include "jobs/job_store_json_parser.h"

namespace job_store_json::detail {

// The top object's "jobs" list, its elements handed on one by one; gives an empty list. An
// element whose text is not JSON hides no other: see `recover`. A list that runs to the end of
// the document ends the document's read (ListCutShort).
Json StoreJsonParser::streamJobs() {
  (*onJobs)();
  _listAt = _p;
  _listEnd = nullptr;
  _damaged = false;
  _skipped.clear();
  ++_p;  // '['
  skipSpace();
  if (_p != _end && *_p == ']') {
    _listEnd = _p++;
    return Json::array();
  }
  readElements(nullptr);
  return Json::array();
}

// The elements of the list from _p, or from a damaged stretch that starts at `damaged` (with
// _failedAt set), to the ']' that ends the list (_listEnd, with _p after it).
void StoreJsonParser::readElements(const char* damaged) {
  for (;;) {
    if (!damaged) {
      skipSpace();
      damaged = _p;
      if (std::optional<ReadJob> job = readJob()) {
        handOn(std::move(*job));
        skipSpace();
        if (_p != _end && (*_p == ',' || *_p == ']')) {
          damaged = nullptr;
          if (*_p++ == ',') continue;
          _listEnd = _p - 1;
          return;
        }
        // What stands where a separator should is damage of its own.
        damaged = _failedAt = _p;
      }
    }
    const char* const next = recover(damaged);
    damaged = nullptr;
    if (next == _end) throw ListCutShort{};
    _p = next + 1;
    if (*next == ']') {
      _listEnd = next;
      return;
    }
  }
}

// The element at _p read as a job; none, with _failedAt where its text stopped being JSON, when
// it is not.
std::optional<StoreJsonParser::ReadJob> StoreJsonParser::readJob() {
  std::optional<ReadJob> out(std::in_place);
  const char* const start = _p;
  _jobTurnLists = &out->lists;
  _noVerbatim = false;
  _atJobTop = _p != _end && *_p == '{';
  try {
    out->job = parseValue(1);
  } catch (const FormatError&) {
    out.reset();
  }
  _atJobTop = false;
  _jobTurnLists = nullptr;
  if (out) out->text = std::string_view(start, size_t(_p - start));
  return out;
}

// A job to `onJob`; an element that is no object is skipped (as the general reader's store
// read skips it), unless the document is damaged (see `damaged`).
void StoreJsonParser::handOn(ReadJob&& read) {
  if (read.job.is_object()) {
    (*onJob)(std::move(read.job), std::move(read.lists), read.text);
  } else {
    _skipped.push_back(read.text);
    if (_damaged) damaged();
  }
}

// A damaged stretch of the list from `from` (where an element starts, or where a separator
// should stand), _failedAt where reading forwards stopped in it: gives the separator (',' or
// ']') that ends it, or _end when nothing after it is known to be whole.
//
// The list read back from the end of the document (listEndsFromTheBack) is exact after the last
// damaged byte, and that byte is never after _failedAt: the stretch ends at the first separator
// found from the back at or after _failedAt. A damaged element may hide separators before that
// (a '}' gone makes the next element look like part of it): the stretch is cut at each separator
// found from the back before _failedAt that an object follows, each piece that reads as a whole
// element is handed on as a job, and each other piece as an unreadable text.
const char* StoreJsonParser::recover(const char* from) {
  if (!_damaged) damaged();
  if (!_ends) _ends = listEndsFromTheBack(_begin, _end);
  // Read back, where nothing is damaged, to a '[' that opens another list (a store naming "jobs"
  // twice): nothing found applies to this one. (A '[' where the damage may be is no sign.)
  static const ListEnds kNone;
  const ListEnds& ends = _ends->open && _ends->open != _listAt && _ends->open > _failedAt ? kNone : *_ends;
  const std::vector<const char*>& commas = ends.commas;
  const char* stop = _failedAt;
  if (ends.close && stop > ends.close) stop = ends.close;
  const auto last = std::lower_bound(commas.begin(), commas.end(), stop);
  const char* end = last != commas.end() ? *last : ends.close ? ends.close : _end;
  if (end < from) end = _end;  // past the list's end as read back: nothing after it is whole

  const char* pieceAt = from;
  for (auto comma = std::upper_bound(commas.begin(), last, from);; ++comma) {
    if (comma != last && !objectFollows(*comma)) continue;
    const char* const pieceEnd = comma != last ? *comma : end;
    if (std::optional<ReadJob> job = readWhole(pieceAt, pieceEnd)) {
      handOn(std::move(*job));
    } else {
      handOnUnreadable(pieceAt, pieceEnd);
    }
    if (comma == last) break;
    pieceAt = pieceEnd + 1;
  }
  return end;
}

// Whether an object starts after the separator at p (white space aside).
bool StoreJsonParser::objectFollows(const char* p) const {
  ++p;
  while (p != _end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  return p != _end && *p == '{';
}

// The bytes in [begin, end) read as one whole element, or none. A damaged stretch is read
// without the white space and NUL bytes around its pieces (a NUL byte a disk wrote over a blank).
std::optional<StoreJsonParser::ReadJob> StoreJsonParser::readWhole(const char* begin, const char* end) {
  while (begin != end && isBlank(*begin)) ++begin;
  while (end != begin && isBlank(end[-1])) --end;
  if (begin == end) return std::nullopt;
  const char* const documentEnd = _end;
  _end = end;
  _p = begin;
  std::optional<ReadJob> job = readJob();
  if (job && _p != _end) job.reset();
  _end = documentEnd;
  return job;
}

// The text of a damaged stretch, without the white space around it (nor the NUL bytes a file
// cut short by a crash may end in); nothing when it holds no string, which no job's text lacks
// (a stray byte between two elements, what is left of a list's end).
void StoreJsonParser::handOnUnreadable(const char* begin, const char* end) {
  while (begin != end && isBlank(*begin)) ++begin;
  while (end != begin && isBlank(end[-1])) --end;
  if (std::find(begin, end, '"') == end) return;
  const FormatError why(QStringLiteral("the job store is not JSON (at byte %1)").arg(qint64(_failedAt - _begin) + 1));
  (*onUnreadable)(std::string_view(begin, size_t(end - begin)), why);
}

// After a failure past the end of the list (at _failedAt): a ']' that ended the list too early
// (a damaged separator) hides the jobs after it, so the list is read on from that ']' as from a
// damaged stretch, until it ends where the document does.
void StoreJsonParser::readOnAfterTheList() {
  for (;;) {
    const char* const ended = _listEnd;
    readElements(ended);
    if (_listEnd == ended) return;  // read back, the list ends there after all
    skipSpace();
    if (_p != _end && *_p == '}') {
      ++_p;
      skipSpace();
    }
    if (_p == _end || *_p == '\0') return;
    _failedAt = _p;
  }
}

// Once the document proved damaged, what the list skipped (elements that are no objects) may be
// what a damaged byte made of its jobs (a '[' before a job makes a list of the jobs from there
// on): it is skipped no more (see `salvage`).
void StoreJsonParser::damaged() {
  _damaged = true;
  _everDamaged = true;
  std::vector<std::string_view> skipped;
  skipped.swap(_skipped);
  for (const std::string_view& text : skipped) salvage(text);
}

// A skipped element of a damaged document: a list's objects are handed on as jobs, the rest as
// unreadable texts. Where reading stands (and where it last failed) stays as it was.
void StoreJsonParser::salvage(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* const at = _p;
  const char* const failedAt = _failedAt;
  std::vector<ReadJob> elements;
  if (*begin == '[') {
    const char* const documentEnd = _end;
    _end = end;
    _p = begin;
    try {
      scanList(']', [&] {
        std::optional<ReadJob> element = readJob();
        if (!element) fail();
        elements.push_back(std::move(*element));
      });
    } catch (const FormatError&) {
      elements.clear();  // it read once as a whole: not expected
    }
    _end = documentEnd;
  }
  _p = at;
  _failedAt = failedAt;
  if (elements.empty()) {
    handOnUnreadable(begin, end);
    return;
  }
  for (ReadJob& element : elements) handOn(std::move(element));
}

}  // namespace job_store_json::detail
