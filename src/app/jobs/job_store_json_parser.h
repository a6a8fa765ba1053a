// The job store's JSON reader (see job_store_json_reader.h) as the files that make it up share it:
// values, strings and numbers here; the list of jobs and what is done about its damage in
// job_store_json_jobs.cpp; a job's turn lists in job_store_json_turns.cpp.
#pragma once

#include <QString>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/errors/format_error.h"
#include "jobs/job_store_json_text.h"
#include "jobs/job_store_list_ends.h"
#include "jobs/local_recording_job.h"

namespace job_store_json::detail {

using Json = nlohmann::ordered_json;
using namespace text_scan;

// Nesting deeper than this is refused rather than risking the worker's stack.
constexpr int kMaxStoreJsonDepth = 512;

class StoreJsonParser {
 public:
  StoreJsonParser(const char* begin, const char* end) : _begin(begin), _p(begin), _end(end) {}

  // Elements of the top object's "jobs" list go to these instead of into the tree.
  const std::function<void()>* onJobs = nullptr;
  const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>* onJob = nullptr;
  const std::function<void(std::string_view, const FormatError&)>* onUnreadable = nullptr;

  // Thrown once a list of jobs runs to the end of the document: what it held is handed on.
  struct ListCutShort {};

  Json document() {
    if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0) _p += 3;
    skipSpace();
    Json value = parseValue(0);
    skipSpace();
    // A NUL byte after the document ends it, whatever follows, as the general JSON library has it.
    if (_p != _end && *_p != '\0') fail();
    return value;
  }

  // Once a list of jobs was read and the document failed after it (job_store_json_jobs.cpp).
  bool jobsListRead() const { return _listEnd != nullptr; }
  void readOnAfterTheList();
  // Once the document proved damaged.
  void damaged();
  // Whether some list of jobs proved damaged.
  bool wasDamaged() const { return _everDamaged; }

 private:
  [[noreturn]] void fail() const {
    _failedAt = _p;
    throw FormatError(QStringLiteral("the job store is not JSON (at byte %1)").arg(qint64(_p - _begin) + 1));
  }

  void skipSpace() {
    while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t')) ++_p;
  }

  void expectWord(const char* word, size_t length) {
    if (size_t(_end - _p) < length || std::memcmp(_p, word, length) != 0) fail();
    _p += length;
  }

  Json parseValue(int depth) {
    if (_p == _end) fail();
    switch (*_p) {
      case '{':
        return parseObject(depth + 1);
      case '[':
        return parseArray(depth + 1);
      case '"': {
        std::string text;
        parseString(text);
        return Json(std::move(text));
      }
      case 't':
        expectWord("true", 4);
        return Json(true);
      case 'f':
        expectWord("false", 5);
        return Json(false);
      case 'n':
        expectWord("null", 4);
        return Json(nullptr);
      default:
        return parseNumber();
    }
  }

  // A list from its opening bracket (at _p) to `close`, its elements apart by commas: `element`
  // reads each, called with _p at its first byte. An `element` giving bool stops the list where it
  // stands by giving false (_p stays where it left it); the list then gives false, else true once
  // past `close`.
  template <typename Element>
  bool scanList(char close, Element&& element) {
    ++_p;  // the opening bracket
    skipSpace();
    if (_p != _end && *_p == close) {
      ++_p;
      return true;
    }
    for (;;) {
      skipSpace();
      if constexpr (std::is_void_v<std::invoke_result_t<Element&>>) {
        element();
      } else {
        if (!element()) return false;
      }
      skipSpace();
      if (_p == _end) fail();
      if (*_p == ',') {
        ++_p;
        continue;
      }
      if (*_p != close) fail();
      ++_p;
      return true;
    }
  }

  // An object's members from its '{' (at _p), as scanList: the name of each is read into `key`,
  // then `member` is called with _p at its value.
  template <typename Member>
  bool scanMembers(std::string& key, Member&& member) {
    return scanList('}', [&] {
      if (_p == _end || *_p != '"') fail();
      key.clear();
      parseString(key);
      skipSpace();
      if (_p == _end || *_p != ':') fail();
      ++_p;
      skipSpace();
      return member();
    });
  }

