// The patient preview of a health form, offscreen over a plain window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QKeySequence>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <utility>
#include <vector>

#include "base/time/app_clock.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/health_form_preview.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_preview_test {

using namespace Qt::StringLiterals;

namespace {

// Drives the patient preview with mouse and key events and checks both what it shows and the
// answers held in its model. Tests build a template with question() and form(), place it in the
// fixture's window, find widgets by object name and act on them. Some changes show only after
// events have run, so a test waits with spinUntil before it looks a widget up again. The window
// gets its catalogue before a preview is made in it, and the test clock is shared state that is
// reset after each test.
HealthQuestion question(const QString& key, HFQType type, bool required, QStringList options = {},
                        std::optional<QString> inputType = std::nullopt) {
  HealthQuestion out;
  out.key = key;
  out.type = type;
  out.label = key;
  out.required = required;
  out.options = std::move(options);
  out.inputType = std::move(inputType);
  return out;
}

// Gives each code the same question list, so a switch of language meets the same keys on both
// sides. With no codes the loop never runs, and the template holds neither a language nor a
// question, whatever list was passed.
HealthFormTemplate form(std::initializer_list<const char*> enabledCodes, std::vector<HealthQuestion> questions) {
  HealthFormTemplate t;
  t.id = u"t1"_s;
  for (const char* code : enabledCodes) {
    t.enabledLangs.insert(QString::fromLatin1(code), true);
    t.questionsByLang.insert(QString::fromLatin1(code), questions);
  }
  return t;
}

class HealthFormPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The interface is English in all these tests, also where the form is Swedish or Arabic. That
    // lets a test tell the form's own language from the one around it.
    AppLocalizationsScope::install(&window, lookupAppLocalizations(u"en"_s));
    window.setProperty(ModalOverlay::kApplicationRootProperty, true);
    window.resize(1000, 1000);
    window.show();
  }
  // The clock is set through a static call, so a time fixed by one test would reach the next one.
  // The empty function is put back here even when an ASSERT has ended the test early.
  void TearDown() override { AppClock::setNowForTesting({}); }

  HealthFormPreview* preview(HealthFormTemplate t, std::optional<QString> initialLang = std::nullopt,
                             std::function<void(const QString&)> onLang = {}) {
    // The window is the parent and deletes the preview with itself, so a test only deletes one
    // when it wants it gone earlier.
    auto* p = new HealthFormPreview(std::move(t), std::move(initialLang), std::move(onLang), &window);
    p->resize(430, 900);
    p->show();
    return p;
  }
  template <typename T = QWidget>
  static T* named(QWidget* root, const QString& name) {
    // Old widgets can stay in the tree, hidden, under the same name as their replacements. Asking
    // for visibility up to root skips those, and works whether or not root itself is on the
    // screen. Null means that nothing by that name is shown, which tests use to check absence.
    for (T* w : root->findChildren<T*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  static void tap(QWidget* w) {
    // A fatal assertion returns from tap() only. The test that called it goes on with the failure
    // recorded, so a later step may fail as well.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  static bool missingShown(QWidget* root, const QString& key) {
    // False covers both a label that does not exist and one that is hidden, so a test need not
    // know how the mark is taken away.
    auto* message = named<QLabel>(root, u"healthPreviewRequired_"_s + key);
    return message && message->isVisibleTo(root);
  }

  QWidget window;
};

}  // namespace

