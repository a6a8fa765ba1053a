/*
 * Checks FirestoreRestCodec, which turns DocValue trees into typed REST JSON and back, with no
 * client or server involved. Single values come first, then damaged input, the nesting limit and
 * the order of large maps. The later tests cover what a merge needs: encoded fields, mask paths
 * and server time transforms are three results drawn from the same map, and they have to fit
 * together. Many expectations compare dumped text, so there the order of members counts as much as
 * their values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>

#include "base/errors/format_error.h"
#include "cloud/firestore/firestore_rest_codec.h"
#include "cloud/firestore/json_text_reader.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace firestore_rest_codec_test {

namespace {

OrderedJson json(const char* text) { return OrderedJson::parse(text); }
std::string dump(const OrderedJson& j) { return j.dump(); }
// A value inside `levels` maps ('m'), lists ('l') or both in turn ('x'), around `inner`.
std::string nested(int levels, char kind, const std::string& inner = R"({"integerValue":"1"})") {
  // The kind x starts with a map and alternates, so two levels give a map around a list around
  // inner.
  std::string head, tail;
  for (int i = 0; i < levels; ++i) {
    const bool map = kind == 'm' || (kind == 'x' && i % 2 == 0);
    head += map ? R"({"mapValue":{"fields":{"a":)" : R"({"arrayValue":{"values":[)";
    // Closers go in front of the earlier ones, because with mixed kinds the innermost level has to
    // close first.
    tail = (map ? "}}}" : "]}}") + tail;
  }
  return head + inner + tail;
}

// Dereferenced unchecked: only valid RFC 3339 text may be passed.
PreciseDateTime at(const char* text) {
  return *PreciseDateTime::fromIsoString(QString::fromUtf8(text), PreciseDateTime::TextForm::Rfc3339);
}

}  // namespace

TEST(FirestoreRestCodec, EveryValueKindEncodesAndDecodesBack) {
  struct Case {
    const char* name;
    DocValue value;
    const char* encoded;
  };
  // Integers travel as decimal text and doubles as JSON numbers, so 1.0 keeps its fraction and
  // stays a double. The infinities are spelled as text. Times print three digits of fraction, or
  // six when there are microseconds: .120 against .120456.
  const std::vector<Case> cases = {
      {"null", DocValue(), R"({"nullValue":null})"},
      {"true", true, R"({"booleanValue":true})"},
      {"false", false, R"({"booleanValue":false})"},
      {"zero", 0, R"({"integerValue":"0"})"},
      {"negative", -5, R"({"integerValue":"-5"})"},
      {"above 2^53", qint64(9007199254740993LL), R"({"integerValue":"9007199254740993"})"},
      {"int64 max", std::numeric_limits<qint64>::max(), R"({"integerValue":"9223372036854775807"})"},
      {"int64 min", std::numeric_limits<qint64>::min(), R"({"integerValue":"-9223372036854775808"})"},
      {"double 1.0", 1.0, R"({"doubleValue":1.0})"},
      {"double", -2.5, R"({"doubleValue":-2.5})"},
      {"infinity", std::numeric_limits<double>::infinity(), R"({"doubleValue":"Infinity"})"},
      {"minus infinity", -std::numeric_limits<double>::infinity(), R"({"doubleValue":"-Infinity"})"},
      {"text", QStringLiteral("héllo \"q\""), R"({"stringValue":"héllo \"q\""})"},
      {"empty text", QString(), R"({"stringValue":""})"},
      {"time ms", at("2024-03-05T07:08:09.120Z"), R"({"timestampValue":"2024-03-05T07:08:09.120Z"})"},
      {"time us", at("2024-03-05T07:08:09.120456Z"), R"({"timestampValue":"2024-03-05T07:08:09.120456Z"})"},
      {"time before 1970", at("1969-12-31T23:59:59.999999Z"),
       R"({"timestampValue":"1969-12-31T23:59:59.999999Z"})"},
      {"list", DocList{1, "a", DocList{}},
       R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"a"},{"arrayValue":{"values":[]}}]}})"},
      {"empty list", DocList{}, R"({"arrayValue":{"values":[]}})"},
      {"map keeps order", DocMap{{"z", 1}, {"a", DocMap{{"y", true}, {"b", nullptr}}}},
       R"({"mapValue":{"fields":{"z":{"integerValue":"1"},"a":{"mapValue":{"fields":{"y":{"booleanValue":true},"b":{"nullValue":null}}}}}}})"},
      {"empty map", DocMap{}, R"({"mapValue":{"fields":{}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OrderedJson encoded = FirestoreRestCodec::encodeValue(c.value);
    EXPECT_EQ(dump(encoded), c.encoded);
    const DocValue back = FirestoreRestCodec::decodeValue(encoded);
    // Compared apart from the value, so that an integer read back as a double fails whatever
    // equality makes of the two.
    EXPECT_EQ(back.type(), c.value.type());
    EXPECT_EQ(back, c.value);
    // Map equality ignores order, so the order of the keys needs a check of its own.
    if (back.isMap()) {
      EXPECT_EQ(back.toMap().keys(), c.value.toMap().keys());
    }
  }
}

// Kept out of the table of value kinds because NaN is not equal to itself and the comparison there
// would fail.
TEST(FirestoreRestCodec, NotANumberIsSpelledAsTheApiDoes) {
  const DocValue nan(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(dump(FirestoreRestCodec::encodeValue(nan)), R"({"doubleValue":"NaN"})");
  EXPECT_EQ(dump(FirestoreRestCodec::encodeValue(DocValue(DocList{nan}))),
            R"({"arrayValue":{"values":[{"doubleValue":"NaN"}]}})");
  const DocValue back = FirestoreRestCodec::decodeValue(json(R"({"doubleValue":"NaN"})"));
  ASSERT_EQ(back.type(), DocValue::Type::Double);
  EXPECT_TRUE(std::isnan(back.toDouble()));
}

TEST(FirestoreRestCodec, DecodingIsLenient) {
  struct Case {
    const char* json;
    DocValue expected;
  };
  // A damaged value does not throw. An integer that cannot be read becomes 0, including
  // 9223372036854775808, one above the largest qint64; a wrong type or an unknown kind becomes
  // null. An integerValue of null gives way to the stringValue beside it. Nanoseconds are cut, not
  // rounded: .123456789 becomes .123456. Entries that are no objects are left out of lists and
  // maps, so the list of four keeps two.
  const std::vector<Case> cases = {
      {R"({"nullValue":"NULL_VALUE"})", DocValue()},
      {R"({"doubleValue":3})", 3.0},
      {R"({"integerValue":"12x"})", 0},
      {R"({"integerValue":""})", 0},
      {R"({"integerValue":"9223372036854775808"})", 0},
      {R"({"integerValue":"+7"})", 7},
      {R"({"integerValue":42})", 42},
      {R"({"integerValue":null,"stringValue":"s"})", "s"},
      {R"({"booleanValue":"true"})", DocValue()},
      {R"({"timestampValue":"2024-03-05T07:08:09.123456789Z"})", at("2024-03-05T07:08:09.123456Z")},
      {R"({"timestampValue":"2024-03-05T09:08:09+02:00"})", at("2024-03-05T07:08:09Z")},
      {R"({"timestampValue":"yesterday"})", DocValue()},
      {R"({"arrayValue":{}})", DocList{}},
      {R"({"arrayValue":{"values":[{"integerValue":"1"},5,"x",{"stringValue":"b"}]}})", DocList{1, "b"}},
      {R"({"mapValue":{}})", DocMap{}},
      {R"({"mapValue":{"fields":{"a":{"integerValue":"1"},"skip":3}}})", DocMap{{"a", 1}}},
      {R"({"referenceValue":"projects/p/databases/(default)/documents/users/u1"})",
       "projects/p/databases/(default)/documents/users/u1"},
      {R"({"geoPointValue":{"latitude":59.3,"longitude":18}})", DocMap{{"latitude", 59.3}, {"longitude", 18}}},
      {R"({"bytesValue":"AAEC"})", "AAEC"},
      {R"({"somethingNew":1})", DocValue()},
      {R"("not an object")", DocValue()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const DocValue v = FirestoreRestCodec::decodeValue(json(c.json));
    EXPECT_EQ(v.type(), c.expected.type());
    EXPECT_EQ(v, c.expected);
  }
  EXPECT_TRUE(FirestoreRestCodec::decodeFields(nullptr).isEmpty());
  // The field x is dropped because its value is no object, while a stays: a stored null is a field
  // with a value.
  EXPECT_EQ(FirestoreRestCodec::decodeFields(json(R"({"b":{"integerValue":"2"},"a":{"nullValue":null},"x":[]})")).keys(),
            (QStringList{"b", "a"}));
}

TEST(FirestoreRestCodec, NestingDeeperThanTheLimitIsRefused) {
  // Taken from the codec, so the cases move with the limit.
  constexpr int kLimit = FirestoreRestCodec::kMaxNesting;
  static_assert(kLimit >= 20, "the service itself nests up to 20 levels");
  const std::string deepGeo = std::string(30'000, '[') + std::string(30'000, ']');
  struct Case {
    const char* name;
    std::string json;
    bool refused;
  };
  // A geo point counts as a level of its own: under kLimit - 1 maps it just fits, under kLimit
  // maps it is one too many. Plain JSON inside a geo point is held to the limit as well, although
  // it has no typed values. The cases of 30,000 levels need the refusal to come before any
  // recursion goes that deep.
  const std::vector<Case> cases = {
      {"maps at the limit", nested(kLimit, 'm'), false},
      {"maps one past", nested(kLimit + 1, 'm'), true},
      {"lists at the limit", nested(kLimit, 'l'), false},
      {"lists one past", nested(kLimit + 1, 'l'), true},
      {"both at the limit", nested(kLimit, 'x'), false},
      {"both one past", nested(kLimit + 1, 'x'), true},
      {"30,000 maps", nested(30'000, 'm'), true},
      {"geo point at the limit", nested(kLimit - 1, 'm', R"({"geoPointValue":{"latitude":1}})"), false},
      {"geo point one past", nested(kLimit, 'm', R"({"geoPointValue":{"latitude":1}})"), true},
      {"deep plain JSON in a geo point", R"({"geoPointValue":)" + deepGeo + "}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed, never copied: a copy of deep JSON recurses as deep.
    const OrderedJson value = OrderedJson::parse(c.json);
    // The outer fields object does not count as a level: a value at the limit is accepted under f
    // just as it is by itself.
    const OrderedJson fields = OrderedJson::parse(R"({"f":)" + c.json + "}");
    if (c.refused) {
      EXPECT_THROW(FirestoreRestCodec::decodeValue(value), FormatError);
      EXPECT_THROW(FirestoreRestCodec::decodeFields(fields), FormatError);
    } else {
      EXPECT_FALSE(FirestoreRestCodec::decodeValue(value).isNull());
      EXPECT_EQ(FirestoreRestCodec::decodeFields(fields).size(), 1);
    }
  }
}

TEST(FirestoreRestCodec, ManyFieldsKeepTheirOrderAndLastValue) {
  OrderedJson fields = OrderedJson::object();
  QStringList expected;
  // Counts down, so the order of insertion differs from any sorted order.
  for (int i = 20'000; i > 0; --i) {
    fields["f" + std::to_string(i)]["integerValue"] = std::to_string(i);
    expected << QStringLiteral("f%1").arg(i);
  }
  const DocMap map = FirestoreRestCodec::decodeFields(fields);
  EXPECT_EQ(map.keys(), expected);
  EXPECT_EQ(map.value("f7"), DocValue(7));

  DocMap edited{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  edited.insert("b", 20);  // replaced in place
  EXPECT_TRUE(edited.remove("a"));
  EXPECT_FALSE(edited.remove("a"));
  edited.insert("a", 10);  // appended again
  EXPECT_EQ(edited.keys(), (QStringList{"b", "c", "d", "a"}));
  // Null stands for a key that is absent: value gives null for it and contains gives false. After
  // a removal from the front, the other keys must still lead to their own values.
  const std::vector<std::pair<const char*, DocValue>> lookups = {{"a", 10}, {"b", 20}, {"c", 3}, {"d", 4}, {"e", nullptr}};
  for (const auto& [key, value] : lookups) {
    SCOPED_TRACE(key);
    EXPECT_EQ(edited.value(key), value);
    EXPECT_EQ(edited.contains(key), !value.isNull());
  }
  // Equality looks at keys and values and not at their order. The next line has the same size and
  // the same values but e in place of b, and must differ.
  EXPECT_EQ(edited, (DocMap{{"a", 10}, {"d", 4}, {"c", 3}, {"b", 20}}));
  EXPECT_NE(edited, (DocMap{{"a", 10}, {"d", 4}, {"c", 3}, {"e", 20}}));
}

// A map of 20,000 keys, not in sorted order, written out and read back from its text as the client
// reads answers: every entry, in its order, at the top and nested.
TEST(FirestoreRestCodec, ALargeMapKeepsItsOrderThroughItsText) {
  DocMap big;
  QStringList order;
  for (int i = 20'000; i > 0; --i) {
    // The factor 7919 and the modulus 20,011 share no divisor and i stays below the modulus, so
    // all 20,000 keys differ. The first, for i = 20000, is k12946, and the rest jump about without
    // sorted order. The product stays below 2^31.
    const QString key = QStringLiteral("k%1").arg((i * 7919) % 20'011);
    big.insert(key, i % 3 == 0 ? DocValue(QStringLiteral("v%1").arg(i)) : DocValue(i));
    order << key;
  }
  // The same large map appears inside a map, inside a list and, through the loop below, entry by
  // entry at the top. Its keys begin with k and so cannot replace z, big or a.
  DocMap document{{"z", 1}, {"big", big}, {"a", DocList{big, 2}}};
  for (const auto& [key, value] : big) document.insert(key, value);

  const OrderedJson encoded = FirestoreRestCodec::encodeFields(document);
  ASSERT_EQ(encoded.size(), size_t(3 + big.size()));
  EXPECT_EQ(encoded.begin().key(), "z");
  // Three entries were there before the loop, so position 3 holds the first key of big.
  EXPECT_EQ(std::next(encoded.begin(), 3).key(), order.first().toStdString());
  const std::string text = encoded.dump();
  // The reader gets a view, so text is a named variable that outlives the call.
  const DocMap decoded =
      FirestoreRestCodec::decodeFields(json_text::parseOrdered(QByteArrayView(text.data(), qsizetype(text.size()))));
  EXPECT_EQ(decoded, document);
  EXPECT_EQ(decoded.keys(), document.keys());
  EXPECT_EQ(decoded.value("big").toMap().keys(), order);
  EXPECT_EQ(decoded.value("a").toList().at(0).toMap().keys(), order);
  // Equality would accept another order, so the printed forms are compared too, which covers every
  // depth at once.
  EXPECT_EQ(DocValue(decoded).toDebugString(), DocValue(document).toDebugString()) << "the same entries in the same order";
}

// Small maps look through their entries, larger ones keep an index: both sides of the change, and
// maps that cross it while they are edited, behave alike.
TEST(FirestoreRestCodec, MapsOfEverySizeKeepOrderAndFindTheirKeys) {
  // Sizes just below, at and just above the start of the index, with an empty map and clearly
  // larger ones around them.
  for (const int count : {0, 1, int(DocMap::kIndexFrom) - 1, int(DocMap::kIndexFrom), int(DocMap::kIndexFrom) + 1, 40}) {
    SCOPED_TRACE(count);
    DocMap map;
    QStringList order;
    for (int i = count; i > 0; --i) {
      map.insert(QStringLiteral("k%1").arg(i), i);
      order << QStringLiteral("k%1").arg(i);
    }
    // The key k1 was inserted last. Replacing its value must change neither its place nor the
    // size.
    if (count > 0) map.insert("k1", -1);  // replaced in place
    EXPECT_EQ(map.size(), count);
    EXPECT_EQ(map.keys(), order);
    for (int i = 1; i <= count; ++i) EXPECT_EQ(map.value(QStringLiteral("k%1").arg(i)), DocValue(i == 1 ? -1 : i));
    EXPECT_FALSE(map.contains("k0"));

    // Grown past the index's start, then shrunk below it by removals from the front.
    for (int i = 0; i < 20; ++i) {
      map.insert(QStringLiteral("n%1").arg(i), 1000 + i);
      order << QStringLiteral("n%1").arg(i);
    }
    // Removing from the front shifts every later entry, so lookups must follow the new positions.
    // Whatever the starting size, n17, n18 and n19 remain.
    while (order.size() > 3) {
      EXPECT_TRUE(map.remove(order.takeFirst()));
      EXPECT_EQ(map.keys(), order);
    }
    // Already removed, or never there when count is 0: either way the answer is false.
    EXPECT_FALSE(map.remove("k1"));
    // The earlier n0 was removed, so this one goes to the end and does not return to its old
    // place.
    map.insert("n0", 7);
    order << "n0";
    EXPECT_EQ(map.keys(), order);
    EXPECT_EQ(map.value("n19"), DocValue(1019));
    EXPECT_EQ(map.value("n0"), DocValue(7));
  }
}

TEST(FirestoreRestCodec, DateTimesAreSentAsTheirUtcInstant) {
  // 09:08:09.120 at two hours ahead of UTC is 07:08:09.120Z.
  const QDateTime offset(QDate(2024, 3, 5), QTime(9, 8, 9, 120), Qt::OffsetFromUTC, 2 * 3600);
  EXPECT_EQ(dump(FirestoreRestCodec::encodeValue(offset)), R"({"timestampValue":"2024-03-05T07:08:09.120Z"})");
  // Depends on the time zone of the machine, so the expected text is worked out through Qt and not
  // written down.
  const QDateTime local(QDate(2024, 7, 1), QTime(12, 0), Qt::LocalTime);
  EXPECT_EQ(FirestoreRestCodec::_rfc3339(local), local.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
  const DocValue written = firestore_coerce::writeDate(offset);
  ASSERT_TRUE(written.isTimestamp());
  EXPECT_EQ(written.toTime()->toMicrosSinceEpoch(), offset.toMSecsSinceEpoch() * 1000);
  // An invalid date becomes null and not some default time.
  EXPECT_TRUE(firestore_coerce::writeDate(QDateTime()).isNull());
}

TEST(FirestoreRestCodec, WorkedExampleByteForByte) {
  // One map, three results. The marker at b.c is missing from the fields and from the mask and
  // appears only as a transform. The key with a space is quoted in its path, and the empty map f
  // is a leaf that the mask names itself, or a merge would not store it.
  const DocMap data{{"a", 1}, {"b", DocMap{{"c", FirestoreRestServerTimestamp{}}, {"d e", 2}}}, {"f", DocMap{}}};
  EXPECT_EQ(dump(FirestoreRestCodec::encodeFields(data)),
            R"({"a":{"integerValue":"1"},"b":{"mapValue":{"fields":{"d e":{"integerValue":"2"}}}},"f":{"mapValue":{"fields":{}}}})");
  EXPECT_EQ(FirestoreRestCodec::mergeMaskPaths(data), (QStringList{"a", "b.`d e`", "f"}));
  EXPECT_EQ(dump(FirestoreRestCodec::serverTimestampTransforms(data)),
            R"([{"fieldPath":"b.c","setToServerValue":"REQUEST_TIME"}])");
}

TEST(FirestoreRestCodec, MaskAndTransformsWalkNestedMapsOnly) {
  // A list is a single leaf: the mask names list and does not go inside. A null is a leaf too.
  // Within meta.inner the two keys part ways, k to the mask and at to the transforms.
  const DocMap data{{"first-name", "Ann"},
                    {"n", nullptr},
                    {"list", DocList{DocMap{{"x", 1}}}},
                    {"meta", DocMap{{"inner", DocMap{{"at", FirestoreRestServerTimestamp{}}, {"k", 1}}}}},
                    {"stamp", FirestoreRestServerTimestamp{}}};
  EXPECT_EQ(FirestoreRestCodec::mergeMaskPaths(data), (QStringList{"`first-name`", "n", "list", "meta.inner.k"}));
  EXPECT_EQ(dump(FirestoreRestCodec::serverTimestampTransforms(data)),
            R"([{"fieldPath":"meta.inner.at","setToServerValue":"REQUEST_TIME"},)"
            R"({"fieldPath":"stamp","setToServerValue":"REQUEST_TIME"}])");
  // The field stamp is gone altogether, while meta and inner stay because k still needs them.
  EXPECT_EQ(dump(FirestoreRestCodec::encodeFields(data)),
            R"({"first-name":{"stringValue":"Ann"},"n":{"nullValue":null},)"
            R"("list":{"arrayValue":{"values":[{"mapValue":{"fields":{"x":{"integerValue":"1"}}}}]}},)"
            R"("meta":{"mapValue":{"fields":{"inner":{"mapValue":{"fields":{"k":{"integerValue":"1"}}}}}}}})");
}

TEST(FirestoreRestCodec, ServerTimeMarkerInsideAListIsRefused) {
  // A transform addresses its target by field path, and list elements have none, so a marker there
  // has nowhere to go. The encoder throws, which keeps it from being silently lost.
  const DocMap data{{"ok", 1}, {"bad", DocList{DocMap{{"t", FirestoreRestServerTimestamp{}}}, FirestoreRestServerTimestamp{}}}};
  try {
    FirestoreRestCodec::encodeFields(data);
    FAIL() << "expected an argument error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "serverTimestamp sentinel belongs in updateTransforms, not in a document value (is it nested inside a "
                 "list?)");
  }
}

TEST(FirestoreRestCodec, FieldPathSegments) {
  // A name stays bare if it begins with an ASCII letter or underscore and goes on with those or
  // digits. Others get backquotes, the empty name and é included. Inside the quotes a backquote or
  // backslash gets a backslash in front. A dot forces quoting, since a bare one would separate two
  // fields.
  const std::vector<std::pair<QString, QString>> cases = {
      {"a", "a"},           {"_x1", "_x1"},     {"A_b9", "A_b9"},         {"1a", "`1a`"},
      {"d e", "`d e`"},     {"a.b", "`a.b`"},   {"a`b", "`a\\`b`"},       {"a\\b", "`a\\\\b`"},
      {"", "``"},           {"é", "`é`"},
  };
  for (const auto& [name, segment] : cases) EXPECT_EQ(FirestoreRestCodec::escapeFieldPathSegment(name), segment) << name.toStdString();
}

TEST(FirestoreRestCodec, StructuredQueries) {
  // Parts that were not set leave no member behind: no where, no orderBy, no limit.
  FirestoreRestQuery bare;
  bare.collectionId = "patients";
  EXPECT_EQ(dump(FirestoreRestCodec::encodeStructuredQuery(bare)), R"({"from":[{"collectionId":"patients"}]})");

  FirestoreRestQuery one;
  one.collectionId = "extractedText";
  // A single filter stands directly under where, with no composite around it. Filter paths are
  // sent as given, so the dot here means a field inside metadata.
  one.filters.push_back({"metadata.ownerUid", "u1", "EQUAL"});
  one.orderBy.push_back({"metadata.detectedAt", true});
  EXPECT_EQ(dump(FirestoreRestCodec::encodeStructuredQuery(one)),
            R"({"from":[{"collectionId":"extractedText"}],)"
            R"("where":{"fieldFilter":{"field":{"fieldPath":"metadata.ownerUid"},"op":"EQUAL","value":{"stringValue":"u1"}}},)"
            R"("orderBy":[{"field":{"fieldPath":"metadata.detectedAt"},"direction":"DESCENDING"}]})");

  FirestoreRestQuery day;
  // The parent does not appear in the body; it belongs to the address the request is sent to.
  day.parentPath = "clinics/c1";
  day.collectionId = "bookings";
  day.filters.push_back({"active", true, "EQUAL"});
  // The second filter brings in the compositeFilter with AND, its parts in the order they were
  // added. A time with no fraction is still written with .000.
  day.filters.push_back({"start", at("2024-03-05T00:00:00Z"), "GREATER_THAN_OR_EQUAL"});
  day.orderBy.push_back({"start", false});
  day.limit = 1000;
  EXPECT_EQ(dump(FirestoreRestCodec::encodeStructuredQuery(day)),
            R"({"from":[{"collectionId":"bookings"}],"where":{"compositeFilter":{"op":"AND","filters":[)"
            R"({"fieldFilter":{"field":{"fieldPath":"active"},"op":"EQUAL","value":{"booleanValue":true}}},)"
            R"({"fieldFilter":{"field":{"fieldPath":"start"},"op":"GREATER_THAN_OR_EQUAL","value":{"timestampValue":"2024-03-05T00:00:00.000Z"}}}]}},)"
            R"("orderBy":[{"field":{"fieldPath":"start"},"direction":"ASCENDING"}],"limit":1000})");
}

}  // namespace firestore_rest_codec_test
