// The linear-time JSON readers against the JSON library's own ordered parse: the same tree, member
// order and repeated keys included, the same exceptions for text that is not JSON, and document
// values equal (in order) to DocValue::fromJson of the library's tree.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <typeinfo>

#include "base/errors/format_error.h"
#include "cloud/firestore/json_text_reader.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace json_text_reader_test {

namespace {

using Json = nlohmann::ordered_json;

// Borrows the bytes of the string and copies nothing, so the string must outlive the view.
QByteArrayView view(const std::string& text) { return QByteArrayView(text.data(), qsizetype(text.size())); }

// An object of `count` members named k<count-1> … k0 (so not in sorted order), each its index; when
// `repeatAt` >= 0 the member of that index is named once more at the end with the value -1.
std::string wideObject(int count, int repeatAt = -1) {
  // Each member ends with a comma, and the last comma is overwritten by the closing brace, so
  // `count` must be at least 1. For example, wideObject(3, 1) gives
  // {"k2":2,"k1":1,"k0":0,"k1":-1}.
  std::string text = "{";
  for (int i = count - 1; i >= 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  if (repeatAt >= 0) text += "\"k" + std::to_string(repeatAt) + "\":-1,";
  text.back() = '}';
  return text;
}

// The ordered rendering of a document value: maps in their entry order.
std::string ordered(const DocValue& value) { return value.toDebugString().toStdString(); }

const std::vector<std::string>& wellFormedTexts() {
  // The integers sit at the edges of 64 bits: the largest unsigned value, one past the largest
  // signed value and the smallest signed value. In the wide objects the repeated key is the first
  // one written (k15 of 16), the last one (k0 of 17) or one in between (k3 of 15), since a repeat
  // must keep its first place wherever that is.
  static const std::vector<std::string> texts = {
      "null",
      "true",
      " 0 ",
      "-12",
      "18446744073709551615",
      "9223372036854775808",
      "-9223372036854775808",
      "1.5e3",
      "-0.0",
      R"("text with \"escapes\" \u00e5 \ud83d\ude00 and åäö")",
      "\xEF\xBB\xBF{\"bom\":1}",
      "[]",
      "{}",
      R"({"z":1,"a":{"y":[1,2,{"x":null}],"b":false},"m":""})",
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"a":[2]})",
      R"([[[[[]]]],{"":{"":""}}])",
      wideObject(15, 3),
      wideObject(16, 15),
      wideObject(17, 0),
      wideObject(40, 39),
      wideObject(2'000, 1'000),
  };
  return texts;
}

}  // namespace

TEST(JsonTextReader, GivesTheLibrarysOrderedTree) {
  for (const std::string& text : wellFormedTexts()) {
    SCOPED_TRACE(text.substr(0, 80));
    const Json expected = Json::parse(text);
    const Json read = json_text::parseOrdered(view(text));
    // The rendered text is compared as well as the tree, because the library's == takes 1 and 1.0
    // as equal while dump() writes them differently.
    EXPECT_EQ(read.dump(), expected.dump()) << "same members in the same order";
    EXPECT_EQ(read, expected);
    EXPECT_EQ(json_text::parseOrderedOrDiscarded(view(text)).dump(), expected.dump());
  }
}

TEST(JsonTextReader, TextThatIsNotJsonFailsAsTheLibrarysParse) {
  // 1e999 follows the grammar but is too large for a double, for which the library throws
  // out_of_range and not parse_error. That is why the type of the exception is checked along with
  // its text.
  const std::vector<std::string> texts = {
      "",
      "   ",
      "{",
      R"({"a":1,})",
      R"({"a" 1})",
      "[1,2",
      "[1] [2]",
      "<html>ok</html>",
      "1e999",
      "\"bad \xff byte\"",
      R"("\ud800")",
      "nul",
      R"({"a":1}x)",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The expectation is taken from the library's own run, so the test holds no copy of its
    // messages and follows them if they change.
    std::string expectedType, expectedWhat;
    try {
      const Json taken = Json::parse(text);
      ADD_FAILURE() << "the library took it: " << taken.dump();
    } catch (const Json::exception& e) {
      expectedType = typeid(e).name();
      expectedWhat = e.what();
    }
    try {
      (void)json_text::parseOrdered(view(text));
      ADD_FAILURE() << "no exception";
    } catch (const Json::exception& e) {
      // The exception is caught as a reference to the base class, and typeid still names the class
      // that was really thrown.
      EXPECT_EQ(typeid(e).name(), expectedType);
      EXPECT_EQ(e.what(), expectedWhat);
    }
    // The other two readers meet the same text without throwing: one gives a discarded value, the
    // other no value.
    EXPECT_TRUE(json_text::parseOrderedOrDiscarded(view(text)).is_discarded());
    EXPECT_FALSE(json_text::parseDocValue(view(text)).has_value());
  }
}

