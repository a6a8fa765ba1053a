#include "jobs/job_store_json_reader.h"

#include <array>
#include <charconv>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/errors/format_error.h"
#include "base/json/json_fields.h"
#include "jobs/job_json_numbers.h"

namespace job_store_json {

namespace {

using Json = nlohmann::ordered_json;

// Nesting deeper than this is refused rather than risking the worker's stack.
constexpr int kMaxStoreJsonDepth = 512;

class StoreJsonParser {
 public:
  StoreJsonParser(const char* begin, const char* end) : _begin(begin), _p(begin), _end(end) {}

  // Elements of the top object's "jobs" list go to these instead of into the tree.
  const std::function<void()>* onJobs = nullptr;
  const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>* onJob = nullptr;

  Json document() {
    if (_end - _p >= 3 && std::memcmp(_p, "\xEF\xBB\xBF", 3) == 0) _p += 3;
    skipSpace();
    Json value = parseValue(0);
    skipSpace();
    if (_p != _end) fail();
    return value;
  }

 private:
  [[noreturn]] void fail() const {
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

  // The top object's "jobs" list, its elements handed on one by one; gives an empty list.
  Json streamJobs() {
    (*onJobs)();
    scanList(']', [&] {
      StoredTurnLists lists;
      _jobTurnLists = &lists;
      _noVerbatim = false;
      _atJobTop = _p != _end && *_p == '{';
      const char* const start = _p;
      Json job = parseValue(1);
      _atJobTop = false;
      _jobTurnLists = nullptr;
      (*onJob)(std::move(job), std::move(lists), std::string_view(start, size_t(_p - start)));
    });
    return Json::array();
  }

  // A job's list of turns, _p at its '['. Each element of the plain turn shape is made into a turn
  // here, without a tree of its members; any other element is kept as its tree, so that the job's
  // reader treats it exactly as before. `written` tells whether the list's bytes are exactly those
  // the writer makes of the turns read.
  StoredTurnList readTurnList(int depth, bool& written) {
    if (depth > kMaxStoreJsonDepth) fail();
    StoredTurnList out;
    // Lists of one store are of similar lengths: the last one's saves growing this one step by step.
    out.turns.reserve(_lastTurnCount);
    written = true;
    scanList(']', [&] {
      const char* element = _p;
      if (element[-1] != '[' && element[-1] != ',') written = false;  // space before it
      TranscriptTurn turn;
      bool turnWritten = false;
      bool isTurn = false;
      if (depth < kMaxStoreJsonDepth && readWrittenTurn(turn, turnWritten)) {
        written = written && turnWritten;
        isTurn = true;
      } else {
        written = false;
        const PlainTurn read = _p != _end && *_p == '{' && depth < kMaxStoreJsonDepth ? readPlainTurn(turn, depth + 1)
                                                                                    : PlainTurn::otherShape;
        if (read == PlainTurn::turn) {
          isTurn = true;
        } else if (read == PlainTurn::otherShape) {
          _p = element;
          out.others.emplace_back(out.turns.size(), parseValue(depth));
        }
      }
      if (isTurn) {
        // A list taken whole needs no notes of its texts; one that is not is compared text by
        // text, from the turn where that shows.
        if (!written && !_turnTextEscaped && !_noVerbatim && _jobTurnLists && turn.text.size() >= kVerbatimMin)
          _jobTurnLists->verbatim.push_back({turn.text.constData(), turn.text.size(), _turnTextAt, _turnTextEnd});
        out.turns.append(std::move(turn));
      }
      if (_p == _end || (*_p != ',' && *_p != ']')) written = false;  // space after it
    });
    _lastTurnCount = std::min<qsizetype>(out.turns.size(), 1 << 16);
    return out;
  }

  // Moves _p over `word` when the bytes there are that word.
  bool literal(std::string_view word) {
    if (size_t(_end - _p) < word.size() || std::memcmp(_p, word.data(), word.size()) != 0) return false;
    _p += word.size();
    return true;
  }

  // A turn in the shape the writer gives it, {"speaker":…,"label":"…","text":"…","startSec":…,
  // "endSec":…} without spaces, with an integer speaker, a plain ASCII label and times without a
  // sign, read as readPlainTurn would read it: true with _p after it, `written` telling whether its
  // bytes are exactly those the writer makes of the turn read. False, with _p where it was, for
  // anything else; the general reader reads it then.
  bool readWrittenTurn(TranscriptTurn& turn, bool& written) {
    const char* const element = _p;
    const auto other = [&] {
      _p = element;
      return false;
    };
    if (!literal(R"({"speaker":)")) return other();
    const bool negative = _p != _end && *_p == '-';
    if (negative) ++_p;
    const char* const digits = _p;
    while (_p != _end && isDigit(*_p)) ++_p;
    const size_t count = size_t(_p - digits);
    // At most nine digits fit an int; a leading zero, "-0" and the rest are the general reader's.
    if (count == 0 || count > 9 || (*digits == '0' && (count > 1 || negative))) return other();
    int speaker = 0;
    for (const char* d = digits; d != _p; ++d) speaker = speaker * 10 + (*d - '0');
    if (negative) speaker = -speaker;

    if (!literal(R"(,"label":")")) return other();
    const char* const label = _p;
    const char* const labelEnd = plainEnd(_p, _end);
    if (labelEnd == _end || *labelEnd != '"') return other();
    for (const char* c = label; c != labelEnd; ++c)
      if (static_cast<unsigned char>(*c) >= 0x80) return other();
    _p = labelEnd + 1;

    if (!literal(R"(,"text":)") || _p == _end || *_p != '"') return other();
    const char* const textAt = _p;
    QString text = parseText(_turnText);
    const bool textAsRead = !_escaped;
    const char* const textEnd = _p;

    double startSec = 0;
    double endSec = 0;
    bool startWritten = false;
    bool endWritten = false;
    if (!literal(R"(,"startSec":)") || !readUnsignedTime(startSec, startWritten)) return other();
    if (!literal(R"(,"endSec":)") || !readUnsignedTime(endSec, endWritten)) return other();
    if (!literal("}")) return other();

    written = textAsRead && startWritten && endWritten && isLabelOf(speaker, std::string_view(label, size_t(labelEnd - label)));
    turn = TranscriptTurn{speaker, std::move(text), startSec, endSec};
    _turnTextAt = textAt;
    _turnTextEnd = textEnd;
    _turnTextEscaped = !textAsRead;
    return true;
  }

  // The value of digits, a point and digits (from `digits`, the point at `point`, ending at _p)
  // when it can be had exactly as its correctly rounded double: at most fifteen digits in all and
  // a power of ten that is itself exact, so that one division rounds once. False for any other
  // form (an exponent) or size.
  bool exactDecimal(const char* digits, const char* point, double& value) const {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (point == _p || *point != '.') return false;
    const auto fraction = size_t(_p - point - 1);
    if (size_t(point - digits) + fraction > 15) return false;
    std::uint64_t number = 0;
    for (const char* d = digits; d != point; ++d) number = number * 10 + std::uint64_t(*d - '0');
    for (const char* d = point + 1; d != _p; ++d) {
      if (!isDigit(*d)) return false;
      number = number * 10 + std::uint64_t(*d - '0');
    }
    value = double(number) / kPowers[fraction];
    return true;
  }

  // Whether the label is the one the writer gives the speaker.
  static bool isLabelOf(int speaker, std::string_view label) {
    if (speaker < 0) return label == "unknown";
    if (speaker == 0) return label == "dentist";
    if (speaker == 1) return label == "patient";
    std::array<char, 16> other{'o', 't', 'h', 'e', 'r'};
    char* const end = std::to_chars(other.data() + 5, other.data() + other.size(), speaker).ptr;
    return label == std::string_view(other.data(), size_t(end - other.data()));
  }

  // A number without a sign, as a turn's time: its value as the general reader gives it, and
  // whether its text is the writer's for that value. False for a number that is not JSON or beyond
  // range (the general reader says which), with _p somewhere in it.
  bool readUnsignedTime(double& value, bool& written) {
    const char* const start = _p;
    const char* whole = nullptr;
    bool integral = true;
    if (_p == _end || !isDigit(*_p) || !scanNumber(whole, integral)) return false;
    if (integral) {
      // The general reader takes an integer as one and gives its double; the writer adds ".0".
      std::uint64_t number = 0;
      const auto [last, ec] = std::from_chars(start, _p, number);
      if (ec != std::errc() || last != _p) return false;
      value = double(number);
      written = false;
      return true;
    }
    if (!exactDecimal(start, whole, value)) {
      const auto [last, ec] = std::from_chars(start, _p, value);
      if (ec != std::errc() || last != _p) return false;
    }
    // Digits and ".0", at most fifteen of them, is the writer's form of that whole number.
    if (_p - whole == 2 && whole[1] == '0' && whole - start <= 15) {
      written = true;
      return true;
    }
    std::array<char, 64> buffer;
    written = job_json_numbers::doubleText(value, buffer) == std::string_view(start, size_t(_p - start));
    return true;
  }

  enum class PlainTurn { turn, noText, otherShape };

  // An object of a turn's usual members and kinds ("text" a string, "speaker", "startSec" and
  // "endSec" numbers, any of them null, other members not read), read into `turn` as the general
  // turn reader would: noText when it has no text. otherShape when a read member has another kind;
  // _p is then somewhere inside and the caller reads the element again.
  PlainTurn readPlainTurn(TranscriptTurn& turn, int depth) {
    bool hasText = false;
    std::optional<int> speaker;
    std::optional<double> start;
    std::optional<double> end;
    const bool plain = scanMembers(_turnKey, [&] {
      if (_p == _end) fail();
      const char first = *_p;
      const bool isNull = first == 'n';
      const bool isNumber = first == '-' || isDigit(first);
      const std::string_view key = _turnKey;
      if (key == "text") {
        if (first == '"') {
          _turnTextAt = _p;
          _turnTextString = parseText(_turnText);
          _turnTextEscaped = _escaped;
          _turnTextEnd = _p;
          hasText = true;
        } else if (isNull) {
          expectWord("null", 4);
          hasText = false;
        } else {
          return false;
        }
      } else if (key == "speaker" || key == "startSec" || key == "endSec") {
        std::optional<Json> number;
        if (isNumber) number = parseNumber();
        else if (isNull) expectWord("null", 4);
        else return false;
        if (key == "speaker") speaker = number ? std::optional<int>(json_fields::integerOf(*number)) : std::nullopt;
        else if (key == "startSec") start = number ? std::optional<double>(number->get<double>()) : std::nullopt;
        else end = number ? std::optional<double>(number->get<double>()) : std::nullopt;
      } else if (first == '"') {
        (void)parseStringView(_turnSkipped);
      } else {
        (void)parseValue(depth);
      }
      return true;
    });
    if (!plain) return PlainTurn::otherShape;
    if (!hasText) return PlainTurn::noText;
    turn = TranscriptTurn{speaker.value_or(-1), std::move(_turnTextString),
                          start.value_or(0.0), end.value_or(0.0)};
    return PlainTurn::turn;
  }

  Json parseArray(int depth) {
    if (depth > kMaxStoreJsonDepth) fail();
    Json out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    scanList(']', [&] { elements.push_back(parseValue(depth)); });
    return out;
  }

  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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

  static void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }

  // The length of the well-formed UTF-8 sequence at p (its first byte is 0x80 or above), or 0.
  static int utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned char b0 = p[0];
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (!cont(1) || !cont(2)) return 0;
      if (b0 == 0xE0 && p[1] < 0xA0) return 0;   // overlong
      if (b0 == 0xED && p[1] >= 0xA0) return 0;  // a surrogate
      return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (!cont(1) || !cont(2) || !cont(3)) return 0;
      if (b0 == 0xF0 && p[1] < 0x90) return 0;   // overlong
      if (b0 == 0xF4 && p[1] >= 0x90) return 0;  // beyond U+10FFFF
      return 4;
    }
    return 0;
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

