// The read-only views of the Forms tab on a themed host: which language the tabs show when the
// selected one is off, the required column of core rows, the options line, the translation counts
// and columns, the Setup captions, the two-column breakpoint and the dashed outline's dashes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include "accounts/form_languages.h"
#include "forms/views/forms_page.h"
#include "forms/views/forms_page_kit.h"
#include "forms/views/forms_tabs.h"
#include "support/async_test.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_switch.h"
#include "ui/kv/kv_test_support.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace forms_tabs_test {

namespace {

// Builds the strip, the rows and the tabs straight from templates, without a page, a controller or
// a database, and reads the result back from labels and switches found by object name. Most tests
// start from twoLanguages() and change a copy of it, so an expected text or count follows from
// that form and the change. Several run a table of cases on one host, where earlier widgets stay
// in place; lookups therefore start at the new widget and not at the host.
HealthQuestion question(const QString& key, const QString& label, bool required = false, QStringList options = {}) {
  HealthQuestion q;
  q.key = key;
  q.label = label;
  q.required = required;
  q.options = std::move(options);
  // Having options is what makes it a choice question; without them the type keeps its default.
  if (!q.options.isEmpty()) q.type = HFQType::choice;
  return q;
}

// Swedish and English on, Ukrainian and Arabic off. Every language has the core questions; the
// custom "allergies" has one option, and its English label is blank.
HealthFormTemplate twoLanguages() {
  // Changes here shift the counts expected below: five core questions and "allergies" make six
  // rows, and the blank English label is the one missing translation.
  HealthFormTemplate t;
  t.id = QStringLiteral("t1");
  t.name = QStringLiteral("Adults");
  for (const QString& code : FormLanguages::codes()) {
    t.enabledLangs.insert(code, code == u"sv" || code == u"en");
    std::vector<HealthQuestion> list;
    for (const QString& key : FormCore::keys()) list.push_back(FormCore::defaultQuestionForLang(key, code));
    // The English label is two spaces and not an empty string, so a check that does not trim would
    // take it for a translation.
    list.push_back(question(QStringLiteral("allergies"), code == u"en" ? QStringLiteral("  ") : QStringLiteral("Allergier ") + code,
                            false, {QStringLiteral("Yes")}));
    t.questionsByLang.insert(code, list);
    t.titles.insert(code, QStringLiteral("Title ") + code);
  }
  return t;
}

// The default name is a null string, with which findChildren matches labels of whatever name.
QStringList labelTexts(const QWidget* root, const QString& name = {}) {
  QStringList out;
  for (const KvLabel* label : root->findChildren<KvLabel*>(name)) out << label->text();
  return out;
}

}  // namespace

TEST(FormsTabsTest, ADisabledLanguageIsHighlightedWhileTheTabsShowTheFirstEnabledOne) {
  kv_test::Host host;
  const HealthFormTemplate form = twoLanguages();
  QString chosen;
  // Ukrainian is selected although the form has it switched off, which is the case the whole test
  // is about.
  auto* strip = host.add(new FormsLangStrip(QStringLiteral("uk"), form.enabledLangs,
                                            [&](const QString& code) { chosen = code; }, host.root.get()));
  host.show();
  ASSERT_EQ(strip->pills().size(), 4);
  const QStringList order{"sv", "en", "uk", "ar"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(order[i].toStdString());
    EXPECT_EQ(strip->pills()[i]->objectName(), "formsLangPill_" + order[i]);
    EXPECT_EQ(FormsLangStrip::pillSelected(strip->pills()[i]), order[i] == u"uk");
    // A selected pill is not muted even when its language is off: "uk" counts as selected, "ar" as
    // muted, "sv" and "en" as neither.
    EXPECT_EQ(FormsLangStrip::pillMuted(strip->pills()[i]), order[i] == u"ar") << "a disabled pill that is not selected";
  }
  QTest::mouseClick(strip->pills()[3], Qt::LeftButton);
  EXPECT_EQ(chosen, "ar") << "a disabled language can be chosen";

  auto* questions = host.add(new FormsQuestionsTab(form, QStringLiteral("uk"), {}, host.root.get()));
  auto* messages = host.add(new FormsMessagesTab(form, QStringLiteral("uk"), host.root.get()));
  // "uk" is off, so the tabs go through the languages in order and stop at the first enabled one,
  // "sv". The strip keeps showing "uk" as chosen.
  EXPECT_EQ(questions->property("formsShownLanguage").toString(), "sv");
  EXPECT_EQ(messages->property("formsShownLanguage").toString(), "sv");
  EXPECT_TRUE(labelTexts(questions, QStringLiteral("formsQuestionLabel")).contains("Allergier sv"));
  EXPECT_TRUE(labelTexts(messages).contains("After submission · Svenska"));
}

