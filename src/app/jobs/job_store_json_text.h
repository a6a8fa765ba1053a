// The byte-level pieces of the job store's JSON reader: where plain string content ends, UTF-8
// checked and decoded, escapes and number text. Inline, so that the reader's loops keep them in
// line as before they stood in one file with it.
#pragma once

#include <QString>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace job_store_json::text_scan {

inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void appendUtf8(std::string& out, std::uint32_t cp) {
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
inline int utf8Length(const unsigned char* p, const unsigned char* end) {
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

// Where plain string content from p ends: at a quote, a backslash, a control character or `end`.
// Bytes above 0x7f are passed over (decodeUtf8 checks them).
inline const char* plainEnd(const char* p, const char* end) {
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
inline bool decodeUtf8(const char* begin, const char* end, QString& out) {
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

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a number whose double is out of range (its text as JSON has it) is too large rather
// than too small. Only numbers beyond about 1e308 or below about 1e-308 are out of range, so the
// sign of the power of ten of its first digit that is not zero decides.
inline bool isTooLarge(std::string_view number) {
  size_t i = number.starts_with('-') ? 1 : 0;
  const size_t wholeAt = i;
  while (i < number.size() && isDigit(number[i])) ++i;
  const std::string_view whole = number.substr(wholeAt, i - wholeAt);
  std::string_view fraction;
  if (i < number.size() && number[i] == '.') {
    const size_t fractionAt = ++i;
    while (i < number.size() && isDigit(number[i])) ++i;
    fraction = number.substr(fractionAt, i - fractionAt);
  }
  long long power = 0;
  if (const size_t first = whole.find_first_not_of('0'); first != std::string_view::npos)
    power = static_cast<long long>(whole.size() - 1 - first);
  else if (const size_t firstAfter = fraction.find_first_not_of('0'); firstAfter != std::string_view::npos)
    power = -static_cast<long long>(firstAfter) - 1;
  else
    return false;  // zero
  long long stated = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size() && isDigit(number[i]); ++i)
      stated = std::min<long long>(stated * 10 + (number[i] - '0'), 1'000'000'000);
  }
  return power + (negative ? -stated : stated) > 0;
}

}  // namespace job_store_json::text_scan
