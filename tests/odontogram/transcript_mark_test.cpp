/*
 * Builds small marks by hand and checks what the library makes of them: their JSON and keys, the
 * merging of marks for one tooth, the filtering by dismissed and saved keys, and the text ranges
 * worth highlighting. The key of tooth, type and surfaces is the thread through it all: filters
 * compare it, a selection names it and finding ids end with it. The follow-up flag, the sentence
 * and the offsets stay outside the key, so they are compared separately where they matter. No
 * state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "odontogram/transcript_mark.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace transcript_mark_test {

using Json = nlohmann::ordered_json;

namespace {

// The default offsets of -1 stand for a mark without a place in the text, the same values fromJson
// gives when the JSON has none. Surfaces are written in shorthand, so "MO" becomes the set of M
// and O.
TranscriptMark mark(int fdi, FindingType type, const char* surfaces, bool followUp = false,
                    const char* sentence = "", int start = -1, int end = -1) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = parseSurfacesShorthand(QString::fromUtf8(surfaces));
  m.flagFollowUp = followUp;
  m.sentence = QString::fromUtf8(sentence);
  m.start = start;
  m.end = end;
  return m;
}

// The key leaves out the follow-up flag, so a "!" is added here; otherwise a merge that lost or
// moved the flag would look the same. The order of the list is kept, as the merge cases also check
// positions.
QStringList keys(const QList<TranscriptMark>& marks) {
  QStringList out;
  for (const auto& m : marks) out << m.key() + (m.flagFollowUp ? QStringLiteral("!") : QString());
  return out;
}

}  // namespace

TEST(TranscriptMark, KeyJsonAndFindingId) {
  // Without surfaces the second bar still stands, so a key has three parts in each case.
  EXPECT_EQ(mark(36, FindingType::missing, "").key(), "36|missing|");
  const TranscriptMark m = mark(16, FindingType::caries, "MO", false, "karies 16 MO", 4, 16);
  EXPECT_EQ(m.key(), "16|caries|MO");
  // The dump is compared as text, so the order of the members counts too. A follow-up flag that is
  // false is not written at all.
  EXPECT_EQ(m.toJson().dump(), R"({"fdi":16,"type":"caries","surfaces":["M","O"],"sentence":"karies 16 MO",)"
                               R"("start":4,"end":16})");
  EXPECT_EQ(TranscriptMark::fromJson(m.toJson()), m);
  // Only the named field changes in the copy. Now that the flag is true it appears in the JSON and
  // has to survive the way back.
  const TranscriptMark f = m.copyWith({.flagFollowUp = true});
  EXPECT_EQ(f.toJson()["flagFollowUp"], true);
  EXPECT_EQ(TranscriptMark::fromJson(f.toJson()), f);
  EXPECT_EQ(m.toString(), "TranscriptMark(16, caries, MO, 4-16)");

  // The id is "odo_", the given id, "_" and the key. Slashes in the given id turn into
  // underscores, while the bars of the key stay. With no id the middle is empty, which leaves two
  // underscores in a row.
  EXPECT_EQ(markFindingId(m, QStringLiteral("r1")), "odo_r1_16|caries|MO");
  EXPECT_EQ(markFindingId(m, QStringLiteral("a/b/c")), "odo_a_b_c_16|caries|MO");
  EXPECT_EQ(markFindingId(mark(36, FindingType::missing, ""), std::nullopt), "odo__36|missing|");
}

// Two kinds of bad input are told apart: a value of the right kind that names no known tooth or
// type gives an empty result, while a value of the wrong JSON kind throws.
TEST(TranscriptMark, FromJsonDropsInvalidMarksButThrowsOnWrongKinds) {
  struct Case {
    const char* json;
    const char* key;  // nullptr: no mark
  };
  // The second case shows what is tolerated: 16.7 is cut to 16, the type is trimmed and
  // lower-cased, the number 3 among the surfaces is skipped, and "om" with "D" comes out in the
  // fixed order MOD. Tooth 19 does not exist in FDI numbering, and 55, a milk tooth, is not
  // accepted either.
  const Case cases[] = {
      {R"({"fdi":16,"type":"caries"})", "16|caries|"},
      {R"({"fdi":16.7,"type":" Caries ","surfaces":["om",3,"D"]})", "16|caries|MOD"},
      {R"({"fdi":19,"type":"caries"})", nullptr},
      {R"({"fdi":55,"type":"caries"})", nullptr},
      {R"({"fdi":4294967312,"type":"caries"})", nullptr},  // 2^32 + 16 must not wrap to 16
      {R"({"fdi":16,"type":"abrasion"})", nullptr},
      {R"({"type":"caries"})", nullptr},
      {R"({"fdi":16})", nullptr},
      {R"({"fdi":null,"type":"caries"})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto m = TranscriptMark::fromJson(Json::parse(c.json));
    if (!c.key) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->key(), c.key);
    // Absent optional members fall back to these values instead of making the mark invalid.
    EXPECT_EQ(m->start, -1);
    EXPECT_EQ(m->end, -1);
    EXPECT_EQ(m->sentence, "");
  }
  // Surfaces given as a plain string throw, although a stray number inside the array is merely
  // skipped. The last input is a bare string where an object is needed.
  for (const char* json : {
           R"({"fdi":"16","type":"caries"})", R"({"fdi":16,"type":5})", R"({"fdi":16,"type":"caries","sentence":1})",
           R"({"fdi":16,"type":"caries","start":"0"})", R"({"fdi":16,"type":"caries","flagFollowUp":1})",
           R"({"fdi":16,"type":"caries","surfaces":"MO"})",
           // A wrong kind counts even where the tooth or type alone would give no mark.
           R"({"fdi":19,"type":"caries","end":"x"})", R"({"fdi":16,"type":"abrasion","sentence":[]})",
           R"("16|caries|MO")",
       }) {
    EXPECT_THROW(TranscriptMark::fromJson(Json::parse(json)), TypeError) << json;
  }
}

// Marks merge only when tooth and type agree and one surface set contains the other; the larger
// set survives. MO and DO share O, but neither contains the other, so both stay.
TEST(TranscriptMark, DedupeMergeKeepsOneMarkPerNestedSurfaceSet) {
  using T = FindingType;
  struct Case {
    const char* name;
    QList<TranscriptMark> in;
    QStringList out;
  };
  // Surfaces come out in a fixed order, which is why DO is expected as OD. An exact repeat of a
  // key is dropped before its flag is looked at, unlike a smaller nested mark, whose flag is
  // carried over.
  const Case cases[] = {
      {"no surfaces then MO: MO takes the first position",
       {mark(16, T::caries, ""), mark(11, T::crown, ""), mark(16, T::caries, "MO")},
       {"16|caries|MO", "11|crown|"}},
      {"MO then M keeps MO", {mark(16, T::caries, "MO"), mark(16, T::caries, "M")}, {"16|caries|MO"}},
      {"MO and DO stay apart", {mark(16, T::caries, "MO"), mark(16, T::caries, "DO")}, {"16|caries|MO", "16|caries|OD"}},
      {"two types stay apart", {mark(16, T::caries, ""), mark(16, T::restoration, "")},
       {"16|caries|", "16|restoration|"}},
      {"follow-up of the smaller mark moves to the larger",
       {mark(16, T::caries, "MOD"), mark(16, T::caries, "O", true)}, {"16|caries|MOD!"}},
      {"follow-up survives replacement", {mark(16, T::caries, "", true), mark(16, T::caries, "MO")},
       {"16|caries|MO!"}},
      {"a seen key is dropped even with follow-up", {mark(16, T::caries, "MO"), mark(16, T::caries, "MO", true)},
       {"16|caries|MO"}},
      {"equal size keeps the earlier", {mark(16, T::caries, "M", false, "a"), mark(16, T::caries, "M", false, "b")},
       {"16|caries|M"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<TranscriptMark> merged = dedupeMergeMarks(c.in);
    EXPECT_EQ(keys(merged), c.out);
  }
  // The position and sentence are those of the survivor.
  const auto merged = dedupeMergeMarks({mark(16, T::caries, "", false, "karies 16", 0, 9),
                                        mark(16, T::caries, "MO", true, "16 MO", 20, 25)});
  ASSERT_EQ(merged.size(), 1);
  // Compares whole marks, not just keys: the offsets 20 and 25 and the sentence must come from the
  // MO mark, with nothing left of 0 to 9.
  EXPECT_EQ(merged[0], mark(16, T::caries, "MO", true, "16 MO", 20, 25));
}

TEST(TranscriptMark, SelectionHidesDismissedAndSavedKeys) {
  const QList<TranscriptMark> marks{mark(16, FindingType::caries, "MO"), mark(21, FindingType::crown, ""),
                                    mark(36, FindingType::missing, "")};
  // The sets hold full keys, so a dismissal hides one combination of tooth, type and surfaces, not
  // the tooth. The marks that remain keep their order.
  const QSet<QString> dismissed{QStringLiteral("21|crown|")};
  const QSet<QString> saved{QStringLiteral("16|caries|MO")};
  EXPECT_EQ(keys(TranscriptMarkSelection::visible(dismissed, marks)), QStringList({"16|caries|MO", "36|missing|"}));
  EXPECT_EQ(keys(TranscriptMarkSelection::unsaved(marks, saved)), QStringList({"21|crown|", "36|missing|"}));
  EXPECT_EQ(keys(TranscriptMarkSelection::visibleUnsaved(dismissed, marks, saved)), QStringList({"36|missing|"}));
}

TEST(TranscriptMark, UsableRangesSkipStaleMarksAndLetTheSelectedWin) {
  //                   0         1         2         3
  //                   0123456789012345678901234567890123
  const QString text = QStringLiteral("karies 16 MO. Krona på 21, tand 36");
  const TranscriptMark a = mark(16, FindingType::caries, "MO", false, "karies 16 MO", 0, 12);
  const TranscriptMark b = mark(16, FindingType::caries, "", false, "16 MO. Krona", 7, 19);
  const TranscriptMark c = mark(21, FindingType::crown, "", false, "Krona på 21", 14, 25);
  const TranscriptMark stale = mark(36, FindingType::missing, "", false, "tand 46", 27, 34);
  const TranscriptMark unplaced = mark(36, FindingType::missing, "", false, "tand 36", -1, -1);
  const TranscriptMark outside = mark(36, FindingType::missing, "", false, "tand 36", 27, 40);
  // Deliberately out of text order: c comes before a, yet the ranges below are expected by rising
  // start.
  const QList<TranscriptMark> marks{c, stale, b, unplaced, a, outside};

  // Also checks for each returned range that the text it covers is the mark's own sentence, which
  // rules out the three marks on tooth 36: other words, no offsets, and an end of 40 in a text of
  // 34.
  const auto starts = [&](const std::optional<QString>& selected) {
    QList<int> out;
    for (const auto& r : TranscriptMarkHighlights::usableRanges(selected, marks, text)) {
      EXPECT_EQ(text.mid(r.start, r.end - r.start), r.mark.sentence);
      out << r.start;
    }
    return out;
  };
  // Ends are exclusive. Mark a takes 0 to 12, b starts at 7 inside it and is dropped, and c at 14
  // is free.
  EXPECT_EQ(starts(std::nullopt), QList<int>({0, 14}));
  // The selected mark is placed first: b holds 7 to 19, which overlaps both a (0 to 12) and c (14
  // to 25), so b is left alone.
  EXPECT_EQ(starts(b.key()), QList<int>({7}));
  EXPECT_EQ(starts(c.key()), QList<int>({0, 14}));
  // A selected key that no mark has changes nothing.
  EXPECT_EQ(starts(QStringLiteral("99|none|")), QList<int>({0, 14}));

  // Offsets count UTF-16 code units: a character outside the BMP counts two.
  const QString emoji = QStringLiteral("😀 karies 16");
  // The emoji takes units 0 and 1 and the space unit 2, so the nine units of the sentence run from
  // 3 to 12. Counted in whole characters they would start at 2 and the check against the sentence
  // would fail.
  const TranscriptMark e = mark(16, FindingType::caries, "", false, "karies 16", 3, 12);
  EXPECT_EQ(TranscriptMarkHighlights::usableRanges(std::nullopt, {e}, emoji).size(), 1);
}

TEST(TranscriptMark, SaveResultCountsItsKeys) {
  const SaveMarksResult r{SaveMarksStatus::saved, {QStringLiteral("16|caries|MO"), QStringLiteral("36|missing|")}};
  EXPECT_EQ(r.savedCount(), 2);
  EXPECT_EQ(SaveMarksResult{}.savedCount(), 0);
}

}  // namespace transcript_mark_test
