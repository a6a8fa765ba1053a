/*
 * Checks how a message catalogue is chosen, how widgets find it and how its texts are filled in. A
 * locale or language code is looked up to give a catalogue object, or an exception if the language
 * is not supported. A scope installed on a widget holds such a catalogue, and a lookup from a
 * widget climbs its parents to the nearest scope. The last tests call message methods directly and
 * compare whole lines in the four languages, including plural forms.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/app_localizations_languages.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace catalogue_test {

TEST(LookupAppLocalizations, GivesTheCatalogueOfTheCanonicalLanguage) {
  struct Case {
    QLocale locale;
    const char* localeName;
  } cases[] = {
      {QLocale("en_US"), "en"},
      {QLocale("sv_FI"), "sv"},
      {QLocale("uk_UA"), "uk"},
      {QLocale("ar_EG"), "ar"},
  };
  for (const auto& c : cases) {
    const auto catalogue = lookupAppLocalizations(c.locale);
    EXPECT_EQ(catalogue->localeName(), QLatin1String(c.localeName));
  }
  // The cast checks the class itself, not just the name it reports. The temporary returned by the
  // lookup lives to the end of the statement, so the pointer from get() is still valid during the
  // cast.
  EXPECT_NE(dynamic_cast<AppLocalizationsSv*>(lookupAppLocalizations(QStringLiteral("sv")).get()), nullptr);
  EXPECT_NE(dynamic_cast<AppLocalizationsAr*>(lookupAppLocalizations(QLocale("ar")).get()), nullptr);
}

TEST(LookupAppLocalizations, AnUnsupportedLocaleFailsNamingIt) {
  // A code given as text has to match exactly: "sv_SE" fails here, although a QLocale for Swedish
  // with a country is accepted above. The deprecated "iw" is refused like other unsupported
  // languages.
  for (const QString& code : {QStringLiteral("de"), QStringLiteral("iw"), QStringLiteral("sv_SE"),
                              QString()}) {
    try {
      lookupAppLocalizations(code);
      // Reached only when the lookup did not throw. An exception of another type is not caught
      // here and fails the test too.
      ADD_FAILURE() << "no failure for " << code.toStdString();
    } catch (const UnsupportedLocaleException& e) {
      EXPECT_TRUE(e.message().contains('"' + code + '"')) << e.message().toStdString();
    }
  }
  EXPECT_THROW(lookupAppLocalizations(QLocale(QLocale::German, QLocale::Austria)), UnsupportedLocaleException);
}

TEST(AppLocalizationsDelegate, SupportsTheFourLanguagesWhateverTheCountry) {
  const auto& delegate = AppLocalizationsDelegate::instance();
  EXPECT_TRUE(delegate.isSupported(QLocale("sv_FI")));
  EXPECT_TRUE(delegate.isSupported(QLocale("ar_SA")));
  EXPECT_TRUE(delegate.isSupported(QLocale("uk")));
  EXPECT_FALSE(delegate.isSupported(QLocale("de_DE")));
  EXPECT_FALSE(delegate.isSupported(QLocale("he_IL")));
  EXPECT_EQ(delegate.load(QLocale("sv_FI"))->localeName(), "sv");
  EXPECT_FALSE(delegate.shouldReload(delegate));
  // The comparison depends on order: this list is alphabetical.
  EXPECT_EQ(AppLocalizations::supportedLanguageCodes(), (QStringList{"ar", "en", "sv", "uk"}));
}

TEST(AppLocalizationsOf, FindsTheNearestScopeAndNoneOutside) {
  // The root owns the page and the page owns the label, so a lookup from the label climbs through
  // both. The widget named outside has no parent and so never reaches the root's scope.
  QWidget root;
  auto* page = new QWidget(&root);
  auto* label = new QLabel(page);
  QWidget outside;
  EXPECT_EQ(AppLocalizations::of(label), nullptr);

  AppLocalizationsScope::install(&root, lookupAppLocalizations(QStringLiteral("sv")));
  EXPECT_EQ(AppLocalizations::of(label)->localeName(), "sv");
  EXPECT_EQ(AppLocalizations::of(&root)->localeName(), "sv");
  EXPECT_EQ(AppLocalizations::of(&outside), nullptr);
  // A null widget is allowed and finds nothing.
  EXPECT_EQ(AppLocalizations::of(nullptr), nullptr);

  // A dialog parented to a page is inside the scope; an inner scope wins.
  auto* dialog = new QDialog(page);
  EXPECT_EQ(AppLocalizations::of(dialog)->localeName(), "sv");
  AppLocalizationsScope::install(page, lookupAppLocalizations(QStringLiteral("ar")));
  EXPECT_EQ(AppLocalizations::of(dialog)->localeName(), "ar");
  // The lookup only climbs, so a scope on the page does not affect the root above it.
  EXPECT_EQ(AppLocalizations::of(&root)->localeName(), "sv");

  // Installing again replaces the catalogue instead of stacking scopes.
  auto* scope = AppLocalizationsScope::install(&root, lookupAppLocalizations(QStringLiteral("uk")));
  // The same pointer comes back: the scope object on the root stays and only its catalogue
  // changes.
  EXPECT_EQ(AppLocalizationsScope::install(&root, lookupAppLocalizations(QStringLiteral("en"))), scope);
  EXPECT_EQ(AppLocalizations::of(&root)->localeName(), "en");

  // A scope that goes, alone or with its host, is found no more.
  delete AppLocalizationsScope::on(page);
  // With the page's own scope gone, the climb from the dialog goes on to the root, whose catalogue
  // is English since the second install.
  EXPECT_EQ(AppLocalizations::of(dialog)->localeName(), "en");
  auto* inner = new QWidget(page);
  AppLocalizationsScope::install(inner, lookupAppLocalizations(QStringLiteral("ar")));
  delete inner;
  // A scope remembered by its widget's address could be found for a new widget placed where the
  // deleted one was. Twenty tries make such reuse likelier. on() looks at the widget alone and
  // gives null, while of() climbs to the root's English.
  for (int i = 0; i < 20; ++i) {
    const std::unique_ptr<QWidget> next = std::make_unique<QWidget>(page);  // may take the freed address
    EXPECT_EQ(AppLocalizationsScope::on(next.get()), nullptr);
    EXPECT_EQ(AppLocalizations::of(next.get())->localeName(), "en");
  }
}

// Braces and single quotes have a meaning in message patterns, so the file name contains both:
// they have to come out as plain text.
TEST(Messages, TextParametersAreInsertedAsGiven) {
  struct Case {
    const char* language;
    const char* expected;
  } cases[] = {
      {"en", "Recording: a {b} 'c'.wav"},
      {"sv", "Inspelning: a {b} 'c'.wav"},
      {"uk", "Запис: a {b} 'c'.wav"},
      {"ar", "التسجيل: a {b} 'c'.wav"},
  };
  for (const auto& c : cases) {
    const auto catalogue = lookupAppLocalizations(QString::fromLatin1(c.language));
    // The expected texts hold letters outside Latin-1 and are therefore decoded as UTF-8; the
    // language codes above are plain ASCII.
    EXPECT_EQ(catalogue->recording_detail_page_recordingFilename(QStringLiteral("a {b} 'c'.wav")),
              QString::fromUtf8(c.expected));
  }
}

// Counts inside a longer text take the form their number asks for ("1 recording", never
// "1 recordings"), with the text around them kept.
TEST(Messages, CountsInsideALineArePluralised) {
  // Arabic needs the most rows: 1 and 2 are written as words without a digit, 3 takes the plural
  // used for small numbers, and 11 takes another form again.
  struct Case {
    const char* language;
    int total;
    const char* expected;
  } cases[] = {
      {"en", 1, "1 recording · 0 processing"},
      {"en", 2, "2 recordings · 0 processing"},
      {"sv", 1, "1 inspelning · 0 bearbetas"},
      {"sv", 5, "5 inspelningar · 0 bearbetas"},
      {"ar", 1, "تسجيل واحد · 0 قيد المعالجة"},
      {"ar", 2, "تسجيلان · 0 قيد المعالجة"},
      {"ar", 3, "3 تسجيلات · 0 قيد المعالجة"},
      {"ar", 11, "11 تسجيلًا · 0 قيد المعالجة"},
  };
  for (const auto& c : cases) {
    const auto catalogue = lookupAppLocalizations(QString::fromLatin1(c.language));
    // The first argument is the total, which picks the noun's form; the second is the number being
    // processed, kept at 0 here.
    EXPECT_EQ(catalogue->recordings_tab_subtitle(c.total, 0), QString::fromUtf8(c.expected)) << c.language << c.total;
  }
  const auto english = lookupAppLocalizations(QStringLiteral("en"));
  EXPECT_EQ(english->fbQuestions_coreFieldsNote(1), "Always present · 1 field · cannot be removed");
  EXPECT_EQ(english->fbQuestions_coreFieldsNote(5), "Always present · 5 fields · cannot be removed");
}

}  // namespace catalogue_test
