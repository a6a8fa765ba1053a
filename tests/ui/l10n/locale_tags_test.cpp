/*
 * Checks the helpers that turn locales into language tags and pick the app's locale. Outdated
 * language and region codes are replaced by current ones, and the language-and-country tags are
 * built on that. The device tags read a process-wide device locale, which a guard overrides for
 * one test. The resolution tests then combine a chosen locale with the device's preferred
 * languages and derive the layout direction.
 */
#include <gtest/gtest.h>

#include "ui/l10n/device_locale.h"
#include "ui/l10n/language_codes.h"
#include "ui/l10n/locale_resolution.h"
#include "ui/l10n/locale_service.h"
#include "ui/l10n/locale_tags.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace locale_tags_test {

namespace {

// Restores the device locale at the end of a test.
struct DeviceLocaleGuard {
  explicit DeviceLocaleGuard(const QLocale& locale) { l10n::setDeviceLocaleForTesting(locale); }
  // Runs on an early return too, so the override does not leak into later tests. It clears the
  // override rather than putting back an earlier one, so guards cannot be nested.
  ~DeviceLocaleGuard() { l10n::setDeviceLocaleForTesting(std::nullopt); }
};

}  // namespace

TEST(LanguageCodes, DeprecatedCodesAreReplacedByTheirCurrentOnes) {
  const std::pair<const char*, const char*> languages[] = {
      {"iw", "he"}, {"in", "id"}, {"mo", "ro"}, {"ji", "yi"}, {"drh", "khk"},
      {"sv", "sv"}, {"en", "en"}, {"uk", "uk"}, {"ar", "ar"}, {"tl", "tl"}, {"", ""},
  };
  for (const auto& [from, to] : languages) EXPECT_EQ(l10n::canonicalLanguageCode(from), to) << from;
  // Only outdated codes are replaced: "UK" is not turned into "GB" but comes back as given.
  const std::pair<const char*, const char*> regions[] = {
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"},
      {"SE", "SE"}, {"UK", "UK"},
  };
  for (const auto& [from, to] : regions) EXPECT_EQ(l10n::canonicalCountryCode(from), to) << from;
}

TEST(LocaleTags, TwoLetterTag) {
  // The tag is trimmed, cut at the first hyphen or underscore and then to two letters, with its
  // case kept. So "fil" becomes "fi" by plain cutting, and "-x" gives nothing because nothing
  // stands before the hyphen.
  const std::pair<const char*, const char*> cases[] = {
      {"zh_Hant_TW", "zh"}, {"fil", "fi"}, {"", ""},     {"   ", ""},     {" sv-SE ", "sv"},
      {"en", "en"},         {"EN-us", "EN"}, {"-x", ""}, {"x", "x"},
  };
  for (const auto& [tag, expected] : cases) EXPECT_EQ(locale_tags::twoLetterTag(tag), expected) << tag;
}

TEST(LocaleTags, LanguageCountryTag) {
  // Both parts are brought up to date, and a blank country drops the hyphen as well.
  struct Case {
    const char* language;
    const char* country;
    const char* expected;
  } cases[] = {
      {"en", "ZR", "en-CD"}, {"en", "", "en"},      {"en", "  ", "en"},
      {"iw", "IL", "he-IL"}, {"sv", " FI ", "sv-FI"}, {"mo", "MD", "ro-MD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(locale_tags::languageCountryTag(c.language, c.country), c.expected) << c.language << "/" << c.country;
  }
  EXPECT_EQ(locale_tags::languageCountryTag(QLocale("sv_FI")), "sv-FI");
  EXPECT_EQ(locale_tags::languageCountryTag(QLocale(QLocale::C)), "en");
}

TEST(LocaleTags, DeviceTagsFollowTheDeviceLocale) {
  DeviceLocaleGuard device(QLocale("sv_FI"));
  EXPECT_EQ(locale_tags::deviceLanguageTag(), "sv");
  EXPECT_EQ(locale_tags::deviceLanguageCountryTag(), "sv-FI");
  // Replaces the guard's override; its destructor clears this one just the same.
  l10n::setDeviceLocaleForTesting(QLocale("fil_PH"));
  // The short tag cuts "fil" to "fi", while the full tag keeps the three letters.
  EXPECT_EQ(locale_tags::deviceLanguageTag(), "fi");
  EXPECT_EQ(locale_tags::deviceLanguageCountryTag(), "fil-PH");
}

TEST(LocaleResolution, ChosenThenFirstSupportedDeviceLanguageThenEnglish) {
  struct Case {
    std::optional<QLocale> chosen;
    QStringList preferred;
    QLocale::Language expected;
  } cases[] = {
      {QLocale("ar"), {"sv-SE"}, QLocale::Arabic},
      {std::nullopt, {"de-DE", "sv-FI", "uk"}, QLocale::Swedish},
      {std::nullopt, {"uk_UA"}, QLocale::Ukrainian},
      {std::nullopt, {"de-DE", "fr"}, QLocale::English},
      {std::nullopt, {}, QLocale::English},
  };
  for (const auto& c : cases) {
    const QLocale resolved = l10n::resolveAppLocale(c.chosen, c.preferred);
    EXPECT_EQ(resolved.language(), c.expected) << c.preferred.join(',').toStdString();
    // The result is one of the supported locales themselves, so the device's country does not come
    // through.
    EXPECT_TRUE(LocaleService::supportedLocales().contains(resolved));
  }
}

TEST(LocaleResolution, OnlyArabicIsLaidOutRightToLeft) {
  for (const QLocale& locale : LocaleService::supportedLocales()) {
    const bool arabic = locale.language() == QLocale::Arabic;
    EXPECT_EQ(l10n::isRtl(locale), arabic);
    EXPECT_EQ(l10n::layoutDirection(locale), arabic ? Qt::RightToLeft : Qt::LeftToRight);
  }
}

}  // namespace locale_tags_test
