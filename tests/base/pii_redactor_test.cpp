#include <gtest/gtest.h>

#include "base/text/pii_redactor.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace pii_redactor_test {

TEST(PiiRedactor, NumbersAreRedactedByAsciiRules) {
  struct Case {
    const char* text;
    const char* redacted;
  } cases[] = {
      {"", ""},
      {"Pnr 19850101-1234 ok", "Pnr [REDACTED] ok"},
      {"Pnr 850101+1234.", "Pnr [REDACTED]."},
      {"Pnr 850101 1234", "Pnr [REDACTED]"},
      {"Pnr 850101\u00A01234", "Pnr [REDACTED]"},  // a no-break space is white space
      {"198501011234", "[REDACTED]"},
      {"born 1985 here", "born [REDACTED] here"},
      {"tooth 36 and 123", "tooth 36 and 123"},
      {"x1234", "x1234"},                            // a letter before the digits: no word boundary
      {"_1234 1234_", "_1234 1234_"},
      {"\u00c51234", "\u00c5[REDACTED]"},            // Å is no ASCII word character, so a boundary
      {"1234\u00e9", "[REDACTED]\u00e9"},
      {"\u0661\u0669\u0668\u0665\u0660\u0661\u0660\u0661-\u0661\u0662\u0663\u0664",  // Arabic-Indic
       "\u0661\u0669\u0668\u0665\u0660\u0661\u0660\u0661-\u0661\u0662\u0663\u0664"},
      {"\uFF11\uFF19\uFF18\uFF15", "\uFF11\uFF19\uFF18\uFF15"},  // full-width digits
      {"Call 1234 5678\n\n", "Call [REDACTED]"},
      {"1234", "[REDACTED]"},
      {"a [REDACTED] [REDACTED]  b", "a [REDACTED] b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PiiRedactor::redact(QString::fromUtf8(c.text), {}), QString::fromUtf8(c.redacted)) << c.text;
  }
}

TEST(PiiRedactor, ExtraTermsAreWholeWordsInAnyCase) {
  struct Case {
    const char* text;
    QStringList terms;
    const char* redacted;
  } cases[] = {
      {"Anna Svensson kom in", {"Anna", "Svensson"}, "[REDACTED] kom in"},
      {"Patienten heter anna SVENSSON", {"Anna", "Svensson"}, "Patienten heter [REDACTED]"},
      {"Annas tand, Svenssons", {"Anna", "Svensson"}, "Annas tand, Svenssons"},
      {"Anna-Karin", {"Anna"}, "[REDACTED]-Karin"},
      {"A is not redacted", {" A ", "", "is"}, "A [REDACTED] not redacted"},
      {"Jo Jo", {" Jo ", "jo", "Jo"}, "[REDACTED]"},
      // Names with letters beyond ASCII at either end are still found as whole words.
      {"Hej \u00c5sa \u00d6berg!", {"\u00c5sa", "\u00d6berg"}, "Hej [REDACTED] !"},  // merged markers keep one space
      {"Dr Lind\u00e9n h\u00e4r", {"Lind\u00e9n"}, "Dr [REDACTED] h\u00e4r"},
      {"\u00c5sas bok", {"\u00c5sa"}, "\u00c5sas bok"},
      // Special characters of a term are taken literally.
      {"O'Brien and O.Brien", {"O'Brien"}, "[REDACTED] and O.Brien"},
      {"Kim (x) Kim", {"(x)", "Kim"}, "[REDACTED]"},
      {"a.b axb", {"a.b"}, "[REDACTED] axb"},
      {"pnr 19850101-1234 Anna", {"19850101-1234", "Anna"}, "pnr [REDACTED]"},
  };
  for (const auto& c : cases) {
    QStringList terms;
    for (const QString& t : c.terms) terms << t;
    EXPECT_EQ(PiiRedactor::redact(QString::fromUtf8(c.text), terms), QString::fromUtf8(c.redacted)) << c.text;
  }
}

}  // namespace pii_redactor_test