  // Kept out of line: inlined into parseValue, as the compiler would have it, every level of the
  // recursion carries the larger frame, and the store reads several per cent slower.
  [[gnu::noinline]] Json parseObject(int depth) {
    if (depth > kMaxStoreJsonDepth) fail();
    // Set for a job of the store's list only, not for the objects inside it.
    StoredTurnLists* const turnLists = _atJobTop ? _jobTurnLists : nullptr;
    _atJobTop = false;
    Json out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    // Growing the members one by one would copy every key at each step (keys are const).
    members.reserve(8);
    std::string key;
    // The names seen so far, by length and first byte: only a name that may have been seen is
    // looked for among the members.
    std::uint64_t seen = 0;
    scanMembers(key, [&] {
      Json value;
      std::optional<QString>* const text = turnLists ? storedTextOf(*turnLists, key) : nullptr;
      if (text) {
        // Read straight into text, through one buffer for all: no copy of it in the tree.
        if (_p != _end && *_p == '"') {
          const char* const token = _p;
          *text = parseText(_text);
          noteVerbatim(**text, token);
          value = Json(std::string());
        } else {
          text->reset();
          value = parseValue(depth);
        }
      } else if (turnLists && (key == "turns" || key == "asrSegments")) {
        const bool isTurns = key == "turns";
        std::optional<StoredTurnList>& stored = isTurns ? turnLists->turns : turnLists->asrSegments;
        std::optional<size_t>& noted = isTurns ? turnLists->turnsVerbatim : turnLists->asrSegmentsVerbatim;
        noted.reset();
        if (_p != _end && *_p == '[') {
          const char* const list = _p;
          bool written = false;
          stored = readTurnList(depth + 1, written);
          if (written && !_noVerbatim) {
            noted = turnLists->verbatim.size();
            turnLists->verbatim.push_back({nullptr, 0, list, _p});
          }
          value = Json::array();
        } else {
          stored.reset();
          value = parseValue(depth);
        }
      } else {
        value = depth == 1 && onJob && key == "jobs" && _p != _end && *_p == '[' ? streamJobs() : parseValue(depth);
      }
      const std::uint64_t bit = std::uint64_t(1) << ((key.size() * 7 + (key.empty() ? 0 : unsigned(key[0]))) % 64);
      auto it = members.end();
      if (seen & bit) {
        it = members.begin();
        while (it != members.end() && it->first != key) ++it;
      }
      seen |= bit;
      if (it != members.end() && turnLists) {
        // A member named twice: texts noted for the first may be gone.
        turnLists->verbatim.clear();
        turnLists->turnsVerbatim.reset();
        turnLists->asrSegmentsVerbatim.reset();
        _noVerbatim = true;
      }
      if (it != members.end()) it->second = std::move(value);
      else members.emplace_back(key, std::move(value));
    });
    return out;
  }

  static std::optional<QString>* storedTextOf(StoredTurnLists& lists, const std::string& key) {
    if (key == "rawTranscript") return &lists.rawTranscript;
    if (key == "correctedTranscript") return &lists.correctedTranscript;
    if (key == "summary") return &lists.summary;
    if (key == "signedNoteText") return &lists.signedNoteText;
    return nullptr;
  }

  Json parseArray(int depth) {
    if (depth > kMaxStoreJsonDepth) fail();
    Json out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    scanList(']', [&] { elements.push_back(parseValue(depth)); });
    return out;
  }

  // Four hexadecimal digits after "\u"; _p is at the first.
  std::uint32_t hex4() {
    if (_end - _p < 4) fail();
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hexDigit(_p[i]);
      if (d < 0) fail();
      value = value * 16 + std::uint32_t(d);
    }
    _p += 4;
    return value;
  }

  // Notes a text just made from the string at `token` (ending at _p), when it had no escapes.
  void noteVerbatim(const QString& text, const char* token) {
    if (!_escaped && !_noVerbatim && _jobTurnLists && text.size() >= kVerbatimMin)
      _jobTurnLists->verbatim.push_back({text.constData(), text.size(), token, _p});
  }

  // Moves _p over plain string content: up to a quote, a backslash, a control character, the end,
  // or a byte that is not well-formed UTF-8 (which fails).
  void scanPlain() {
    while (_p != _end) {
#if defined(__SSE2__)
      // Sixteen at a time up to the first byte that is not plain ASCII text: below 0x20 or above
      // 0x7f (both below 0x20 as signed bytes), a quote or a backslash.
      while (_end - _p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_p));
        const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        const __m128i other = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
        const int special = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), other));
        if (special) {
          _p += __builtin_ctz(unsigned(special));
          break;
        }
        _p += 16;
      }
