// UTF-16 texts and their UTF-8 forms, shared by the portable conversion test and the Windows host
// test, so that both conversions are held to the same table.
#pragma once

#include <string>
#include <vector>

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;  // empty where the input is not valid UTF-16
};

inline std::vector<Utf16Case> Utf16Cases() {
  const char16_t high = 0xD83E;  // the pair 0xD83E 0xDDB7 is U+1F9B7
  const char16_t low = 0xDDB7;
  return {
      {"empty", u"", ""},
      {"ascii", u"--two words", "--two words"},
      {"two-byte", u"första", "f\xC3\xB6rsta"},
      {"cyrillic", u"ліки", "\xD0\xBB\xD1\x96\xD0\xBA\xD0\xB8"},
      {"three-byte", u"€5", "\xE2\x82\xAC" "5"},
      {"surrogate pair", std::u16string{u'x', high, low}, "x\xF0\x9F\xA6\xB7"},
      {"lone high surrogate at the end", std::u16string{u'a', high}, ""},
      {"high surrogate before a plain character", std::u16string{high, u'a'}, ""},
      {"lone low surrogate", std::u16string{u'a', low, u'b'}, ""},
      {"pair in the wrong order", std::u16string{low, high}, ""},
  };
}
