#include "jobs/job_store_list_ends.h"

#include <algorithm>

namespace job_store_json {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Whether the byte may stand outside a string in JSON apart from brackets, quotes and commas:
// white space, the colon, and what numbers and the three words are made of.
bool mayStandBetweenStrings(char c) {
  if (isJsonSpace(c) || c == ':' || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '+': case '.': case 'e': case 'E':
    case 't': case 'r': case 'u': case 'f': case 'a': case 'l': case 's': case 'n':
      return true;
    default:
      return false;
  }
}

// Whether the quote at q is preceded by an odd number of backslashes (and so escaped).
bool isEscapedQuote(const char* begin, const char* q) {
  size_t backslashes = 0;
  while (q - backslashes > begin && q[-1 - std::ptrdiff_t(backslashes)] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

}  // namespace

ListEnds listEndsFromTheBack(const char* begin, const char* end) {
  ListEnds out;
  const char* q = end;
  const auto skipBack = [&] {
    while (q != begin && (isJsonSpace(q[-1]) || q[-1] == '\0')) --q;
  };
  skipBack();
  if (q == begin || q[-1] != '}') return out;
  --q;
  skipBack();
  if (q == begin || q[-1] != ']') return out;
  out.close = --q;

  // The brackets closed so far, innermost last: the list's own is the first.
  std::vector<char> closed{']'};
  bool inString = false;
  // Where the last element found from the back starts ('{' at the list's level).
  const char* elementAt = nullptr;
  const auto stop = [&] {
    if (inString || closed.size() != 1 || !elementAt) return;
    for (const char* p = q + 1; p != elementAt; ++p)
      if (!isJsonSpace(*p)) return;
    out.stoppedBeforeElement = q;
  };
  // Just past an element's start at the list's level: only white space, a comma or the list's
  // '[' may stand before it.
  bool atElementStart = false;
  while (q != begin) {
    --q;
    const char c = *q;
    if (atElementStart && !inString && !isJsonSpace(c)) {
      atElementStart = false;
      if (c != ',' && c != '[') {
        stop();
        break;
      }
    }
    if (inString) {
      if (c == '"' && !isEscapedQuote(begin, q)) inString = false;
      else if (static_cast<unsigned char>(c) < 0x20) break;  // never inside a string
      continue;
    }
    if (c == '"') {
      if (isEscapedQuote(begin, q)) break;  // a string's end is never escaped
      inString = true;
    } else if (c == '}' || c == ']') {
      closed.push_back(c);
    } else if (c == '{' || c == '[') {
      if (closed.back() != (c == '{' ? '}' : ']')) {
        stop();
        break;
      }
      closed.pop_back();
      if (closed.empty()) {
        out.open = q;
        break;
      }
      if (closed.size() == 1) {
        elementAt = q;
        atElementStart = true;
      }
    } else if (c == ',') {
      if (closed.size() == 1) out.commas.push_back(q);
    } else if (!mayStandBetweenStrings(c)) {
      stop();
      break;
    }
  }
  std::reverse(out.commas.begin(), out.commas.end());
  return out;
}

}  // namespace job_store_json
