/*
 * Checks how the app's language choice is read from preferences, changed, stored and announced.
 * Each service works on an in-memory preference store through a repository, so a test can plant a
 * value before load() or inspect what setLocale() wrote. Having no current locale means that the
 * app follows the device. The label functions and the list of supported locales are static and
 * need no store.
 */
#include <gtest/gtest.h>

#include "base/prefs/preferences.h"
#include "ui/l10n/locale_service.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace locale_service_test {

namespace {

// Runs one load against a fresh store and gives the language code it led to, or nullopt when no
// language was taken. An absent stored value leaves the key unset, which is a different case from
// storing blank text.
std::optional<QString> loadedLanguage(const std::optional<QString>& stored) {
  MemoryPreferences prefs;
  if (stored) prefs.setString("appLocale", *stored);
  LocaleService service{LocalePreferencesRepo(prefs)};
  // load() gives a task; it has to be run to its end before current() is read.
  runTask(service.load());
  if (!service.current()) return std::nullopt;
  return QLocale::languageToCode(service.current()->language());
}

}  // namespace

TEST(LocaleService, LoadAcceptsOnlyTheCodeOfASupportedLanguage) {
  // The stored text is trimmed and its case ignored, so " SV " loads as "sv". A tag with a country
  // is refused as a whole and not cut down to its language.
  struct Case {
    std::optional<QString> stored;
    std::optional<QString> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" SV ", "sv"},
      {"ar", "ar"},
      {"Uk", "uk"},
      {"sv_SE", std::nullopt},
      {"sv-SE", std::nullopt},
      {"de", std::nullopt},
      {"swedish", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loadedLanguage(c.stored), c.expected) << c.stored.value_or("<absent>").toStdString();
  }
}

TEST(LocaleService, AnUnsupportedStoredValueIsIgnoredButKept) {
  MemoryPreferences prefs;
  prefs.setString("appLocale", "de");
  LocaleService service{LocalePreferencesRepo(prefs)};
  runTask(service.load());
  EXPECT_FALSE(service.current().has_value());
  // Loading does not clean up the store: the refused value is still there afterwards.
  EXPECT_EQ(prefs.getString("appLocale"), "de");
}

TEST(LocaleService, SetLocaleStoresTheSupportedLanguageOnly) {
  struct Case {
    QLocale chosen;
    QLocale::Language expectedLanguage;
    const char* stored;
  } cases[] = {
      {QLocale(QLocale::Swedish, QLocale::Finland), QLocale::Swedish, "sv"},
      {QLocale(QLocale::German, QLocale::Germany), QLocale::English, "en"},
      {QLocale("ar_EG"), QLocale::Arabic, "ar"},
      {QLocale("uk"), QLocale::Ukrainian, "uk"},
  };
  for (const auto& c : cases) {
    MemoryPreferences prefs;
    LocaleService service{LocalePreferencesRepo(prefs)};
    runTask(service.setLocale(c.chosen));
    ASSERT_TRUE(service.current().has_value());
    EXPECT_EQ(service.current()->language(), c.expectedLanguage);
    // The plain supported locale, not the chosen one with its country.
    EXPECT_EQ(*service.current(), LocaleService::supportedLocaleFor(c.chosen));
    EXPECT_EQ(prefs.getString("appLocale"), QString::fromLatin1(c.stored));
  }
}

TEST(LocaleService, ListenersHearEachRealChangeOnce) {
  MemoryPreferences prefs;
  LocaleService service{LocalePreferencesRepo(prefs)};
  // Declared before the subscription and so destroyed after it, which keeps the callback's
  // reference good.
  std::vector<std::optional<QLocale>> heard;
  auto subscription = service.locale().listen([&](const std::optional<QLocale>& l) { heard.push_back(l); });

  runTask(service.setLocale(std::nullopt));  // already following the device: nothing
  EXPECT_EQ(prefs.writes(), 0);
  runTask(service.setLocale(QLocale("sv_FI")));
  runTask(service.setLocale(QLocale("sv_SE")));  // same supported locale: nothing
  EXPECT_EQ(prefs.writes(), 1);
  runTask(service.setLocale(std::nullopt));
  // Going back to the device's language removes the key instead of storing a blank value.
  EXPECT_FALSE(prefs.contains("appLocale"));
  EXPECT_FALSE(service.current().has_value());

  // Four calls, two changes: to Swedish and back to the device. The value held at the time of
  // listening is not delivered, or there would be three entries.
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], LocaleService::supportedLocaleFor(QLocale("sv")));
  EXPECT_EQ(heard[1], std::nullopt);
}

TEST(LocaleService, LabelsOfTheSupportedLanguages) {
  struct Case {
    QLocale locale;
    const char* native;
    const char* english;
    const char* shortLabel;
  } cases[] = {
      {QLocale("en_GB"), "English", "English", "EN"},
      {QLocale("sv_FI"), "Svenska", "Swedish", "SV"},
      {QLocale("uk_UA"), "Українська", "Ukrainian", "UK"},
      {QLocale("ar_SA"), "العربية", "Arabic", "AR"},
      {QLocale("de_DE"), "English", "English", "EN"},  // unsupported: English
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LocaleService::nativeLanguageLabel(c.locale), QString::fromUtf8(c.native));
    EXPECT_EQ(LocaleService::languageLabel(c.locale), QString::fromUtf8(c.english));
    EXPECT_EQ(LocaleService::shortLabel(c.locale), QString::fromUtf8(c.shortLabel));
  }
  QStringList order;
  // The order counts too: English comes first here, unlike in the alphabetical list of language
  // codes that the catalogues give.
  for (const QLocale& l : LocaleService::supportedLocales()) order << QLocale::languageToCode(l.language());
  EXPECT_EQ(order, (QStringList{"en", "sv", "uk", "ar"}));
}

}  // namespace locale_service_test
