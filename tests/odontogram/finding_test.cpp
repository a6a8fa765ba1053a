/*
 * Checks how a Finding is read from JSON, written back, compared and copied. Most tests parse a
 * small literal with Finding::fromJson and look at the resulting members, while the round-trip
 * tests also pass the result through toJson. Together they separate three kinds of bad input:
 * values replaced by a default, values dropped, and values that throw. The JSON alias is the
 * ordered variant, because the order of the written keys is part of what is checked.
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "odontogram/finding.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace finding_test {

using Json = nlohmann::ordered_json;

namespace {

// Lists the keys in the order they were inserted, which ordered_json keeps, so comparing two of
// these lists exposes a moved key by name.
std::vector<std::string> keysOf(const Json& json) {
  std::vector<std::string> out;
  for (auto it = json.begin(); it != json.end(); ++it) out.push_back(it.key());
  return out;
}

}  // namespace

// Each optional member is given a value that differs from its default, since toJson leaves some
// defaults out and a member lost that way would go unnoticed. The creation time carries six
// decimals to show that microseconds survive the round trip.
TEST(Finding, FullMapRoundTripsWithItsKeyOrder) {
  const Json full = Json::parse(R"({
    "id": "f1", "fdi": 16, "type": "caries", "surfaces": ["M", "O"], "note": "deep",
    "flagFollowUp": true, "createdAt": "2024-05-01T12:03:22.512345Z", "createdBy": "u1", "source": "voice",
    "recordingId": "r1", "utterance": "karies 16 MO", "deleted": true,
    "deletedAt": "2024-05-02T08:00:00.000Z", "deletedBy": "u2", "deletedByName": "Dr B",
    "updatedAt": "2024-05-03T09:30:00.250Z", "updatedBy": "u3", "updatedByName": "Dr C", "revision": 4})");
  const Finding f = Finding::fromJson(full);
  EXPECT_EQ(f.toJson(), full);
  EXPECT_EQ(keysOf(f.toJson()), keysOf(full));
  EXPECT_EQ(f.source, FindingSource::voice);
  EXPECT_EQ(f.toString(), "Finding(f1, fdi=16, caries, MO)");
}

// A fractional tooth number is cut, not rounded: 36.9 gives 36. The creation time is converted to
// UTC on writing, so 14:03:22+02:00 comes out as 12:03:22.000Z.
TEST(Finding, DefaultsAreReadAndOmittedOnWriting) {
  const Finding f = Finding::fromJson(
      Json::parse(R"({"id": "f2", "fdi": 36.9, "createdAt": "2024-05-01T14:03:22+02:00"})"));
  EXPECT_EQ(f.fdi, 36);
  EXPECT_EQ(f.type, FindingType::watch);
  EXPECT_TRUE(f.surfaces.isEmpty());
  EXPECT_EQ(f.source, FindingSource::manual);
  EXPECT_EQ(f.revision, 1);
  EXPECT_FALSE(f.flagFollowUp);
  EXPECT_FALSE(f.deleted);
  EXPECT_EQ(f.createdBy, "");
  EXPECT_EQ(f.toString(), "Finding(f2, fdi=36, watch, —)");
  // Surfaces and createdBy are written even when empty, while false flags and revision 1 are left
  // out. A reader must therefore take a missing revision as 1.
  EXPECT_EQ(f.toJson().dump(), R"({"id":"f2","fdi":36,"type":"watch","surfaces":[],)"
                               R"("createdAt":"2024-05-01T12:03:22.000Z","createdBy":"","source":"manual"})");
  // The revision appears in the JSON as soon as it is above 1.
  EXPECT_EQ(f.copyWith(2).toJson()["revision"], 2);
}

// The type is matched after trimming and lower-casing, and an unknown one falls back to watch.
// Each surfaces entry is parsed as shorthand of its own and the results are appended without
// sorting or removing duplicates across entries: "MO" and "om" give M, O, M, O. The source must
// match exactly, so "Voice" and 7 both read as manual without an error.
TEST(Finding, MembersAreReadAsDocumented) {
  struct Case {
    const char* json;
    const char* type;
    const char* surfaces;
    FindingSource source;
  };
  const Case cases[] = {
      {R"({"id":"a","fdi":16,"type":" Crown"})", "crown", "", FindingSource::manual},
      {R"({"id":"a","fdi":16,"type":"abrasion"})", "watch", "", FindingSource::manual},
      {R"({"id":"a","fdi":16,"surfaces":["D","MO"]})", "watch", "DMO", FindingSource::manual},
      {R"({"id":"a","fdi":16,"surfaces":["MO","om"]})", "watch", "MOMO", FindingSource::manual},
      {R"({"id":"a","fdi":16,"source":"Voice"})", "watch", "", FindingSource::manual},
      {R"({"id":"a","fdi":16,"source":7})", "watch", "", FindingSource::manual},
      {R"({"id":"a","fdi":16,"source":"voice"})", "watch", "", FindingSource::voice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Finding f = Finding::fromJson(Json::parse(c.json));
    EXPECT_EQ(f.type.name(), c.type);
    EXPECT_EQ(shorthand(f.surfaces), c.surfaces);
    EXPECT_EQ(f.source, c.source);
  }
}

TEST(Finding, TimesAreStrictForCreationAndLenientForChanges) {
  // No creation time, or one that is not text, is the epoch.
  for (const char* json : {R"({"id":"a","fdi":16})", R"({"id":"a","fdi":16,"createdAt":12})"}) {
    const Finding f = Finding::fromJson(Json::parse(json));
    EXPECT_EQ(f.createdAt.toMicrosSinceEpoch(), 0) << json;
  }
  // An unreadable change time is dropped and the rest of the finding still loads, whereas
  // unreadable text in createdAt rejects the whole finding.
  const Finding f = Finding::fromJson(
      Json::parse(R"({"id":"a","fdi":16,"deletedAt":"yesterday","updatedAt":"2024-05-03T09:30:00Z"})"));
  EXPECT_FALSE(f.deletedAt.has_value());
  ASSERT_TRUE(f.updatedAt.has_value());
  EXPECT_EQ(f.updatedAt->toUTC().toIsoString(), "2024-05-03T09:30:00.000Z");
  EXPECT_THROW(Finding::fromJson(Json::parse(R"({"id":"a","fdi":16,"createdAt":"yesterday"})")), FormatError);
}

// Each literal breaks one rule: id or fdi is missing, a member has the wrong JSON type, or the
// document is not an object. Nothing is coerced, so "16" is no tooth number and 1 is no boolean.
TEST(Finding, WronglyTypedMembersThrow) {
  for (const char* json : {
           R"({"fdi":16})", R"({"id":1,"fdi":16})", R"({"id":"a"})", R"({"id":"a","fdi":"16"})",
           R"({"id":"a","fdi":16,"type":3})", R"({"id":"a","fdi":16,"surfaces":"MO"})",
           R"({"id":"a","fdi":16,"surfaces":[1]})", R"({"id":"a","fdi":16,"note":false})",
           R"({"id":"a","fdi":16,"flagFollowUp":"yes"})", R"({"id":"a","fdi":16,"deleted":1})",
           R"({"id":"a","fdi":16,"createdBy":2})", R"({"id":"a","fdi":16,"revision":"2"})", R"([1])",
       }) {
    EXPECT_THROW(Finding::fromJson(Json::parse(json)), TypeError) << json;
  }
}

// One microsecond is enough to show that createdAt takes no part in equality. The hash has to
// agree for equal findings, or hashed containers would treat them as different.
TEST(Finding, EqualityIgnoresMetadataAndCopyNeverClears) {
  Finding a = Finding::fromJson(Json::parse(R"({"id":"a","fdi":16,"type":"caries","surfaces":["MO"],)"
                                            R"("createdAt":"2024-05-01T12:00:00Z","updatedBy":"u1"})"));
  Finding b = a;
  b.createdAt = b.createdAt.addMicros(1);
  b.updatedBy = QStringLiteral("u2");
  b.source = FindingSource::voice;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // The same two surfaces in another order make a different finding, because a holds M before O.
  b.surfaces = {Surface::O, Surface::M};
  EXPECT_NE(a, b);

  // Members left out of the change set keep their old value, so copying again with only a revision
  // leaves the finding deleted and deletedBy at u9.
  const Finding deleted = a.copyWith(3, {.deleted = true, .deletedBy = QStringLiteral("u9")});
  EXPECT_EQ(deleted.revision, 3);
  EXPECT_TRUE(deleted.deleted);
  EXPECT_EQ(deleted.deletedBy, "u9");
  EXPECT_EQ(deleted.updatedBy, "u1");
  const Finding again = deleted.copyWith(4);
  EXPECT_TRUE(again.deleted);
  EXPECT_EQ(again.deletedBy, "u9");
}

}  // namespace finding_test
