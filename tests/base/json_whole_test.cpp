// Whether a stored JSON value was read whole: the library's reading of the text, and what a reader
// gave back, written again, holding everything the text held.
#include <gtest/gtest.h>

#include "base/json/json_whole.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace json_whole_test {

using Json = nlohmann::ordered_json;

TEST(JsonWhole, OnlyTextTheLibraryReadsInFullParses) {
  struct Case {
    const char* text;
    bool reads;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[{"c":2}]})", true},
      {R"([{"a":1},{"a":2}])", true},
      {R"({"a":1,"a":2})", false},           // the library keeps one of the two
      {R"({"a":{"b":1,"b":1}})", false},     // at any depth
      {R"([{"a":1},{"a":1}])", true},        // one name in two objects
      {R"({"a":1} x)", false},
      {"{\"a\":\"\xff\"}", false},
      {R"({"a":1)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(json_whole::parse(std::string_view(c.text, std::char_traits<char>::length(c.text))).has_value(),
              c.reads);
  }
  EXPECT_FALSE(json_whole::parse(std::string_view("{\"a\":\"x\0y\"}", 11)).has_value()) << "a NUL in a text";
}

TEST(JsonWhole, AWrittenValueCoversTheStoredOneWhenNothingWasLost) {
  struct Case {
    const char* what;
    const char* written;
    const char* stored;
    bool covers;
  };
  const Case cases[] = {
      {"the same", R"({"a":1,"b":["x"]})", R"({"a":1,"b":["x"]})", true},
      {"members in another order", R"({"b":["x"],"a":1})", R"({"a":1,"b":["x"]})", true},
      {"a member the writer adds", R"({"a":1,"id":"legacy_1"})", R"({"a":1})", true},
      {"a member the reader skipped", R"({"a":1})", R"({"a":1,"nXme":"x"})", false},
      {"a value taken as its default", R"({"type":"string"})", R"({"type":"chXice"})", false},
      {"an element dropped", R"({"l":[1]})", R"({"l":[1,2]})", false},
      {"an element added", R"({"l":[1,2]})", R"({"l":[1]})", false},
      {"a number as text", R"({"n":"1"})", R"({"n":1})", false},
      {"a nested member skipped", R"({"o":{"a":1}})", R"({"o":{"a":1,"b":2}})", false},
      {"an object for a list", R"({"o":{}})", R"({"o":[]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(json_whole::covers(Json::parse(c.written), Json::parse(c.stored)), c.covers);
  }
}

}  // namespace json_whole_test