TEST_F(HealthFormPreviewTest, AFailedSubmitMarksTheFieldUntilSomethingIsTyped) {
  // Only Swedish is enabled while the window is English, which is what makes the language of the
  // mark's text visible below.
  HealthFormPreview* p = preview(form({"sv"}, {question(u"name"_s, HFQType::string, true),
                                               question(u"note"_s, HFQType::string, false)}));
  auto* field = named<QLineEdit>(p, u"healthPreviewField_name"_s);
  ASSERT_NE(field, nullptr);
  // Three spaces must count as no answer. A check for an empty string alone would let this submit
  // through.
  QTest::keyClicks(field, u"   "_s);
  tap(named(p, u"healthPreviewSubmit"_s));

  ASSERT_TRUE(spinUntil([&] { return missingShown(p, u"name"_s); }));
  // The mark speaks the form's language, not the window's: an English interface still gives
  // "Obligatorisk" here.
  EXPECT_EQ(named<QLabel>(p, u"healthPreviewRequired_name"_s)->text(), u"Obligatorisk"_s);
  EXPECT_TRUE(field->styleSheet().contains(u"#b3372b"_s));
  // The optional question was left empty too, and must not be marked by the same failed submit.
  EXPECT_FALSE(missingShown(p, u"note"_s));
  EXPECT_FALSE(p->model().submitted);

  // The field now holds three spaces and "A", which is no longer blank. The mark must go with the
  // key press itself, as nothing waits here, and the same field pointer is used on, so typing must
  // not replace the field.
  QTest::keyClicks(field, u"A"_s);
  EXPECT_FALSE(missingShown(p, u"name"_s));
  EXPECT_FALSE(field->styleSheet().contains(u"#b3372b"_s));
}

TEST_F(HealthFormPreviewTest, ThankYouThenSubmitAnotherGivesAnEmptyForm) {
  HealthFormPreview* p = preview(form({"en"}, {question(u"name"_s, HFQType::string, true),
                                               question(u"pick"_s, HFQType::choice, true, {u"a"_s, u"b"_s})}));
  // The first submit fails on purpose. It leaves marks and a submit attempt behind, which the
  // fresh form at the end must have lost.
  tap(named(p, u"healthPreviewSubmit"_s));
  ASSERT_TRUE(spinUntil([&] { return missingShown(p, u"pick"_s); }));
  QTest::keyClicks(named<QLineEdit>(p, u"healthPreviewField_name"_s), u"Eva"_s);
  // Options are numbered from zero, so this taps "b", the second one.
  tap(named(p, u"healthPreviewOption_pick_1"_s));
  ASSERT_TRUE(spinUntil([&] { return !missingShown(p, u"pick"_s); }));
  tap(named(p, u"healthPreviewSubmit"_s));
  ASSERT_TRUE(spinUntil([&] { return named(p, u"healthPreviewThankYou"_s) != nullptr; }));

  tap(named(p, u"healthPreviewSubmitAnother"_s));
  ASSERT_TRUE(spinUntil([&] { return named(p, u"healthPreviewForm"_s) != nullptr; }));
  EXPECT_TRUE(named<QLineEdit>(p, u"healthPreviewField_name"_s)->text().isEmpty());
  EXPECT_FALSE(missingShown(p, u"name"_s));
  EXPECT_FALSE(missingShown(p, u"pick"_s));
  // If the attempt were remembered, the empty required questions of the new form would count as
  // missing before the patient had done anything.
  EXPECT_FALSE(p->model().submitAttempted);
}