TEST(FormsTabsTest, NamesAndThePersonalIdAreAlwaysRequiredOtherRowsFollowTheirFlag) {
  // core and key decide together: "firstname" is locked as a core row and free as a custom one.
  // For the rest the flag alone decides, as the two "email" cases show.
  struct Case {
    const char* key;
    bool core;
    bool flag;
    const char* shown;
    bool locked;
  };
  const Case cases[] = {
      {"firstname", true, false, "Required", true}, {"lastname", true, false, "Required", true},
      {"personalId", true, false, "Required", true}, {"email", true, false, "Optional", false},
      {"email", true, true, "Required", false},      {"phone", true, false, "Optional", false},
      {"firstname", false, false, "Optional", false},  // a custom row with a core-like key is not locked
      {"allergies", false, true, "Required", false},
  };
  kv_test::Host host;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.core ? " core" : " custom") + (c.flag ? " flag on" : " flag off"));
    auto* row = host.add(new FormsQuestionRow(question(QString::fromLatin1(c.key), QStringLiteral("Label"), c.flag),
                                              c.core, {}, host.root.get()));
    // The whole list is compared, so a second label of that name in the row would fail too.
    EXPECT_EQ(labelTexts(row, QStringLiteral("formsRequiredText")), QStringList{QString::fromLatin1(c.shown)});
    auto* toggle = row->findChild<KvSwitch*>(QStringLiteral("formsRequiredSwitch"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->props().value, QString::fromLatin1(c.shown) == u"Required");
    EXPECT_EQ(toggle->props().locked, c.locked);
    EXPECT_FALSE(toggle->props().onTap) << "read-only";
    // Core rows have no edit button, because there is nothing of their own to change from here;
    // custom rows have one.
    EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("formsEditQuestion")) != nullptr, !c.core);
  }
}

TEST(FormsTabsTest, TheOptionsLineKeepsThePluralWordAndTheEditButtonOpensTheBuilder) {
  // The word stays "options" even for a single one, so the line for one answer reads "1 options:
  // Yes".
  EXPECT_EQ(FormsQuestionRow::optionsText(question("smoker", "Smoker?", false, {"Yes"})), "1 options: Yes");
  EXPECT_EQ(FormsQuestionRow::optionsText(question("smoker", "Smoker?", false, {"Yes", "No"})), "2 options: Yes · No");
  // Without options the text is empty and not "0 options".
  EXPECT_EQ(FormsQuestionRow::optionsText(question("note", "Note")), "");

  kv_test::Host host(Brightness::Light, QSize(900, 900));
  // One counter for both ways into the builder: the edit button of the custom row and the dashed
  // button give 2 together.
  int opened = 0;
  auto* tab = host.add(new FormsQuestionsTab(twoLanguages(), QStringLiteral("sv"), [&] { ++opened; }, host.root.get()));
  host.show();
  // The row names end with the question's key, so the pattern counts them without listing the core
  // keys.
  EXPECT_EQ(tab->findChildren<QWidget*>(QRegularExpression("^formsCoreRow_")).size(), 5);
  auto* custom = tab->findChild<QWidget*>(QStringLiteral("formsCustomRow_allergies"));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(labelTexts(custom, QStringLiteral("formsQuestionOptions")), QStringList{"1 options: Yes"});
  QTest::mouseClick(custom->findChild<QWidget*>(QStringLiteral("formsEditQuestion")), Qt::LeftButton);
  QTest::mouseClick(tab->findChild<QWidget*>(QStringLiteral("formsDashedButton")), Qt::LeftButton);
  EXPECT_EQ(opened, 2);
}

