#include <array>

#include "base/json/json_fields.h"
#include "jobs/job_json_numbers.h"
#include "jobs/job_store_json_parser.h"

namespace job_store_json::detail {

// A job's list of turns, _p at its '['. Each element of the plain turn shape is made into a turn
// here, without a tree of its members; any other element is kept as its tree, so that the job's
// reader treats it exactly as before. `written` tells whether the list's bytes are exactly those
// the writer makes of the turns read.
StoredTurnList StoreJsonParser::readTurnList(int depth, bool& written) {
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

// A turn in the shape the writer gives it, {"speaker":…,"label":"…","text":"…","startSec":…,
// "endSec":…} without spaces, with an integer speaker, a plain ASCII label and times without a
// sign, read as readPlainTurn would read it: true with _p after it, `written` telling whether its
// bytes are exactly those the writer makes of the turn read. False, with _p where it was, for
// anything else; the general reader reads it then.
bool StoreJsonParser::readWrittenTurn(TranscriptTurn& turn, bool& written) {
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
bool StoreJsonParser::exactDecimal(const char* digits, const char* point, double& value) const {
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
bool StoreJsonParser::isLabelOf(int speaker, std::string_view label) {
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
bool StoreJsonParser::readUnsignedTime(double& value, bool& written) {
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

// An object of a turn's usual members and kinds ("text" a string, "speaker", "startSec" and
// "endSec" numbers, any of them null, other members not read), read into `turn` as the general
// turn reader would: noText when it has no text. otherShape when a read member has another kind;
// _p is then somewhere inside and the caller reads the element again.
StoreJsonParser::PlainTurn StoreJsonParser::readPlainTurn(TranscriptTurn& turn, int depth) {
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

}  // namespace job_store_json::detail