TEST_F(HealthFormPreviewTest, NewInputsDropAnswersThatNoLongerFitAndEmptyTheirFields) {
  HealthFormPreview* p = preview(form({"en"}, {question(u"name"_s, HFQType::string, false),
                                               question(u"mood"_s, HFQType::string, false)}));
  QTest::keyClicks(named<QLineEdit>(p, u"healthPreviewField_name"_s), u"Eva"_s);
  QTest::keyClicks(named<QLineEdit>(p, u"healthPreviewField_mood"_s), u"fine"_s);
  // Both questions are optional, so the submit goes through, and the model says so at once,
  // without a wait.
  tap(named(p, u"healthPreviewSubmit"_s));
  ASSERT_TRUE(p->model().submitted);

  // "mood" became a choice: its text goes, and so does the text in its old field.
  QPointer<QLineEdit> moodField = named<QLineEdit>(p, u"healthPreviewField_mood"_s);
  p->setInputs(form({"en"}, {question(u"name"_s, HFQType::string, false),
                             question(u"mood"_s, HFQType::choice, false, {u"ok"_s})}),
               std::nullopt);
  // Comparing the whole hash also catches a leftover "mood" entry, which a lookup of "name" alone
  // would miss.
  EXPECT_EQ(p->model().textAnswers, (QHash<QString, QString>{{u"name"_s, u"Eva"_s}}));
  // New inputs do not send the patient back to the form: a submitted preview stays submitted even
  // though one answer was dropped.
  EXPECT_TRUE(p->model().submitted);
  EXPECT_TRUE(p->model().submitAttempted);
  // The old field may already be deleted, which makes the guarded pointer null. Both outcomes are
  // accepted, but a field that lives on must not keep the dropped text.
  if (moodField) {
    EXPECT_TRUE(moodField->text().isEmpty());
  }
}

TEST_F(HealthFormPreviewTest, ChipsSwitchTheLanguageAndKeepAnswersByKey) {
  HealthFormTemplate t = form({"sv", "en"}, {question(u"name"_s, HFQType::string, true)});
  t.titles.insert(u"sv"_s, u"Hälsodeklaration"_s);
  t.titles.insert(u"en"_s, u"Health form"_s);
  QStringList asked;
  HealthFormPreview* p = preview(t, std::nullopt, [&](const QString& code) { asked << code; });
  QTest::keyClicks(named<QLineEdit>(p, u"healthPreviewField_name"_s), u"Eva"_s);
  tap(named(p, u"healthPreviewChip_en"_s));
  ASSERT_TRUE(spinUntil([&] { return p->shownLanguage() == u"en"_s; }));
  // Comparing the list rather than its last entry proves that one tap on a chip makes one call,
  // and that showing the preview made none.
  EXPECT_EQ(asked, QStringList{u"en"_s});
  EXPECT_EQ(named<QLabel>(p, u"healthPreviewTitle"_s)->text(), u"Health form"_s);
  // Both languages have a question with the key "name", so the text typed before the switch
  // belongs to the field shown after it.
  EXPECT_EQ(named<QLineEdit>(p, u"healthPreviewField_name"_s)->text(), u"Eva"_s);
  EXPECT_EQ(p->model().textAnswers.value(u"name"_s), u"Eva"_s);
}

// The form reads in its own language's direction, whatever the interface's: in Arabic the radio
// mark stands right of its label, where the label starts.
TEST_F(HealthFormPreviewTest, TheFormFollowsItsLanguagesDirection) {
  // The window stays English in both rounds, so only the form's language can turn the row around.
  for (const char* code : {"ar", "sv"}) {
    SCOPED_TRACE(code);
    const QString language = QString::fromLatin1(code);
    HealthFormTemplate t = form({code}, {question(u"smoker"_s, HFQType::choice, true, {u"A"_s, u"B"_s})});
    HealthFormPreview* p = preview(t, language);
    QWidget* option = named(p, u"healthPreviewOption_smoker_0"_s);
    ASSERT_NE(option, nullptr);
    QLabel* label = option->findChild<QLabel*>();
    QWidget* mark = nullptr;
    // The mark is the direct child that is not the label. Looking deeper could pick up a widget
    // inside one of the two and compare the wrong positions.
    for (QWidget* child : option->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child != label) mark = child;
    ASSERT_TRUE(label && mark);
    // Before the layout has run, the positions say nothing about the sides, so the comparison
    // waits until the label has a width.
    ASSERT_TRUE(spinUntil([&] { return label->width() > 0; }));
    const bool markOnTheRight = mark->geometry().center().x() > label->geometry().center().x();
    EXPECT_EQ(markOnTheRight, language == u"ar"_s);
    delete p;
  }
}