TEST(FormsTabsTest, TheTranslationSummaryCountsTheShownLanguages) {
  HealthFormTemplate noneEnabled = twoLanguages();
  // With no language on, the summary and the columns fall back to all four instead of showing an
  // empty table.
  for (const QString& code : FormLanguages::codes()) noneEnabled.enabledLangs.insert(code, false);
  HealthFormTemplate twoMissing = twoLanguages();
  // Clears the English label of the first core question. With the blank "allergies" label that
  // makes two missing translations, and the plural wording.
  twoMissing.questionsByLang.find(QStringLiteral("en"))->at(0).label.clear();
  HealthFormTemplate complete = twoLanguages();
  // The last question is "allergies"; giving it an English label removes the single gap.
  complete.questionsByLang.find(QStringLiteral("en"))->back().label = QStringLiteral("Allergies");
  struct Case {
    const char* name;
    HealthFormTemplate form;
    int columns;
    const char* summary;
  };
  const Case cases[] = {
      {"one blank label", twoLanguages(), 2, "1 translation missing."},
      {"two", twoMissing, 2, "2 translations missing."},
      {"complete", complete, 2, "All 6 questions are translated in all 2 languages."},
      {"no language enabled", noneEnabled, 4, "All 6 questions are translated in all 4 languages."},
  };
  kv_test::Host host(Brightness::Light, QSize(900, 900));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* tab = host.add(new FormsTranslationsTab(c.form, host.root.get()));
    EXPECT_EQ(labelTexts(tab, QStringLiteral("formsTranslationsSummary")), QStringList{QString::fromUtf8(c.summary)});
    auto* header = tab->findChild<QWidget*>(QStringLiteral("formsTranslationsHeader"));
    ASSERT_NE(header, nullptr);
    // One heading for the question column and one per shown language: 3 labels with two languages,
    // 5 with four.
    EXPECT_EQ(labelTexts(header).size(), 1 + c.columns);
    EXPECT_EQ(tab->findChildren<QWidget*>(QRegularExpression("^formsTranslationsRow_")).size(), 6);
  }
  auto* tab = host.add(new FormsTranslationsTab(twoLanguages(), host.root.get()));
  auto* row = tab->findChild<QWidget*>(QStringLiteral("formsTranslationsRow_allergies"));
  ASSERT_NE(row, nullptr);
  // Swedish has a label and the languages that are off have no column, so one cell is left to be
  // marked.
  EXPECT_EQ(row->findChildren<QWidget*>(QStringLiteral("formsCellMissing")).size(), 1) << "the blank English label";
  EXPECT_TRUE(labelTexts(row).contains("Missing"));
}

TEST(FormsTabsTest, SetupCaptionsAndTheSubtitleFollowTheEnabledLanguages) {
  HealthFormTemplate none = twoLanguages();
  for (const QString& code : FormLanguages::codes()) none.enabledLangs.insert(code, false);
  HealthFormTemplate englishOnly = twoLanguages();
  // twoLanguages() has Swedish and English on, so switching Swedish off leaves English as the
  // first enabled language.
  englishOnly.enabledLangs.insert(QStringLiteral("sv"), false);
  englishOnly.titles.insert(QStringLiteral("uk"), QStringLiteral("   "));
  struct Case {
    const char* name;
    HealthFormTemplate form;
    const char* code;
    const char* subtitleEnd;
  };
  // The captions use the first enabled language. With none enabled they fall back to "sv", while
  // the subtitle still counts what is really on and says 0.
  const Case cases[] = {{"two", twoLanguages(), "sv", "· 2 languages"},
                        {"english only", englishOnly, "en", "· 1 language"},
                        {"none", none, "sv", "· 0 languages"}};
  kv_test::Host host(Brightness::Light, QSize(900, 900));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(FormsPage::subtitleFor(c.form).startsWith("Shown to patients via the waiting-room QR code"));
    EXPECT_TRUE(FormsPage::subtitleFor(c.form).endsWith(QString::fromUtf8(c.subtitleEnd)));
    auto* tab = host.add(new FormsSetupTab(c.form, host.root.get()));
    const QStringList texts = labelTexts(tab);
    const QString code = QString::fromLatin1(c.code);
    EXPECT_TRUE(texts.contains("Patient-facing title (" + code + ")")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Submit button (" + code + ")"));
    EXPECT_TRUE(texts.contains("Title " + code));
    // One switch per known language, including those that are off.
    EXPECT_EQ(tab->findChildren<KvSwitch*>(QStringLiteral("formsLanguageSwitch")).size(), 4);
  }
  auto* tab = host.add(new FormsSetupTab(englishOnly, host.root.get()));
  QStringList titles;
  for (const KvLabel* l : tab->findChildren<KvLabel*>(QStringLiteral("formsLanguageTitle"))) titles << l->text();
  // The list keeps the fixed order sv, en, uk, ar whatever is enabled. The Ukrainian title is
  // three spaces, which counts as blank.
  EXPECT_EQ(titles, (QStringList{"Title sv", "Title en", "—", "Title ar"})) << "a blank title shows the dash";
  EXPECT_EQ(labelTexts(tab, QStringLiteral("formsFieldValue")), (QStringList{"Adults", "Title en", "—"}));
}

