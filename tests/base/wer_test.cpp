#include <gtest/gtest.h>

#include "base/text/wer.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace wer_test {

TEST(Wer, WordErrorRates) {
  struct Case {
    const char* hypothesis;
    const char* reference;
    double rate;
  } cases[] = {
      {"the tooth is fine", "the tooth is fine", 0},
      {"The tooth, is FINE!", "the tooth is fine", 0},
      {"", "", 0},
      {"...", "  ", 0},
      {"", "one two three", 1},
      {"something", "", 1},
      {"word extra", "word", 1},
      {"a b c d", "a x c", 2.0 / 3},   // one substitution, one insertion
      {"a c", "a b c d", 0.5},         // two deletions
      {"x y z w", "a", 4},             // the rate can exceed 1
      {"b a", "a b", 1},               // order matters
      {"kl\u00e4m-tand", "kl\u00e4m tand", 0},
      {"tand\u00A036", "tand 36", 0},  // a no-break space separates words
      {"\u0663\u0666", "36", 1},       // Arabic-Indic digits are digits, but other ones
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(wer::wordErrorRate(QString::fromUtf8(c.hypothesis), QString::fromUtf8(c.reference)), c.rate)
        << c.hypothesis << " | " << c.reference;
  }
}

TEST(Wer, TokensKeepLettersAndDigitsOfAnyScript) {
  EXPECT_EQ(wer::_tokenize(QString::fromUtf8("\u00c5SA's tand\u2014nr 36\u00BD; \u0394\u03b5\u03bd\u03c4\u03b9")),
            (QStringList{QString::fromUtf8("\u00e5sa"), "s", "tand", "nr", QString::fromUtf8("36\u00BD"),
                         QString::fromUtf8("\u03b4\u03b5\u03bd\u03c4\u03b9")}));
}

}  // namespace wer_test