TEST_F(HealthFormPreviewTest, EnabledLanguagesDecideChipsNoticeAndEmptyCard) {
  const std::vector<HealthQuestion> qs = {question(u"name"_s, HFQType::string, true)};
  {
    HealthFormPreview* p = preview(form({"en"}, qs));
    // One language leaves nothing to choose. The search takes in hidden widgets too, so a chip
    // that was made but not shown would fail here.
    EXPECT_TRUE(p->findChildren<QWidget*>(QRegularExpression(u"^healthPreviewChip_"_s)).isEmpty());
    EXPECT_EQ(named(p, u"healthPreviewLangNotice"_s), nullptr);
    delete p;
  }
  {
    HealthFormPreview* p = preview(form({}, qs));
    EXPECT_NE(named(p, u"healthPreviewNoLanguage"_s), nullptr);
    EXPECT_EQ(named<QLabel>(p, u"healthPreviewNoLanguage"_s)->text(),
              u"Enable at least one language to preview the form."_s);
    EXPECT_EQ(named(p, u"healthPreviewForm"_s), nullptr);
    EXPECT_EQ(named(p, u"healthPreviewLangNotice"_s), nullptr);
    delete p;
  }
  {
    // Arabic is asked for but not enabled. The preview falls back to Swedish, and the notice names
    // both languages, each in its own spelling.
    HealthFormPreview* p = preview(form({"sv", "en"}, qs), u"ar"_s);
    EXPECT_EQ(p->shownLanguage(), u"sv"_s);
    QWidget* notice = named(p, u"healthPreviewLangNotice"_s);
    ASSERT_NE(notice, nullptr);
    QString text;
    // The sentence may be split over several labels, so their texts are joined before the
    // comparison.
    for (QLabel* l : notice->findChildren<QLabel*>()) text += l->text();
    EXPECT_EQ(text, u"العربية is disabled — patients will see Svenska."_s);
    EXPECT_EQ(p->findChildren<QWidget*>(QRegularExpression(u"^healthPreviewChip_"_s)).size(), 2);
    delete p;
  }
  {
    // Made before it has a place, then put into the English window: its texts follow the window.
    auto* p = new HealthFormPreview(form({"sv", "en"}, qs), u"ar"_s);
    // The constructor ran without a parent and so without the window's catalogue. The texts must
    // be taken again once the widget has its place.
    p->setParent(&window);
    // Qt hides a widget when its parent changes, so it has to be shown after the move.
    p->show();
    QString text;
    for (QLabel* l : named(p, u"healthPreviewLangNotice"_s)->findChildren<QLabel*>()) text += l->text();
    EXPECT_EQ(text, u"العربية is disabled — patients will see Svenska."_s);
    delete p;
  }
}

TEST_F(HealthFormPreviewTest, TemplateTextsAreShownAsWrittenNeverAsMarkup) {
  // The tag asks for a picture of 2000 by 4000. A label that read it as rich text would grow
  // towards that size, which the limits of 1000 and 400 below would catch.
  const QString markup = u"Option <b>x</b> <img src=\"file:///etc/x.png\" width=\"2000\" height=\"4000\">"_s;
  HealthQuestion choice = question(u"pick"_s, HFQType::choice, true, {markup});
  choice.label = markup;
  HealthFormTemplate t = form({"en"}, {choice});
  t.titles.insert(u"en"_s, markup);
  HealthFormPreview* p = preview(t);
  int shown = 0;
  for (QLabel* label : p->findChildren<QLabel*>()) {
    // Labels without the template's text, such as the badge or a button, are passed over.
    if (!label->text().contains(u"<img"_s)) continue;
    SCOPED_TRACE(label->text().toStdString());
    ++shown;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LT(label->sizeHint().width(), 1000);
    EXPECT_LT(label->sizeHint().height(), 400);
  }
  // Without a count the loop would also pass when no label held the markup at all.
  EXPECT_GE(shown, 2) << "the title and the option";
}

