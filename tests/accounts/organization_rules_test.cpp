// The organisation-number rules, the dentist count and the clinic search hits.
#include <gtest/gtest.h>

#include "accounts/organization_rules.h"
#include "accounts/organization_suggestion.h"
#include "accounts/login/organization_suggestion_labels.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace organization_rules_test {

// Normalising only strips what is not an ASCII digit and does not judge the length, so a text that
// is too long or too short still gives its digits. "SE556677889901" loses its letters, keeps
// twelve digits and is therefore not valid.
TEST(OrganizationRules, OrganizationNumbersNormaliseToTheirDigitsAndNeedExactlyTen) {
  struct Case {
    const char* text;
    const char* normalized;
    bool valid;
  };
  const Case cases[] = {
      {"556677-8899", "5566778899", true},
      {"5566778899", "5566778899", true},
      {" 55 66 77 88 99 ", "5566778899", true},
      {"SE556677889901", "556677889901", false},  // twelve digits
      {"55667788", "55667788", false},            // eight
      {"556677-889", "556677889", false},         // nine
      {"55667788990", "55667788990", false},      // eleven
      {"abc-def", "", false},
      {"", "", false},
      {"٥٥٦٦٧٧٨٨٩٩", "", false},  // Arabic-Indic digits are not the digits 0 to 9
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalizeOrganizationId(QString::fromUtf8(c.text)), QString::fromUtf8(c.normalized));
    EXPECT_EQ(isValidOrganizationId(QString::fromUtf8(c.text)), c.valid);
  }
}

// Blanks around the number and a leading plus are accepted. Anything else that is not digits
// throughout gives none instead of a partial reading: "1 2" is not 1, "2.5" is not 2 and "0x10" is
// not 16. A number too large gives none too, not a capped value.
TEST(OrganizationRules, ADentistCountIsAWholeNumberOfAtLeastOne) {
  struct Case {
    const char* text;
    std::optional<qint64> count;
  };
  const Case cases[] = {
      {"3", 3},     {" 12 ", 12},     {"+4", 4},          {"1", 1},          {"0", std::nullopt},
      {"-2", std::nullopt}, {"2.5", std::nullopt}, {"2,0", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
      {"two", std::nullopt}, {"1 2", std::nullopt}, {"0x10", std::nullopt},
      {"99999999999999999999", std::nullopt},  // beyond a 64-bit whole number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(positiveDentistCountFrom(QString::fromUtf8(c.text)), c.count);
  }
}

TEST(OrganizationSuggestion, HitsAreTrimmedNamedAndNumberedWithFallbacks) {
  const auto full = OrganizationSuggestion::fromMap({{"id", "org1"},
                                                     {"name", "  Smile AB "},
                                                     {"organizationalId", " 5566778899 "},
                                                     {"address", "Storgatan 1"},
                                                     {"postalCode", "111 22"},
                                                     {"city", "Stockholm"}});
  EXPECT_EQ(full.id, "org1");
  EXPECT_EQ(full.name, "Smile AB");
  EXPECT_EQ(full.organizationalId, "5566778899");
  EXPECT_EQ(displayLabel(full), "Smile AB (5566778899)");
  // The parts are joined in the order address, postal code, city, whatever their order in the map.
  EXPECT_EQ(addressLine(full), "Storgatan 1, 111 22, Stockholm");

  // A name of blanks counts as missing once trimmed, and so does an empty number.
  const auto bare = OrganizationSuggestion::fromMap({{"id", "org2"}, {"name", "   "}, {"organizationalId", ""}});
  EXPECT_EQ(bare.name, "Unnamed clinic");
  EXPECT_EQ(bare.organizationalId, "org2") << "the id stands in for a missing number";
  EXPECT_FALSE(bare.address);
  EXPECT_EQ(addressLine(bare), "");

  // With no id there is nothing to stand in for the number, so both stay empty and reading the map
  // still succeeds.
  const auto noId = OrganizationSuggestion::fromMap({{"name", "X"}});
  EXPECT_EQ(noId.id, "");
  EXPECT_EQ(noId.organizationalId, "");

  // The blank address and the null postal code are left out along with their separators, so the
  // line is "Lund" and not ", , Lund".
  auto partial = OrganizationSuggestion::fromMap({{"id", "o"}, {"address", " "}, {"city", " Lund "}, {"postalCode", QVariant()}});
  EXPECT_EQ(addressLine(partial), "Lund");
}

}  // namespace organization_rules_test