TEST(FormsTabsTest, MessagesFallBackToTheDefaultHeading) {
  HealthFormTemplate form = twoLanguages();
  form.thankYouBodyByLang.insert(QStringLiteral("sv"), QStringLiteral("Vi ses snart."));
  // Stored as an empty string and not left out, so the fallback has to look at the text and not
  // just at whether there is an entry.
  form.thankYouHeadingByLang.insert(QStringLiteral("sv"), QString());
  kv_test::Host host;
  auto* tab = host.add(new FormsMessagesTab(form, QStringLiteral("sv"), host.root.get()));
  // The field shows a dash for the missing heading, so staff see that nothing was entered, while
  // the preview below shows the default that patients get.
  EXPECT_EQ(labelTexts(tab, QStringLiteral("formsFieldValue")), (QStringList{"—", "Vi ses snart.", "—"}));
  EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("formsThanksHeading"))->text(), "Thank you!");
  EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("formsThanksBody"))->text(), "Vi ses snart.");
}

TEST(FormsTabsTest, TheSetupCardsStandSideBySideFrom720) {
  kv_test::Host host(Brightness::Light, QSize(1000, 1400));
  // Given the host as parent but not passed to add(), since the test sets the width itself for
  // each case.
  auto* tab = new FormsSetupTab(twoLanguages(), host.root.get());
  host.show();
  // 720 and 719 lie on either side of the breakpoint; 860 shows that wider tabs stay in two
  // columns.
  for (const auto& [width, side] : {std::pair{720, true}, std::pair{719, false}, std::pair{860, true}}) {
    SCOPED_TRACE(width);
    tab->setGeometry(0, 0, width, 1400);
    // Copied into w because a lambda could not capture a structured binding before C++20. The wait
    // lets the layout follow the new geometry before positions are read.
    ASSERT_TRUE(spinUntil([&, w = width] { return tab->columns()->width() == w; }));
    EXPECT_EQ(tab->columns()->isSideBySide(), side);
    QWidget* form = tab->findChild<QWidget*>(QStringLiteral("formsSetupFormCard"));
    QWidget* languages = tab->findChild<QWidget*>(QStringLiteral("formsSetupLanguagesCard"));
    if (side) {
      EXPECT_EQ(form->y(), languages->y()) << "aligned at the top";
      EXPECT_EQ(form->width(), languages->width());
      // The first card starts at the left edge, so the second one's x less the first one's width
      // is the gap between them.
      EXPECT_EQ(languages->x() - form->width(), FormsTwoColumn::kGap);
    } else {
      EXPECT_EQ(form->width(), width);
      EXPECT_EQ(languages->width(), width);
      // Stacked, the same gap separates the cards from top to bottom and both take the full width.
      EXPECT_EQ(languages->y(), form->height() + FormsTwoColumn::kGap);
    }
  }
}

TEST(FormsTabsTest, TheDashedOutlineStartsADashEvery12Pixels) {
  using Dashes = QList<QPair<double, double>>;
  // Dashes are 6 long and start at 0, 12 and 24; the last one ends exactly at 30.
  EXPECT_EQ(FormsDashedRRectPainter::dashes(30), (Dashes{{0, 6}, {12, 18}, {24, 30}}));
  // The dash starting at 12 would run to 18 but is cut at the length of 15.
  EXPECT_EQ(FormsDashedRRectPainter::dashes(15), (Dashes{{0, 6}, {12, 15}})) << "the last dash ends with the contour";
  // A repaint is asked for when the colour differs and not for an equal painter.
  EXPECT_TRUE(FormsDashedRRectPainter(Qt::red).shouldRepaint(FormsDashedRRectPainter(Qt::blue)));
  EXPECT_FALSE(FormsDashedRRectPainter(Qt::red).shouldRepaint(FormsDashedRRectPainter(Qt::red)));
  const QRectF box = FormsDashedRRectPainter(Qt::red).contour(QSizeF(100, 50)).boundingRect();
  // The inset is 0.75 on each side, so 100 by 50 becomes 98.5 by 48.5 and the stroke stays inside
  // the widget.
  EXPECT_EQ(box, QRectF(0.75, 0.75, 98.5, 48.5)) << "inset by half the stroke";
}

}  // namespace forms_tabs_test