TEST_F(HealthFormPreviewTest, TitleFallsBackWhenMissingAndShowsNotSetWhenBlank) {
  HealthFormTemplate missing = form({"en"}, {});
  HealthFormTemplate blank = missing;
  // A title of spaces is an entry that exists but says nothing. It gets the placeholder in
  // italics, while a language with no entry gets the default title in upright type.
  blank.titles.insert(u"en"_s, u"  "_s);
  // Both previews stand in the window at the same time. Each lookup starts at its own preview, so
  // the shared object name causes no mix-up.
  QLabel* title = named<QLabel>(preview(missing), u"healthPreviewTitle"_s);
  EXPECT_EQ(title->text(), u"Health Declaration"_s);
  EXPECT_FALSE(title->font().italic());
  title = named<QLabel>(preview(blank), u"healthPreviewTitle"_s);
  EXPECT_EQ(title->text(), u"(not set)"_s);
  EXPECT_TRUE(title->font().italic());
}

TEST_F(HealthFormPreviewTest, TheDatePickerOpensOnAUsableAnswerAndStoresThePickedDay) {
  // The fixed day decides where the picker opens without a usable answer and also its upper end:
  // with 2025 as the current year, the last day is 31 December 2026.
  AppClock::setNowForTesting([] { return QDateTime(QDate(2025, 6, 10), QTime(9, 0)); });
  HealthFormPreview* p =
      preview(form({"en"}, {question(u"born"_s, HFQType::string, false, {}, u"date"_s)}));
  auto* field = named<QLineEdit>(p, u"healthPreviewField_born"_s);
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->isReadOnly());

  // The first date lies one day before the minimum of 1 January 1900, and "soon" is no date, so
  // both open on today. The leap day is valid and within range, so it is kept.
  const struct {
    const char* stored;
    QDate opensOn;
  } cases[] = {{"1899-12-31", QDate(2025, 6, 10)}, {"soon", QDate(2025, 6, 10)}, {"2024-02-29", QDate(2024, 2, 29)}};
  for (const auto& c : cases) {
    // The field is read-only, so the answer is written straight into the model. The picker must
    // read it from there when it opens.
    p->model().textAnswers[u"born"_s] = QString::fromLatin1(c.stored);
    tap(field);
    ASSERT_TRUE(spinUntil([&] { return p->datePicker() != nullptr; })) << c.stored;
    auto* calendar = p->datePicker()->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), c.opensOn) << c.stored;
    EXPECT_EQ(calendar->minimumDate(), QDate(1900, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 12, 31));
    // Escape cancels; the answer stays as it was.
    QTest::keyClick(p->datePicker(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return p->datePicker() == nullptr; })) << c.stored;
    EXPECT_EQ(p->model().textAnswers.value(u"born"_s), QString::fromLatin1(c.stored));
  }

  tap(field);
  ASSERT_TRUE(spinUntil([&] { return p->datePicker() != nullptr; }));
  auto* calendar = p->datePicker()->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(calendar->locale().language(), QLocale::English);
  // Sending the signal stands in for a click on a day and spares the test from finding a cell in
  // the calendar's inner grid. The model and the field change at once; the picker may close later.
  Q_EMIT calendar->clicked(QDate(2024, 3, 7));
  EXPECT_EQ(p->model().textAnswers.value(u"born"_s), u"2024-03-07"_s);
  EXPECT_EQ(field->text(), u"2024-03-07"_s);
  ASSERT_TRUE(spinUntil([&] { return p->datePicker() == nullptr; }));
}

