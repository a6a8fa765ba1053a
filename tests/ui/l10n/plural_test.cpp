/*
 * Checks plural handling at three levels: the category a language gives a count, the form chosen
 * among those a message defines, and the finished text of a catalogue. The text cases go through
 * render, which turns a message name into a call on the catalogue looked up for the row's
 * language. The choice cases pass the defined forms as a bit mask, while the category cases pass
 * none, so no fallback can hide a wrong category. PrintTo makes a failed comparison show the
 * form's name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/plural.h"

namespace {

using l10n::PluralForm;
using l10n::pluralFormBit;

// The expected text is UTF-8 and is decoded as such before comparing; the language code is plain
// ASCII.
struct CountCase {
  const char* language;
  const char* message;
  int count;
  const char* expected;
};

// Catalogue messages are methods, so this table lets a row name one as text. A message used in a
// new row needs an entry here first.
QString render(const AppLocalizations& l10n, const QString& message, int count) {
  static const std::map<QString, std::function<QString(const AppLocalizations&, int)>> messages{
      {"home_appointmentsCount", [](const AppLocalizations& l, int n) { return l.home_appointmentsCount(n); }},
      {"home_subAppointments", [](const AppLocalizations& l, int n) { return l.home_subAppointments(n); }},
      {"home_subProcessing", [](const AppLocalizations& l, int n) { return l.home_subProcessing(n); }},
      {"odo_overview_savedSnack", [](const AppLocalizations& l, int n) { return l.odo_overview_savedSnack(n); }},
      {"odo_draftOverlayBanner", [](const AppLocalizations& l, int n) { return l.odo_draftOverlayBanner(n); }},
  };
  // at() throws for a name that isn't in the table, so a misspelt row fails instead of comparing
  // an empty text.
  return messages.at(message)(l10n, count);
}

}  // namespace

namespace l10n {
// GoogleTest finds this function through the namespace of its argument, so it must stand in l10n
// beside PluralForm, not in the unnamed namespace above.
void PrintTo(PluralForm form, std::ostream* os) {
  // Indexed by the enum's numeric value, so the order must match the enum: value 4 prints as
  // "one". A form inserted there needs its name at the same place here.
  static const char* names[] = {"=0", "=1", "=2", "zero", "one", "two", "few", "many", "other"};
  *os << names[static_cast<int>(form)];
}
}  // namespace l10n

// Goes the whole way from count to text. Ukrainian 12 ends in 2 but belongs to "many", as 12 to 14
// are excluded from "few", so it must give the same noun form as other "many" counts.
TEST(CountedMessages, TakeTheFormOfTheLanguagesPluralRules) {
  const CountCase cases[] = {
      {"en", "home_appointmentsCount", 1, "1 appointment"},
      {"en", "home_appointmentsCount", 0, "0 appointments"},
      {"en", "home_appointmentsCount", 21, "21 appointments"},
      {"en", "home_subProcessing", 1, "1 recording processing"},
      {"en", "odo_overview_savedSnack", 2, "Saved 2 findings to the odontogram"},
      {"en", "odo_draftOverlayBanner", 1,
       "1 AI draft marking from the recording — shown dashed, not yet saved"},
      {"sv", "home_subAppointments", 1, "1 bokning idag"},
      {"sv", "home_subAppointments", 0, "0 bokningar idag"},
      // Swedish has one text for every count.
      {"sv", "odo_overview_savedSnack", 1, "Sparade 1 fynd till odontogrammet"},
      {"sv", "odo_overview_savedSnack", 5, "Sparade 5 fynd till odontogrammet"},
      // Ukrainian: 21 is "one", 22 "few", 25 and 11 "many"; a message without a many form
      // falls back to its other form.
      {"uk", "home_appointmentsCount", 1, "1 прийом"},
      {"uk", "home_appointmentsCount", 21, "21 прийом"},
      {"uk", "home_appointmentsCount", 22, "22 прийоми"},
      {"uk", "home_appointmentsCount", 25, "25 прийомів"},
      {"uk", "home_appointmentsCount", 11, "11 прийомів"},
      {"uk", "odo_overview_savedSnack", 21, "Збережено 21 знахідку до одонтограми"},
      {"uk", "odo_overview_savedSnack", 3, "Збережено 3 знахідки до одонтограми"},
      {"uk", "odo_overview_savedSnack", 12, "Збережено 12 знахідок до одонтограми"},
      // Arabic: 1 and 2 without a number, 0 the other form (no zero form), 3–10 few, 11–99 many.
      {"ar", "home_appointmentsCount", 0, "0 موعد"},
      {"ar", "home_appointmentsCount", 1, "موعد واحد"},
      {"ar", "home_appointmentsCount", 2, "موعدان"},
      {"ar", "home_appointmentsCount", 3, "3 مواعيد"},
      {"ar", "home_appointmentsCount", 11, "11 موعدًا"},
      {"ar", "home_appointmentsCount", 100, "100 موعد"},
      {"ar", "odo_overview_savedSnack", 1, "تم حفظ نتيجة واحدة في مخطط الأسنان"},
      {"ar", "odo_overview_savedSnack", 2, "تم حفظ 2 من النتائج في مخطط الأسنان"},
      // The count is written as a plain integer: no digit grouping, no Arabic-Indic digits.
      {"en", "home_appointmentsCount", 12345, "12345 appointments"},
      {"ar", "home_subProcessing", 1000, "1000 تسجيل قيد المعالجة"},
  };
  for (const auto& c : cases) {
    const auto catalogue = lookupAppLocalizations(QString::fromLatin1(c.language));
    EXPECT_EQ(render(*catalogue, c.message, c.count), QString::fromUtf8(c.expected))
        << c.language << " " << c.message << " " << c.count;
  }
}

// The mask says which forms a message defines, and the result must be one of them. Ukrainian 21
// with =1, one and other skips =1, since the count isn't 1, and takes one by its category.
// Ukrainian 5 with only one and other has the category many, finds it undefined and ends at other.
TEST(PluralChoice, ExactFormsComeFirstThenTheCategoryThenOther) {
  const quint32 oneOther = pluralFormBit(PluralForm::One) | pluralFormBit(PluralForm::Other);
  // Defines both =1 and one, so a count of 1 matches twice and shows that the exact form wins.
  const quint32 exactOneAndOne = oneOther | pluralFormBit(PluralForm::Exact1);
  const quint32 zeroOther = pluralFormBit(PluralForm::Zero) | pluralFormBit(PluralForm::Other);
  // English puts 2 in the category other, yet a defined two form must serve it, as a zero form
  // serves 0.
  const quint32 twoOther = pluralFormBit(PluralForm::Two) | pluralFormBit(PluralForm::Other);
  const quint32 other = pluralFormBit(PluralForm::Other);
  struct Case {
    const char* language;
    qint64 count;
    quint32 forms;
    PluralForm expected;
  } cases[] = {
      {"uk", 1, exactOneAndOne, PluralForm::Exact1},
      {"uk", 21, exactOneAndOne, PluralForm::One},  // "=1" is for exactly 1 only
      {"en", 0, zeroOther, PluralForm::Zero},       // a zero form serves 0 even where 0 is "other"
      {"en", 2, twoOther, PluralForm::Two},
      {"ar", 0, oneOther, PluralForm::Other},       // category zero is not defined
      {"uk", 5, oneOther, PluralForm::Other},       // category many is not defined
      {"en", 1, other, PluralForm::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(l10n::choosePluralForm(QString::fromLatin1(c.language), c.count, c.forms), c.expected)
        << c.language << " " << c.count;
  }
}

// Tests the category alone, whatever forms a message has. Ukrainian 111 ends in 1, but its last
// two digits are 11, so it is many. Arabic 103 is few by its last two digits, while 102 is other,
// because two is for exactly 2.
TEST(PluralChoice, CategoriesFollowCldr) {
  struct Case {
    const char* language;
    // Must be 64 bits wide for the last row: cut to 32 bits, 5,000,000,001 becomes 705,032,705,
    // which ends in 5 and would be many instead of one.
    qint64 count;
    PluralForm expected;
  } cases[] = {
      {"en", 1, PluralForm::One},    {"en", 0, PluralForm::Other},  {"en", 21, PluralForm::Other},
      {"sv", 1, PluralForm::One},    {"sv", 2, PluralForm::Other},  {"uk", 1, PluralForm::One},
      {"uk", 21, PluralForm::One},   {"uk", 22, PluralForm::Few},   {"uk", 11, PluralForm::Many},
      {"uk", 111, PluralForm::Many}, {"uk", 0, PluralForm::Many},   {"ar", 0, PluralForm::Zero},
      {"ar", 1, PluralForm::One},    {"ar", 2, PluralForm::Two},    {"ar", 103, PluralForm::Few},
      {"ar", 11, PluralForm::Many},  {"ar", 102, PluralForm::Other},
      // Counts beyond 32 bits keep their category.
      {"uk", 5'000'000'001, PluralForm::One},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(l10n::pluralCategory(QString::fromLatin1(c.language), c.count), c.expected)
        << c.language << " " << c.count;
  }
}