TEST(JsonTextReader, DocumentValuesMatchTheLibrarysTreeInOrder) {
  for (const std::string& text : wellFormedTexts()) {
    SCOPED_TRACE(text.substr(0, 80));
    const DocValue expected = DocValue::fromJson(Json::parse(text));
    const std::optional<DocValue> read = json_text::parseDocValue(view(text));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, expected);
    // The rendering follows the order of the entries, so this checks the order whatever == makes
    // of it.
    EXPECT_EQ(ordered(*read), ordered(expected));
  }
}

TEST(JsonTextReader, AWideObjectIsReadWholeInItsOrder) {
  // A reader that compared each new key with all the earlier ones would need about 800 million
  // comparisons at this size.
  constexpr int kKeys = 40'000;
  const std::string text = wideObject(kKeys, 123);
  const Json tree = json_text::parseOrdered(view(text));
  // The text names 40,001 members, but k123 comes twice and counts once.
  ASSERT_EQ(tree.size(), size_t(kKeys));
  EXPECT_EQ(tree.begin().key(), "k39999");
  EXPECT_EQ(std::prev(tree.end()).key(), "k0");
  EXPECT_EQ(tree["k123"], -1) << "a repeated key keeps its first place and its last value";
  // The keys run down from k39999, so k123 stands at index 40000 - 1 - 123 = 39876.
  EXPECT_EQ(std::next(tree.begin(), kKeys - 1 - 123).key(), "k123");

  const std::optional<DocValue> value = json_text::parseDocValue(view(text));
  ASSERT_TRUE(value && value->isMap());
  const DocMap& map = value->toMap();
  ASSERT_EQ(map.size(), kKeys);
  const QStringList keys = map.keys();
  // Stops at the first wrong key, since one shifted entry would otherwise report thousands of
  // failures.
  for (int i = 0; i < kKeys; ++i) {
    if (keys[i] != QStringLiteral("k%1").arg(kKeys - 1 - i)) {
      ADD_FAILURE() << "key " << i << " is " << keys[i].toStdString();
      break;
    }
  }
  EXPECT_EQ(map.value("k123"), DocValue(-1));
  EXPECT_EQ(map.value("k7"), DocValue(7));
}

TEST(JsonTextReader, NestingPastTheLimitIsRefusedOnlyInJson) {
  // arrays(2) gives [[]], so `levels` counts the innermost, empty list too.
  const auto arrays = [](int levels, const std::string& tail = {}) {
    return std::string(size_t(levels), '[') + std::string(size_t(levels), ']') + tail;
  };
  // objects(2) gives {"a":{"a":1}}; the number in the middle adds no level.
  const auto objects = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"a":)";
    return text + "1" + std::string(size_t(levels), '}');
  };
  struct Case {
    const char* name;
    std::string text;
    int maxNesting;
    enum { Read, Refused, NotJson } outcome;
  };
  // Lists and maps count as levels and scalars do not, so under a limit of 0 "7" is read and "[]"
  // is refused. With a limit of 2, {"a":{"b":1}} just fits, and a list in place of the 1 makes a
  // third level. The row with a trailing x must end as not JSON, so passing the limit cannot
  // settle the outcome before the rest of the text has been looked at.
  const std::vector<Case> cases = {
      {"at the limit", arrays(100), 100, Case::Read},
      {"one past", arrays(101), 100, Case::Refused},
      {"objects at the limit", objects(100), 100, Case::Read},
      {"objects one past", objects(101), 100, Case::Refused},
      {"30,000 levels", arrays(30'000), 100, Case::Refused},
      {"past the limit, then not JSON", arrays(101, "x"), 100, Case::NotJson},
      {"a scalar under a zero limit", "7", 0, Case::Read},
      {"a list under a zero limit", "[]", 0, Case::Refused},
      {"a small limit", R"({"a":{"b":1}})", 2, Case::Read},
      {"past a small limit", R"({"a":{"b":[]}})", 2, Case::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    switch (c.outcome) {
      case Case::Read: {
        const std::optional<DocValue> read = json_text::parseDocValue(view(c.text), c.maxNesting);
        ASSERT_TRUE(read);
        EXPECT_EQ(ordered(*read), ordered(DocValue::fromJson(Json::parse(c.text), c.maxNesting)));
        break;
      }
      case Case::Refused:
        EXPECT_THROW(json_text::parseDocValue(view(c.text), c.maxNesting), FormatError);
        // The library's parser does not recurse for each level, so it takes even the 30,000
        // levels, and the refusal comes from DocValue::fromJson.
        EXPECT_THROW(DocValue::fromJson(Json::parse(c.text), c.maxNesting), FormatError) << "as before";
        break;
      case Case::NotJson:
        EXPECT_FALSE(json_text::parseDocValue(view(c.text), c.maxNesting).has_value());
        break;
    }
  }
}

}  // namespace json_text_reader_test