TEST_F(HealthFormPreviewTest, TheDatePickerWorksFromTheKeyboard) {
  AppClock::setNowForTesting([] { return QDateTime(QDate(2025, 6, 10), QTime(9, 0)); });
  HealthFormPreview* p = preview(form({"en"}, {question(u"born"_s, HFQType::string, false, {}, u"date"_s)}));
  auto* field = named<QLineEdit>(p, u"healthPreviewField_born"_s);
  ASSERT_NE(field, nullptr);
  // Key focus belongs to the active window, and the checks on focusWidget() below depend on it.
  window.activateWindow();
  for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
           {Qt::Key_Space, {}}, {Qt::Key_Return, {}}, {Qt::Key_F4, {}}, {Qt::Key_Down, Qt::AltModifier}}) {
    // The trace names the key of the round, such as "Alt+Down", as all four share the same
    // assertions.
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    // The picker took the focus in the round before, so the field gets it back before its next
    // key.
    field->setFocus();
    QTest::keyClick(field, key, modifiers);
    ASSERT_TRUE(spinUntil([&] { return p->datePicker() != nullptr; }));
    auto* calendar = p->datePicker()->findChild<QCalendarWidget*>();
    ASSERT_NE(calendar, nullptr);
    // The calendar may hold the focus itself or pass it to its inner view; either way the keys
    // reach it.
    EXPECT_TRUE(spinUntil([&] {
      return calendar->isAncestorOf(QApplication::focusWidget()) || calendar == QApplication::focusWidget();
    })) << "the calendar takes the keys";
    QTest::keyClick(p->datePicker(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return p->datePicker() == nullptr; }));
  }

  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return p->datePicker() != nullptr; }));
  auto* calendar = p->datePicker()->findChild<QCalendarWidget*>();
  ASSERT_NE(calendar, nullptr);
  ASSERT_TRUE(spinUntil([&] { return calendar->isAncestorOf(QApplication::focusWidget()); }));
  // The arrow keys move the day, Enter takes it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  // The focus widget is asked for anew for each key, as the calendar may have moved the focus in
  // between.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return p->datePicker() == nullptr; }));
  // Escape left the answer empty in all four rounds, so the calendar opened on today, 10 June
  // 2025. One step left makes it 9 June.
  EXPECT_EQ(p->model().textAnswers.value(u"born"_s), u"2025-06-09"_s);
  EXPECT_EQ(field->text(), u"2025-06-09"_s);
}