#endif
      // Eight plain ASCII characters at a time: none below 0x20, above 0x7f, a quote or a backslash.
      while (_end - _p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, _p, 8);
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        const std::uint64_t quotes = word ^ (ones * '"');
        const std::uint64_t backslashes = word ^ (ones * '\\');
        const std::uint64_t special = ((word - ones * 0x20) | (quotes - ones) | (backslashes - ones) | word) & highs;
        if (special) break;
        _p += 8;
      }
      if (_p == _end) break;
      const auto c = static_cast<unsigned char>(*_p);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++_p;
        continue;
      }
      const int length = utf8Length(reinterpret_cast<const unsigned char*>(_p), reinterpret_cast<const unsigned char*>(_end));
      if (length == 0) fail();
      _p += length;
    }
  }

  // A string's content appended to out; _p is at the opening quote and ends after the closing one.
  void parseString(std::string& out) {
    _escaped = false;
    ++_p;  // '"'
    continueString(out);
  }

  // A string's content, _p at its opening quote and ending after the closing one: a view of the
  // bytes read when it has no escapes (no copy), else the content made in `scratch`.
  std::string_view parseStringView(std::string& scratch) {
    _escaped = false;
    ++_p;  // '"'
    const char* const run = _p;
    scanPlain();
    if (_p != _end && *_p == '"') {
      ++_p;
      return std::string_view(run, size_t(_p - 1 - run));
    }
    scratch.assign(run, size_t(_p - run));
    continueString(scratch);
    return scratch;
  }

  // A string made into text, _p at its opening quote and ending after the closing one. Content
  // without escapes is found by its closing quote and decoded straight from the bytes, checked as
  // it goes; any other string (or one that is not UTF-8, so that the failure names the byte where
  // the general reader stops) is read by parseStringView.
  QString parseText(std::string& scratch) {
    const char* const content = _p + 1;
    const char* const close = plainEnd(content, _end);
    // A leading byte order mark is dropped by QString::fromUtf8, as the general reader has it.
    const bool bom = close - content >= 3 && std::memcmp(content, "\xEF\xBB\xBF", 3) == 0;
    if (close != _end && *close == '"' && !bom) {
      QString text = QString::fromUtf8(content, 0);  // empty, not null, as the general reader gives
      if (close == content || decodeUtf8(content, close, text)) {
        _escaped = false;
        _p = close + 1;
        return text;
      }
    }
    const std::string_view read = parseStringView(scratch);
    // Without its byte order mark the text is no longer what the bytes say.
    if (bom) _escaped = true;
    return QString::fromUtf8(read.data(), qsizetype(read.size()));
  }

  // The rest of a string from _p, appended to out.
  void continueString(std::string& out) {
    for (;;) {
      const char* run = _p;
      scanPlain();
      out.append(run, size_t(_p - run));
      if (_p == _end || static_cast<unsigned char>(*_p) < 0x20) fail();
      if (*_p == '"') {
        ++_p;
        return;
      }
      // A backslash.
      _escaped = true;
      ++_p;
      if (_p == _end) fail();
      const char escape = *_p++;
      switch (escape) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail();  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u') fail();
            _p += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          --_p;
          fail();
      }
    }
  }

  // Moves _p over a number's text from _p: false, with _p at the first byte that does not fit,
  // when there is none. `whole` is where its integer part ends; `integral` whether it has neither a
  // fraction nor an exponent.
  bool scanNumber(const char*& whole, bool& integral) {
    integral = true;
    if (_p != _end && *_p == '-') ++_p;
    if (_p == _end || !isDigit(*_p)) return false;
    if (*_p == '0') ++_p;
    else
      while (_p != _end && isDigit(*_p)) ++_p;
    whole = _p;
    if (_p != _end && *_p == '.') {
      integral = false;
      ++_p;
      if (_p == _end || !isDigit(*_p)) return false;
      while (_p != _end && isDigit(*_p)) ++_p;
    }
    if (_p != _end && (*_p == 'e' || *_p == 'E')) {
      integral = false;
      ++_p;
      if (_p != _end && (*_p == '+' || *_p == '-')) ++_p;
      if (_p == _end || !isDigit(*_p)) return false;
      while (_p != _end && isDigit(*_p)) ++_p;
    }
    return true;
  }

  Json parseNumber() {
    const char* start = _p;
    const char* whole = nullptr;
    bool integral = true;
    if (!scanNumber(whole, integral)) fail();
    if (integral) {
      if (*start == '-') {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(start, _p, value);
        if (ec == std::errc() && end == _p) return Json(value);
      } else {
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(start, _p, value);
        if (ec == std::errc() && end == _p) return Json(value);
      }
    }
    // A fraction, an exponent, or an integer beyond 64 bits.
    double value = 0;
    const auto [end, ec] = std::from_chars(start, _p, value);
    if (end != _p) fail();
    if (ec == std::errc::result_out_of_range) {
      // Too small is zero; too large is refused, as a number of no finite value.
      if (isTooLarge(std::string_view(start, size_t(_p - start)))) fail();
      value = *start == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      fail();
    }
    return Json(value);
  }

  // The list of jobs and what is done about its damage (job_store_json_jobs.cpp).
  struct ReadJob {
    Json job;
    StoredTurnLists lists;
    std::string_view text;
  };
  Json streamJobs();
  void readElements(const char* damaged);
  std::optional<ReadJob> readJob();
  void handOn(ReadJob&& read);
  const char* recover(const char* from);
  bool objectFollows(const char* p) const;
  std::optional<ReadJob> readWhole(const char* begin, const char* end);
  void handOnUnreadable(const char* begin, const char* end);
  void salvage(std::string_view text);
  static bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0'; }

  // A job's turn lists (job_store_json_turns.cpp).
  enum class PlainTurn { turn, noText, otherShape };
  StoredTurnList readTurnList(int depth, bool& written);
  bool readWrittenTurn(TranscriptTurn& turn, bool& written);
  bool readUnsignedTime(double& value, bool& written);
  bool exactDecimal(const char* digits, const char* point, double& value) const;
  static bool isLabelOf(int speaker, std::string_view label);
  PlainTurn readPlainTurn(TranscriptTurn& turn, int depth);
  // Moves _p over `word` when the bytes there are that word.
  bool literal(std::string_view word) {
    if (size_t(_end - _p) < word.size() || std::memcmp(_p, word.data(), word.size()) != 0) return false;
    _p += word.size();
    return true;
  }

  const char* _begin;
  const char* _p;
  const char* _end;
  mutable const char* _failedAt = nullptr;  // where the last failure stood
  // The list of jobs being read: its '[', the ']' that ended it, its ends as read from the back
  // once one of its jobs was damaged, whether the document proved damaged, and the texts of the
  // elements skipped until then.
  const char* _listAt = nullptr;
  const char* _listEnd = nullptr;
  std::optional<ListEnds> _ends;
  bool _damaged = false;
  bool _everDamaged = false;
  std::vector<std::string_view> _skipped;
  // Where the job being read hands its turn lists, and whether the next object is that job itself.
  StoredTurnLists* _jobTurnLists = nullptr;
  bool _atJobTop = false;
  // Buffers of the turn reader, kept from turn to turn.
  std::string _turnKey;
  std::string _turnText;
  QString _turnTextString;  // the last turn text
  std::string _turnSkipped;
  std::string _text;
  qsizetype _lastTurnCount = 0;  // turns in the last list read
  // Whether the last string read had an escape (or was not made as its bytes stand: a leading byte
  // order mark is dropped); where the last turn text stood.
  bool _escaped = false;
  bool _noVerbatim = false;  // for the job being read
  bool _turnTextEscaped = false;
  const char* _turnTextAt = nullptr;
  const char* _turnTextEnd = nullptr;
  // Shorter texts are compared rather than noted.
  static constexpr qsizetype kVerbatimMin = 16;
};

}  // namespace job_store_json::detail
