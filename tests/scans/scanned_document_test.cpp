// The values the scan screens derive from a stored recognition result, its search, its text
// preview and its day group (in Stockholm time, where the clocks change).
#include <gtest/gtest.h>

#include <cmath>

#include "scans/scanned_document.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace scanned_document_test {

namespace {

ScannedDocument doc(DocMap data) { return ScannedDocument(QStringLiteral("d1"), std::move(data)); }

ScannedDocumentRef ref(const QString& id, DocMap data) {
  return std::make_shared<const ScannedDocument>(id, std::move(data));
}

// An empty list still leaves a "pages" entry in the map. That differs from having no annotation:
// the first counts as 0 pages, the second as 1.
DocMap annotation(DocList pages) { return DocMap{{"fullTextAnnotation", DocMap{{"pages", std::move(pages)}}}}; }

DocMap languagePage(const char* code) {
  return DocMap{{"property", DocMap{{"detectedLanguages", DocList{DocMap{{"languageCode", code}}}}}}};
}

// The local time depends on the process time zone at the moment of the call, so a test that relies
// on a given zone must set it first.
QDateTime local(int y, int m, int d, int h = 0, int min = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

DocMap detectedOn(const QDateTime& at) { return DocMap{{"metadata", DocMap{{"detectedAt", DocValue(at)}}}}; }

// The no-break space must count as white space in trimming, word counting and search queries
// alike.
const QString nbsp = QStringLiteral("\u00A0");

}  // namespace

TEST(ScannedDocument, TextTitleLinesAndWords) {
  struct Case {
    const char* name;
    DocMap data;
    QString text;
    bool hasText;
    QString firstLine;
    int words;
  };
  // Twelve units long: the outer two are trimmed off, and mid(1, 10) in the table is the rest,
  // "Faktura", the inner no-break space and "nr". The inner space stays in the line but separates
  // two words.
  const QString padded = nbsp + "Faktura" + nbsp + "nr" + nbsp;
  const QString twoNbsp = nbsp + nbsp;
  // Only an empty or non-string text gives way to the annotation's text. A blank one is returned
  // unchanged, though it counts as no text and has no first line. The first line is trimmed at its
  // ends only, so "a  b" keeps its double space.
  const Case cases[] = {
      {"empty text falls back to the annotation", {{"text", ""}, {"fullTextAnnotation", DocMap{{"text", "One two\nthree"}}}},
       "One two\nthree", true, "One two", 3},
      {"blank text is kept but is no text", {{"text", "   "}, {"fullTextAnnotation", DocMap{{"text", "x"}}}}, "   ", false, "", 0},
      {"first line skips blank lines", {{"text", "\n   \n  Referral 12  \nmore"}}, "\n   \n  Referral 12  \nmore", true,
       "Referral 12", 3},
      {"runs of white space separate words", {{"text", " a  b\n\nc "}}, " a  b\n\nc ", true, "a  b", 3},
      {"a no-break space trims and separates", {{"text", padded}}, padded, true, padded.mid(1, 10), 2},
      {"no-break spaces alone are no text", {{"text", twoNbsp}}, twoNbsp, false, "", 0},
      {"a numeric text falls back to an empty annotation text", {{"text", 7}, {"fullTextAnnotation", DocMap{{"text", ""}}}}, "",
       false, "", 0},
      {"nothing at all", {}, "", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScannedDocument d = doc(c.data);
    EXPECT_EQ(d.text(), c.text);
    EXPECT_EQ(d.hasText(), c.hasText);
    EXPECT_EQ(d.firstTextLine(), c.firstLine);
    EXPECT_EQ(d.wordCount(), c.words);
  }
}

TEST(ScannedDocument, PagesConfidenceAndLanguage) {
  struct Case {
    const char* name;
    DocMap data;
    int pages;
    int confidence;
    QString language;
  };
  // Carries a confidence on both levels. The overall 0.874 gives 87; had the page been used, the
  // result would be 20.
  DocMap given = annotation({DocMap{{"confidence", 0.2}}});
  given.insert("confidence", 0.874);
  given.insert("language", "sv");
  // A language that is not a string blocks languageCode, so "uk" is passed over and the first
  // page's "de" is shown as "DE".
  DocMap numericLanguage = annotation({languagePage("de")});
  numericLanguage.insert("language", 7);
  numericLanguage.insert("languageCode", "uk");
  // Confidence is the overall value, else the mean of the pages that have a number, else 95, and
  // is kept within 0 to 100. In the four-entry list every entry counts as a page, even the string,
  // but the mean uses only two: (0.9 + 0.8) / 2 gives 85. For rounding, 0.125 is 12.5 percent and
  // becomes 13. The last row shows that only the first page is asked for a language code.
  const Case cases[] = {
      {"no annotation", {}, 1, 95, "\u2014"},
      {"an empty pages list", annotation({}), 0, 95, "\u2014"},
      {"pages that are not a list", {{"fullTextAnnotation", DocMap{{"pages", "x"}}}}, 1, 95, "\u2014"},
      {"above one", {{"confidence", 1.2}}, 1, 100, "\u2014"},
      {"below zero", {{"confidence", -0.1}}, 1, 0, "\u2014"},
      {"an integer", {{"confidence", 1}}, 1, 100, "\u2014"},
      {"the overall value wins over the pages, language as given", given, 1, 87, "SV"},
      {"the mean of the pages that have one",
       annotation({DocMap{{"confidence", 0.9}}, DocMap{{"confidence", 0.8}}, DocMap{}, "not a page"}), 4, 85, "\u2014"},
      {"no page has one", annotation({DocMap{{"confidence", "high"}}}), 1, 95, "\u2014"},
      {"halves round away from zero", {{"confidence", 0.125}}, 1, 13, "\u2014"},
      {"a NaN counts as no value", {{"confidence", std::nan("")}}, 1, 95, "\u2014"},
      {"only languageCode", {{"languageCode", "uk"}}, 1, 95, "UK"},
      {"a numeric language skips languageCode but not the pages", numericLanguage, 1, 95, "DE"},
      {"an empty language falls to the pages", [] {
         DocMap m = annotation({languagePage("pl")});
         m.insert("language", "");
         return m;
       }(), 1, 95, "PL"},
      {"a first page without a code", annotation({DocMap{}, languagePage("pl")}), 2, 95, "\u2014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScannedDocument d = doc(c.data);
    EXPECT_EQ(d.pageCount(), c.pages);
    EXPECT_EQ(d.confidencePct(), c.confidence);
    EXPECT_EQ(d.language(), c.language);
  }
}

TEST(ScannedDocument, FileNamesAndTitles) {
  struct Case {
    DocValue file;
    QString uri;
    QString name;
  };
  const Case cases[] = {
      {"gs://bucket/users/u1/scans/abc.jpg", "gs://bucket/users/u1/scans/abc.jpg", "abc.jpg"},
      {"abc", "abc", "abc"},
      {42, "", ""},
      {DocValue(), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri.toStdString());
    // A null file stands for a map without the key, not for a key holding null.
    const ScannedDocument d = doc(c.file.isNull() ? DocMap{} : DocMap{{"file", c.file}});
    EXPECT_EQ(d.gsUri(), c.uri);
    EXPECT_EQ(d.filename(), c.name);
  }
  // The title is tried in order: the first line of text, trimmed, then the file name, then the
  // caller's fallback. Blank text does not stop the search.
  EXPECT_EQ(doc({{"text", " Hello \nworld"}, {"file", "gs://b/x.jpg"}}).displayTitle("fallback"), "Hello");
  EXPECT_EQ(doc({{"text", "  "}, {"file", "gs://b/x.jpg"}}).displayTitle("fallback"), "x.jpg");
  EXPECT_EQ(doc({{"text", "  "}}).displayTitle("fallback"), "fallback");
}

TEST(ScannedDocument, DetectionTimeOnlyFromATimestamp) {
  // Set before any local time is worked out, since the expected hour below holds only in this
  // zone.
  ScopedTimeZone tz("Europe/Stockholm");
  const QDateTime at = QDateTime(QDate(2024, 3, 7), QTime(10, 0), Qt::UTC);
  const std::optional<QDateTime> detected = doc(detectedOn(at)).detectedAt();
  ASSERT_TRUE(detected.has_value());
  EXPECT_EQ(*detected, at);
  // Comparing two QDateTime values compares the moments, whatever their zones, so the conversion
  // to local time needs its own check. On 7 March Stockholm is one hour ahead of UTC, so 10:00
  // becomes 11:00.
  EXPECT_EQ(detected->time(), QTime(11, 0));

  // The string and the number name the same moment as above, the number in milliseconds since the
  // epoch. Neither is parsed: the value must have the timestamp type.
  for (const DocValue& other : {DocValue("2024-03-07T10:00:00Z"), DocValue(1709805600000), DocValue(DocMap{}), DocValue()}) {
    SCOPED_TRACE(other.toDebugString().toStdString());
    EXPECT_EQ(doc({{"metadata", DocMap{{"detectedAt", other}}}}).detectedAt(), std::nullopt);
  }
  // Here the metadata itself is not a map, which must also give no time.
  EXPECT_EQ(doc({{"metadata", "2024-03-07"}}).detectedAt(), std::nullopt);
}

TEST(ScannedDocument, SearchLooksOnlyAtTheText) {
  const ScannedDocumentRef invoice = ref("a", {{"text", "Faktura 2024-11\nBelopp 300 kr"}});
  const ScannedDocumentRef named = ref("b", {{"text", "Remiss"}, {"file", "gs://b/faktura.jpg"}});
  const ScannedDocumentRef other = ref("c", {{"text", "Hälsodeklaration FAKTURAN"}});
  const ScannedDocumentList all{invoice, named, other};

  // The query is trimmed and compared without regard to case, and no-break spaces are trimmed as
  // well.
  EXPECT_TRUE(invoice->matchesSearchQuery(" FAKTURA "));
  EXPECT_TRUE(invoice->matchesSearchQuery(QString(nbsp + "faktura" + nbsp)));
  // The word is only in the file name, which the search does not read.
  EXPECT_FALSE(named->matchesSearchQuery("faktura"));
  // A blank query is empty after trimming and matches every document, so the filter below returns
  // the full list.
  EXPECT_TRUE(named->matchesSearchQuery("  "));

  // Matches keep their order in the list. "FAKTURAN" is found because part of a word is enough.
  EXPECT_EQ(ScannedDocumentListProjection::filter(all, " FAKTURA "), (ScannedDocumentList{invoice, other}));
  EXPECT_EQ(ScannedDocumentListProjection::filter(all, " \n"), all);
  EXPECT_TRUE(ScannedDocumentListProjection::filter(all, "röntgen").isEmpty());
}

TEST(ScannedDocument, PreviewCutsAt140UnitsWithoutBreakingACharacter) {
  const QString a140(140, QLatin1Char('a'));
  const QString emoji = QStringLiteral("\U0001F9B7");  // two UTF-16 units
  struct Case {
    const char* name;
    QString text;
    QString preview;
  };
  // The limit counts UTF-16 units, and the ellipsis comes on top of it. After 139 letters the
  // emoji takes units 140 and 141, so a cut at 140 would split it; it is dropped whole and 139
  // letters remain. After 138 letters it ends exactly at 140 and stays.
  const Case cases[] = {
      {"140 units stay whole", a140, a140},
      {"141 units are cut", a140 + "b", a140 + "\u2026"},
      {"a pair across the cut goes whole", QString(139, QLatin1Char('a')) + emoji + "b", QString(139, QLatin1Char('a')) + "\u2026"},
      {"a pair before the cut stays", QString(138, QLatin1Char('a')) + emoji + "b", QString(138, QLatin1Char('a')) + emoji + "\u2026"},
      {"blank text has none", "  \n ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(doc({{"text", c.text}}).previewText(), c.preview);
  }
}

TEST(ScannedDocument, DayGroupsFollowCalendarDatesAcrossClockChanges) {
  ScopedTimeZone tz("Europe/Stockholm");
  struct Case {
    const char* name;
    QDateTime now;
    std::optional<QDateTime> detected;
    ScannedDocumentDateBucket bucket;
  };
  using B = ScannedDocumentDateBucket;
  const QDateTime noon = local(2025, 6, 10, 12);
  // Groups go by local calendar date, not by elapsed time. Midnight at the start of 9 June is 36
  // hours before noon on the 10th and still yesterday, while one minute earlier falls under
  // earlier. A future day is also earlier. Across the spring change the two midnights are only 23
  // hours apart, so counting full 24-hour days would put 30 March under today.
  const Case cases[] = {
      {"start of today", noon, local(2025, 6, 10, 0, 0), B::today},
      {"end of today", noon, local(2025, 6, 10, 23, 59), B::today},
      {"start of yesterday", noon, local(2025, 6, 9, 0, 0), B::yesterday},
      {"end of yesterday", noon, local(2025, 6, 9, 23, 59), B::yesterday},
      {"two days ago", noon, local(2025, 6, 8, 23, 59), B::earlier},
      {"a future day", noon, local(2025, 6, 11, 0, 0), B::earlier},
      {"no detection time", noon, std::nullopt, B::earlier},
      // The day after the clocks went forward (30 March had 23 hours).
      {"day after spring change", local(2025, 3, 31, 8), local(2025, 3, 30, 0, 30), B::yesterday},
      {"day after spring change, late", local(2025, 3, 31, 8), local(2025, 3, 30, 23, 59), B::yesterday},
      // The day after the clocks went back (26 October had 25 hours).
      {"day after autumn change", local(2025, 10, 27, 8), local(2025, 10, 26, 0, 30), B::yesterday},
      {"two days after autumn change", local(2025, 10, 28, 8), local(2025, 10, 26, 23, 30), B::earlier},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing time is given as an empty map, with no metadata at all.
    const ScannedDocument d = doc(c.detected ? detectedOn(*c.detected) : DocMap{});
    EXPECT_EQ(d.displayDateBucketAt(c.now), c.bucket);
  }
  // Without a detection time a document sits on the epoch's day, which is today only then.
  EXPECT_EQ(doc({}).displayDateBucketAt(scanned_document::fallbackScannedDocumentDetectedAt().addSecs(3600)),
            ScannedDocumentDateBucket::today);
}

}  // namespace scanned_document_test
