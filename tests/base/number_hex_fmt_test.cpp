/*
 * Compares number labels and hex text with tables of expected strings. Each number runs through
 * both label functions, so a row shows where the compact form and the amount form part and where
 * they agree. The hex tests cover accepted input, then values just past each limit, where a
 * RangeError must name the argument at fault.
 */
#include <gtest/gtest.h>

#include "base/errors/range_error.h"
#include "base/text/hex_fmt.h"
#include "base/text/number_fmt.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace number_hex_fmt_test {

// The compact form keeps three significant digits; the amount form keeps up to three decimals
// below a thousand and matches the compact form from there on. So 12.3456 gives "12.3" and
// "12.346". Rounding does not move an amount into the compact form: 999.9996 becomes "1,000",
// while 1000 itself becomes "1K".
TEST(NumberFmt, CompactAndAmountLabels) {
  struct Case {
    double value;
    const char* compact;
    const char* amount;
  } cases[] = {
      {0, "0", "0"},
      {12.3456, "12.3", "12.346"},
      {0.5, "0.5", "0.5"},
      {999, "999", "999"},
      {999.9996, "1K", "1,000"},
      {1000, "1K", "1K"},
      {1234, "1.23K", "1.23K"},
      {1235, "1.24K", "1.24K"},
      {15000, "15K", "15K"},
      {123456, "123K", "123K"},
      {999999, "1M", "1M"},
      {2500000, "2.5M", "2.5M"},
      {1234567890, "1.23B", "1.23B"},
      {-1234, "-1.23K", "-1.23K"},
      {-12.5, "-12.5", "-12.5"},
      {-999.5, "-1K", "-999.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(number_fmt::compactNumberLabel(c.value, "en"), c.compact);
    EXPECT_EQ(number_fmt::amountNumberLabel(c.value, "en"), c.amount);
  }
}

// Every interface language gets ICU's compact form and separators of its locale; Arabic in Latin
// digits.
TEST(NumberFmt, CompactAndAmountLabelsInEachLanguage) {
  struct Case {
    const char* locale;
    double value;
    const char* compact;
    const char* amount;
  } cases[] = {
      {"en", 1480, "1.48K", "1.48K"},
      {"en", 197000, "197K", "197K"},
      {"en", 12.3456, "12.3", "12.346"},
      {"sv", 1480, "1,48\u00A0tn", "1,48\u00A0tn"},
      {"sv", 197000, "197\u00A0tn", "197\u00A0tn"},
      {"sv", 2500000, "2,5\u00A0mn", "2,5\u00A0mn"},
      {"sv", 12.3456, "12,3", "12,346"},
      {"sv", -1234, "\u22121,23\u00A0tn", "\u22121,23\u00A0tn"},
      {"uk", 1480, "1,48\u00A0тис.", "1,48\u00A0тис."},
      {"uk", 2500000, "2,5\u00A0млн", "2,5\u00A0млн"},
      {"uk", 12.3456, "12,3", "12,346"},
      {"ar", 1480, "1.48\u00A0ألف", "1.48\u00A0ألف"},
      {"ar", 197000, "197\u00A0ألف", "197\u00A0ألف"},
      {"ar", 1234567890, "1.23\u00A0مليار", "1.23\u00A0مليار"},
      {"ar", 12.3456, "12.3", "12.346"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.value));
    // The expected texts hold no-break spaces before the suffix and, in Swedish, the minus sign
    // U+2212, so a plain space or an ASCII hyphen would not match.
    EXPECT_EQ(number_fmt::compactNumberLabel(c.value, c.locale), QString::fromUtf8(c.compact));
    EXPECT_EQ(number_fmt::amountNumberLabel(c.value, c.locale), QString::fromUtf8(c.amount));
  }
}

// The width is exact: 255 is "ff" in two digits and "00ff" in four. It may exceed the 16 digits
// that the largest qint64 needs, up to 64.
TEST(HexFmt, FixedWidthPadsAndRejectsOutOfRange) {
  struct Ok {
    qint64 value;
    int width;
    const char* text;
  } ok[] = {
      {255, 4, "00ff"},
      {0, 1, "0"},
      {255, 2, "ff"},
      {0xABCDEF, 6, "abcdef"},
      {std::numeric_limits<qint64>::max(), 16, "7fffffffffffffff"},
      {1, 64, "0000000000000000000000000000000000000000000000000000000000000001"},
  };
  for (const auto& c : ok) EXPECT_EQ(hex_fmt::lowerHexFixedWidth(c.value, c.width), c.text);

  // A value too wide is refused, not cut: 256 is 100 in hex and needs three digits. Widths 0 and
  // 65 lie just outside the accepted 1 to 64.
  struct Bad {
    qint64 value;
    int width;
    const char* argument;
    const char* message;  // checked when given
  } bad[] = {
      {256, 2, "value", "does not fit in 2 lowercase hex digits"},
      {16, 1, "value", "does not fit in 1 lowercase hex digits"},
      {-1, 4, "value", nullptr},
      {1, 0, "width", nullptr},
      {1, 65, "width", nullptr},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.value);
    try {
      hex_fmt::lowerHexFixedWidth(c.value, c.width);
      // Reached only when the call returns, since a throw skips it; without it a missing error
      // would pass unnoticed.
      ADD_FAILURE() << "no error for width " << c.width;
    } catch (const RangeError& e) {
      EXPECT_EQ(e.name(), c.argument);
      if (c.message) {
        EXPECT_EQ(e.message(), c.message);
      }
    }
  }
}

// Small bytes keep their leading zero, 15 giving "0f", so the text is twice as long as the list
// and an empty list gives empty text.
TEST(HexFmt, BytesTwoDigitsEachAndRangeChecked) {
  EXPECT_EQ(hex_fmt::lowerHexBytes({}), "");
  EXPECT_EQ(hex_fmt::lowerHexBytes({0, 1, 15, 16, 171, 255}), "00010f10abff");
  // The nearest integers outside 0 to 255. The bad byte comes second, after a valid one, so a
  // check of the first element alone would fail here.
  for (int b : {-1, 256}) {
    try {
      hex_fmt::lowerHexBytes({1, b});
      ADD_FAILURE() << b;
    } catch (const RangeError& e) {
      EXPECT_EQ(e.name(), "byte");
    }
  }
}

}  // namespace number_hex_fmt_test