  // Where plain string content from p ends: at a quote, a backslash, a control character or `end`.
  // Bytes above 0x7f are passed over (decodeUtf8 checks them).
  static const char* plainEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
      const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
      const int special = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control));
      if (special) return p + __builtin_ctz(unsigned(special));
      p += 16;
    }
#endif
    for (; p != end; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20) return p;
    }
    return p;
  }

  // The UTF-8 bytes as text in `out`, or false at a byte that is not well-formed UTF-8 (as
  // utf8Length has it). Runs of ASCII are widened sixteen at a time.
  static bool decodeUtf8(const char* begin, const char* end, QString& out) {
    out = QString(qsizetype(end - begin), Qt::Uninitialized);  // never fewer bytes than code units
    char16_t* const first = reinterpret_cast<char16_t*>(out.data());
    char16_t* d = first;
    const auto* s = reinterpret_cast<const unsigned char*>(begin);
    const auto* const e = reinterpret_cast<const unsigned char*>(end);
    while (s != e) {
#if defined(__SSE2__)
      // Sixteen units are stored even when fewer are ASCII: the text so far is never longer than
      // the bytes so far, so they fit, and the next ones overwrite the rest.
      while (e - s >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
        const int high = _mm_movemask_epi8(bytes);
        if (high == 0) {
          s += 16;
          d += 16;
          continue;
        }
        const int ascii = __builtin_ctz(unsigned(high));
        s += ascii;
        d += ascii;
        break;
      }
      if (s == e) break;
#endif
      const unsigned char c = *s;
      if (c < 0x80) {
        *d++ = char16_t(c);
        ++s;
        continue;
      }
      const int length = utf8Length(s, e);
      if (length == 0) return false;
      if (length == 2) {
        *d++ = char16_t(((c & 0x1F) << 6) | (s[1] & 0x3F));
      } else if (length == 3) {
        *d++ = char16_t(((c & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
      } else {
        const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) | (char32_t(s[2] & 0x3F) << 6) |
                            char32_t(s[3] & 0x3F);
        *d++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
        *d++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      s += length;
    }
    out.resize(qsizetype(d - first));
    return true;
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

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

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
      const std::string_view text(start, size_t(_p - start));
      const bool tiny = text.find("e-") != std::string_view::npos || text.find("E-") != std::string_view::npos ||
                        text.starts_with("0") || text.starts_with("-0");
      if (!tiny) fail();
      value = *start == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      fail();
    }
    return Json(value);
  }

  const char* _begin;
  const char* _p;
  const char* _end;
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

}  // namespace

Json parse(const QByteArray& utf8) {
  StoreJsonParser parser(utf8.constData(), utf8.constData() + utf8.size());
  return parser.document();
}

Json parseStore(const QByteArray& utf8, const std::function<void()>& onJobs,
                const std::function<void(Json&&, StoredTurnLists&&, std::string_view)>& onJob) {
  StoreJsonParser parser(utf8.constData(), utf8.constData() + utf8.size());
  parser.onJobs = &onJobs;
  parser.onJob = &onJob;
  return parser.document();
}

}  // namespace job_store_json
