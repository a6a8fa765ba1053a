#include <gtest/gtest.h>

#include "odontogram/unicode_case.h"
#include "odontogram_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace unicode_case_test {

using unicode_case::CaseFoldedText;
using unicode_case::TextRange;

TEST(CaseFoldedText, FindsRangesOfTheOriginalText) {
  struct Case {
    QString text;
    QString needle;
    std::optional<TextRange> range;
  };
  const Case cases[] = {
      {QStringLiteral("Karies på 46"), QStringLiteral("KARIES PÅ 46"), TextRange{0, 12}},
      // Full folding: the matched text may be shorter or longer than the needle.
      {QStringLiteral("Herr Weiß, 46"), QStringLiteral("weiss"), TextRange{5, 4}},
      {QStringLiteral("HERR WEISS"), QStringLiteral("weiß"), TextRange{5, 5}},
      // A character whose lower-case form is longer does not shift what follows it.
      {QStringLiteral("İlker: karies"), QStringLiteral("KARIES"), TextRange{7, 6}},
      {QStringLiteral("ΣΊΣΥΦΟΣ"), QStringLiteral("σίσυφος"), TextRange{0, 7}},
      {QStringLiteral("КАРІЄС на 16"), QStringLiteral("карієс"), TextRange{0, 6}},
      // Offsets count UTF-16 code units (the symbol before the word is two).
      {QStringLiteral("𝐀 KARIES"), QStringLiteral("karies"), TextRange{3, 6}},
      // Half of a folded character is no match: "s" is not found in "ß".
      {QStringLiteral("aß"), QStringLiteral("s"), std::nullopt},
      {QStringLiteral("aßs"), QStringLiteral("s"), TextRange{2, 1}},
      {QStringLiteral("karies"), QString(), std::nullopt},
      {QString(), QStringLiteral("karies"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " / " + c.needle.toStdString());
    const std::optional<TextRange> found = CaseFoldedText(c.text).find(c.needle);
    ASSERT_EQ(found.has_value(), c.range.has_value());
    if (found) {
      EXPECT_EQ(found->start, c.range->start);
      EXPECT_EQ(found->length, c.range->length);
    }
  }
}

}  // namespace unicode_case_test