TEST_F(HealthFormPreviewTest, TheDialogStaysWithinItsSizeAndTheFormStaysLightInTheDarkTheme) {
  // The dark theme is in place before the dialog opens, so colours that the form took from the
  // window would show up in the checks below.
  theme_install::install(AppTheme::forBrightness(Brightness::Dark), &window);
  window.resize(1200, 1000);
  bool closed = false;
  HealthQuestion health = question(u"health"_s, HFQType::choice, true, {u"Excellent"_s, u"Good"_s, u"Fair"_s});
  // The label is long enough to wrap in the panel, which the check on the option rows' height
  // needs.
  health.label = u"How would you describe your general health, including anything you would like us to know?"_s;
  QPointer<ModalOverlay> overlay = openHealthFormPreviewDialog(
      &window, form({"en"}, {question(u"name"_s, HFQType::string, true), health}), std::nullopt, [&] { closed = true; });
  ASSERT_NE(overlay, nullptr);
  QWidget* panel = named(overlay, u"healthPreviewDialog"_s);
  ASSERT_NE(panel, nullptr);
  // A panel without its final size, or with a graphics effect still on its content, would give
  // wrong measurements and pixels.
  ASSERT_TRUE(spinUntil([&] { return panel->width() > 100 && !overlay->content()->graphicsEffect(); }));
  EXPECT_EQ(panel->size(), QSize(520, 780)) << "as large as allowed in a large window";
  // The centre of a QRect is rounded down: a panel 520 wide at x 340 ends at 859 and has its
  // centre at 599, against 600 for the window. The tolerance of 2 takes that in.
  const QRect onWindow(panel->mapTo(&window, QPoint(0, 0)), panel->size());
  EXPECT_NEAR(onWindow.center().x(), window.width() / 2, 2) << "centred across";
  EXPECT_NEAR(onWindow.center().y(), window.height() / 2, 2) << "centred down";
  EXPECT_EQ(named<QLabel>(overlay, u"healthPreviewDialogTitle"_s)->text(), u"Form preview"_s);

  // Beside and above the form card the dialog's own light background shows, not the dark theme's
  // page colour nor whatever lies under the dialog.
  const QImage picture = panel->grab().toImage();
  for (const QPoint at : {QPoint(8, 200), QPoint(8, 700), QPoint(panel->width() - 30, 700)}) {
    // Both coordinates go into one number for the trace: the point (8, 700) reads 8700.
    SCOPED_TRACE(at.x() * 1000 + at.y());
    // The picture is measured in device pixels. At a ratio of 2 the point (8, 200) has to be read
    // at (16, 400).
    EXPECT_EQ(picture.pixelColor(at * picture.devicePixelRatio()).rgb(), QColor(0xFFF1ECE4u).rgb());
  }
  // The texts around the form follow the window's catalogue from the start.
  bool englishBadge = false;
  for (QLabel* l : overlay->findChildren<QLabel*>()) englishBadge |= l->text() == u"PREVIEW"_s;
  EXPECT_TRUE(englishBadge);
  // A wrapped question label leaves its option rows their full height.
  for (int i = 0; i < 3; ++i) {
    QWidget* row = named(overlay, u"healthPreviewOption_health_%1"_s.arg(i));
    ASSERT_NE(row, nullptr);
    EXPECT_GE(row->height(), row->sizeHint().height()) << i;
  }

  auto* previewWidget = overlay->findChild<HealthFormPreview*>();
  ASSERT_NE(previewWidget, nullptr);
  EXPECT_LE(previewWidget->width(), HealthFormPreview::kMaxWidth);
  // The title is checked on its own as well, since a label can carry a palette that differs from
  // its parent's.
  EXPECT_EQ(previewWidget->palette().color(QPalette::Text), QColor(0xFF1F1916u));
  EXPECT_EQ(named<QLabel>(previewWidget, u"healthPreviewTitle"_s)->palette().color(QPalette::WindowText),
            QColor(0xFF1F1916u));

  tap(named(overlay, u"healthPreviewDialogClose"_s));
  // Closing must both call back and delete the overlay. The wait also keeps the local flag alive
  // until the callback has used it.
  EXPECT_TRUE(spinUntil([&] { return closed && !overlay; }));
}

// New inputs remake the blocks of the questions that changed; the others, with the field that has
// the focus and its text, stay the same widgets, and the blocks stand in the new order.
TEST_F(HealthFormPreviewTest, NewInputsRemakeOnlyTheQuestionsThatChanged) {
  const HealthQuestion name = question(u"name"_s, HFQType::string, false);
  const HealthQuestion pick = question(u"pick"_s, HFQType::choice, false, {u"a"_s, u"b"_s});
  const HealthQuestion note = question(u"note"_s, HFQType::longstring, false);
  HealthFormPreview* p = preview(form({"en"}, {name, pick, note}));
  // The test follows the focus through a rebuild, and without an active window there would be no
  // focus to keep.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const auto blocks = [&] {
    QList<QWidget*> out;
    for (QWidget* w : p->findChildren<QWidget*>(QRegularExpression(u"^healthPreviewQuestion_"_s)))
      if (w->isVisibleTo(p)) out << w;
    // findChildren follows the object tree, which need not match what the patient sees. The order
    // on the page is the one in the layout, so the blocks are sorted by their place there.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
      return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    QStringList keys;
    for (QWidget* w : out) keys << w->objectName().mid(u"healthPreviewQuestion_"_s.size());
    return std::pair(out, keys);
  };
  // Guarded pointers hold each block's identity and turn null when it is deleted, so they can be
  // compared later without touching a dead widget.
  const QPointer<QWidget> nameBlock = named(p, u"healthPreviewQuestion_name"_s);
  const QPointer<QWidget> pickBlock = named(p, u"healthPreviewQuestion_pick"_s);
  const QPointer<QWidget> noteBlock = named(p, u"healthPreviewQuestion_note"_s);
  auto* field = named<QLineEdit>(p, u"healthPreviewField_name"_s);
  ASSERT_NE(field, nullptr);
  field->setFocus();
  QTest::keyClicks(field, u"Eva"_s);
  // The cursor is put after the "E". A field that was remade or filled again would not keep it
  // there, even if its text came out the same.
  field->setCursorPosition(1);
  ASSERT_EQ(QApplication::focusWidget(), field);

  // Only the required flag differs, which is enough to count as a change: "pick" gets a new block
  // while its neighbours keep theirs.
  HealthQuestion required = pick;
  required.required = true;
  p->setInputs(form({"en"}, {name, required, note}), std::nullopt);
  EXPECT_EQ(blocks().second, (QStringList{u"name"_s, u"pick"_s, u"note"_s}));
  EXPECT_EQ(named(p, u"healthPreviewQuestion_name"_s), nameBlock.data());
  EXPECT_EQ(named(p, u"healthPreviewQuestion_note"_s), noteBlock.data());
  EXPECT_NE(named(p, u"healthPreviewQuestion_pick"_s), pickBlock.data());
  EXPECT_EQ(QApplication::focusWidget(), field);
  EXPECT_EQ(field->text(), u"Eva"_s);
  EXPECT_EQ(field->cursorPosition(), 1);

  // A tapped option remakes its own block only.
  const QPointer<QWidget> requiredBlock = named(p, u"healthPreviewQuestion_pick"_s);
  tap(named(p, u"healthPreviewOption_pick_1"_s));
  ASSERT_TRUE(spinUntil([&] { return named(p, u"healthPreviewQuestion_pick"_s) != requiredBlock.data(); }));
  EXPECT_EQ(p->model().singleChoiceAnswers.value(u"pick"_s), 1);
  EXPECT_EQ(named(p, u"healthPreviewQuestion_name"_s), nameBlock.data());

  // Added, removed and moved questions: the list in its new order, the kept answer in its field.
  const HealthQuestion added = question(u"added"_s, HFQType::string, true);
  // "note" goes, "added" is new and "name" moves from first to last. A change of place alone must
  // not remake a block, so "name" keeps its widget and text.
  p->setInputs(form({"en"}, {required, added, name}), std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return noteBlock.isNull(); })) << "a removed question's block goes";
  EXPECT_EQ(blocks().second, (QStringList{u"pick"_s, u"added"_s, u"name"_s}));
  EXPECT_EQ(named(p, u"healthPreviewQuestion_name"_s), nameBlock.data());
  EXPECT_EQ(named<QLineEdit>(p, u"healthPreviewField_name"_s), field);
  EXPECT_EQ(field->text(), u"Eva"_s);
  EXPECT_EQ(p->model().singleChoiceAnswers.value(u"pick"_s), 1);

  // A failed submit marks the missing one; typing into it takes the mark away again.
  tap(named(p, u"healthPreviewSubmit"_s));
  ASSERT_TRUE(spinUntil([&] { return missingShown(p, u"added"_s); }));
  // "name" is optional and "pick" was answered before the inputs changed, so "added" is the one
  // that holds the submit back.
  EXPECT_FALSE(missingShown(p, u"name"_s));
  QTest::keyClicks(named<QLineEdit>(p, u"healthPreviewField_added"_s), u"x"_s);
  EXPECT_FALSE(missingShown(p, u"added"_s));
  // With "b" still chosen and "x" typed, both required questions are answered and the second
  // submit goes through.
  tap(named(p, u"healthPreviewSubmit"_s));
  EXPECT_TRUE(spinUntil([&] { return named(p, u"healthPreviewThankYou"_s) != nullptr; }));
}

}  // namespace health_form_preview_test
