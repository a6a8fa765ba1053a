// The question cards offscreen in a small host that records what they report: the core card's
// locked and switchable rows, the custom card's parts by question type, its three sheets, and the
// display helpers.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include "accounts/form_languages.h"
#include "forms/health_question_display.h"
#include "forms/views/question_cards.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace question_cards_test {

namespace {

// Checks that the question cards show the right parts and report what the user does. custom()
// builds a card whose callbacks append short strings to reports, and the tests compare that list
// with the taps and keys they sent, so a missing, doubled or unwanted report fails. The core card
// has callbacks of its own. Sheets open in the same host window and are waited for, as they come
// and go with the event loop. The host must have its catalogue before a card is made, and a test
// can replace it to change the interface language.
HealthQuestion question(const QString& key, HFQType type, QStringList options = {},
                        std::optional<QString> inputType = std::nullopt, bool required = false) {
  HealthQuestion q;
  q.key = key;
  q.type = type;
  q.options = std::move(options);
  q.inputType = std::move(inputType);
  q.required = required;
  return q;
}

// There is no check for null here, so a caller must know that the part exists. The click lands in
// the centre of the widget.
void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Collects the texts in the order of the object tree, hidden ones included, so it tells what a
// part contains rather than what is on the screen.
QStringList texts(const QWidget* root) {
  QStringList out;
  for (const FbElidedText* t : root->findChildren<FbElidedText*>()) out << t->text();
  return out;
}

class QuestionCardsTest : public ::testing::Test {
 protected:
  void SetUp() override { host("en"); }

  // Can be called again to change the language. The old window is destroyed along with the cards
  // in it, so pointers to them must not be used afterwards.
  void host(const char* language) {
    window = std::make_unique<QWidget>();
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QString::fromLatin1(language)));
    // Given the window as parent, the layout installs itself there and is owned by it. custom()
    // relies on finding it.
    new QVBoxLayout(window.get());
    window->resize(700, 800);
    window->show();
  }

  // A custom card whose every report is written to `reports`.
  CustomQuestionCard* custom(const HealthQuestion& q, int position = 0, const QString& lang = QStringLiteral("en")) {
    CustomQuestionCard::Props props;
    props.question = q;
    // The position counts from zero and the shown number from one: position 9 is shown as question
    // 10.
    props.number = position + 1;
    props.position = position;
    props.langCode = lang;
    // The card works on the fixture's own document, so a test can set the label before it makes
    // the card.
    props.labelController = &label;
    props.onLabelChanged = [this](const QString& t) { reports << QStringLiteral("label:") + t; };
    // A bool is written as a digit, so switching the question to required reads "required:1".
    props.onRequiredChanged = [this](bool v) { reports << QStringLiteral("required:%1").arg(v); };
    props.onTypeChosen = [this](HFQType t) { reports << QStringLiteral("type:") + hfqTypeToStr(t); };
    props.onInputTypeChosen = [this](const QString& t) { reports << QStringLiteral("input:") + t; };
    props.onAddOption = [this] { reports << QStringLiteral("add"); };
    props.onEditOption = [this](int i) { reports << QStringLiteral("edit:%1").arg(i); };
    props.onRemoveOption = [this](int i) { reports << QStringLiteral("remove:%1").arg(i); };
    props.onRename = [this] { reports << QStringLiteral("rename"); };
    props.onDelete = [this] { reports << QStringLiteral("delete"); };
    auto* card = new CustomQuestionCard(FbTokens::light(), std::move(props), window.get());
    // The layout makes room for the card in the window, so that taps at the centre of its parts
    // have a real target.
    window->layout()->addWidget(card);
    card->show();
    return card;
  }

  // The open sheet's rows, once it is there.
  QList<QWidget*> sheetRows() {
    QWidget* sheet = nullptr;
    // The result of the wait is not checked here. If no sheet comes, the list stays empty and the
    // caller's comparison of the rows fails.
    spinUntil([&] { return (sheet = window->findChild<QWidget*>(QStringLiteral("healthFormChoiceSheet"))) != nullptr; });
    QList<QWidget*> rows;
    if (sheet)
      for (QWidget* row : sheet->findChildren<QWidget*>(QStringLiteral("sheetRow"))) rows << row;
    return rows;
  }

  std::unique_ptr<QWidget> window;
  QTextDocument label;
  QStringList reports;
};

}  // namespace

TEST(HealthQuestionDisplay, BadgeByTypeAndInputTypeAndZeroPaddedNumbers) {
  // An input type that is not known falls back to "Text". Long text ignores its input type: with
  // "email" set it still reads "Long text".
  const struct {
    HFQType type;
    std::optional<QString> input;
    const char* badge;
  } badges[] = {{HFQType::string, std::nullopt, "Text"},       {HFQType::string, QStringLiteral("date"), "Date"},
                {HFQType::string, QStringLiteral("email"), "Email"}, {HFQType::string, QStringLiteral("number"), "Number"},
                {HFQType::string, QStringLiteral("odd"), "Text"},    {HFQType::longstring, QStringLiteral("email"), "Long text"},
                {HFQType::choice, std::nullopt, "Single"},        {HFQType::multichoice, std::nullopt, "Multi"}};
  for (const auto& b : badges) {
    EXPECT_EQ(HealthQuestionDisplay::typeBadgeLabel(question(QStringLiteral("k"), b.type, {}, b.input)),
              QString::fromLatin1(b.badge));
  }
  // Numbers are padded to two digits and never cut: 9 gives "09", 100 stays "100".
  const std::pair<int, const char*> numbers[] = {{1, "01"}, {9, "09"}, {10, "10"}, {100, "100"}};
  for (const auto& [n, label] : numbers) EXPECT_EQ(HealthQuestionDisplay::customQuestionIndexLabel(n), label);
}

TEST_F(QuestionCardsTest, CoreCardLocksTheNamesAndIdAndSwitchesEmailAndPhone) {
  std::vector<HealthQuestion> core;
  for (const QString& key : FormCore::keys()) {
    HealthQuestion q = FormCore::defaultQuestionForLang(key, QStringLiteral("en"));
    q.required = false;  // the locked rows show their tag whatever the stored flag
    core.push_back(q);
  }
  // Phone starts as required and email does not, so the two taps at the end cover both directions
  // of the switch.
  core[4].required = true;  // phone
  std::vector<std::pair<QString, bool>> changes;
  QStringList inputsAskedFor;
  auto* card = new CoreCard(
      FbTokens::light(), core, 5,
      [&](const HealthQuestion& q) {
        inputsAskedFor << q.key;
        return new QWidget;
      },
      [&](const HealthQuestion& q, bool v) { changes.emplace_back(q.key, v); }, window.get());
  window->layout()->addWidget(card);

  const QStringList shown = texts(card);
  EXPECT_TRUE(shown.contains("Core fields"));
  EXPECT_TRUE(shown.contains("Always present · 5 fields · cannot be removed"));
  EXPECT_TRUE(shown.contains("5 PINNED"));
  // The equality also proves that the card asked for one input per question, in the order of the
  // core keys.
  EXPECT_EQ(inputsAskedFor, FormCore::keys());
  ASSERT_EQ(card->rows().size(), 5);
  const struct {
    bool locked;
    const char* badge;
  } rows[] = {{true, "TEXT"}, {true, "TEXT"}, {true, "TEXT"}, {false, "EMAIL"}, {false, "TEXT"}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(core[i].key.toStdString());
    CoreQuestionRow* row = card->rows()[i];
    // A locked row has the tag and no switch, the others a switch and no tag. Checking both sides
    // rules out a row with both or with neither.
    EXPECT_EQ(row->requiredSwitch() == nullptr, rows[i].locked);
    EXPECT_EQ(row->requiredTag() != nullptr, rows[i].locked);
    if (row->requiredTag()) {
      EXPECT_TRUE(texts(row->requiredTag()).contains("REQUIRED"));
    }
    EXPECT_TRUE(texts(row->typeBadge()).contains(QString::fromLatin1(rows[i].badge)));
  }
  // Each tap must report the new value, not the stored one: email goes from false to true, phone
  // from true to false.
  tap(card->rows()[3]->requiredSwitch());
  tap(card->rows()[4]->requiredSwitch());
  EXPECT_EQ(changes, (std::vector<std::pair<QString, bool>>{{QStringLiteral("email"), true}, {QStringLiteral("phone"), false}}));
}

TEST_F(QuestionCardsTest, EachTypeShowsItsOwnParts) {
  // An empty inputLabel means that the card must have no input type row. Long text is such a case
  // even with "email" stored, while short text without an input type does have the row and reads
  // "Text".
  const struct {
    const char* name;
    HealthQuestion q;
    bool options;
    std::optional<QString> inputLabel;
  } cases[] = {
      {"short text without input type", question(QStringLiteral("a"), HFQType::string), false, QStringLiteral("Text")},
      {"short text as a date", question(QStringLiteral("a"), HFQType::string, {}, QStringLiteral("date")), false,
       QStringLiteral("Date")},
      {"long text", question(QStringLiteral("a"), HFQType::longstring, {}, QStringLiteral("email")), false, std::nullopt},
      {"single choice", question(QStringLiteral("a"), HFQType::choice), true, std::nullopt},
      {"multi choice", question(QStringLiteral("a"), HFQType::multichoice, {QStringLiteral("x")}), true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* card = custom(c.q);
    EXPECT_EQ(card->optionsEditor() != nullptr, c.options);
    EXPECT_EQ(card->inputTypeRow() != nullptr, c.inputLabel.has_value());
    if (card->inputTypeRow()) {
      EXPECT_EQ(card->inputTypeRow()->valueView()->text(), *c.inputLabel);
    }
    EXPECT_TRUE(card->requiredRow());
    // Each card goes before the next is made, so that they do not pile up in the layout and
    // squeeze each other.
    delete card;
  }
}

TEST_F(QuestionCardsTest, OptionChipsShowBlanksAndReportOnlyWhatWasTapped) {
  auto* empty = custom(question(QStringLiteral("allergies"), HFQType::choice));
  ASSERT_TRUE(empty->optionsEditor());
  // A choice without options still has its editor, as the button that adds the first one sits
  // there.
  EXPECT_TRUE(empty->optionsEditor()->chips().isEmpty());
  EXPECT_TRUE(texts(empty->optionsEditor()).contains("OPTIONS"));
  EXPECT_TRUE(texts(empty->optionsEditor()).contains("Add option"));
  tap(empty->optionsEditor()->addChip());
  EXPECT_EQ(reports, QStringList{"add"});
  delete empty;
  reports.clear();

  auto* card = custom(question(QStringLiteral("allergies"), HFQType::multichoice,
                               {QStringLiteral("Nuts"), QString(), QStringLiteral(" ")}));
  const QList<OptionChip*>& chips = card->optionsEditor()->chips();
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[0]->textView()->text(), "Nuts");
  // An empty option gets a dash, so there is something to see and tap. A single space is not empty
  // and is shown as it is.
  EXPECT_EQ(chips[1]->textView()->text(), "—");
  EXPECT_EQ(chips[2]->textView()->text(), " ");
  // The card reports a removal but does not carry it out. After "remove:1" the chips are still
  // three, so index 2 is the same chip as before. "Nuts" is never tapped and must not turn up in
  // the reports.
  for (int i : {1, 2}) {
    tap(chips[i]->textView());
    tap(chips[i]->removeButton());
  }
  EXPECT_EQ(reports, (QStringList{"edit:1", "remove:1", "edit:2", "remove:2"}));
}

TEST_F(QuestionCardsTest, TypingReportsTheWholeLabelAndNumbersFollowThePosition) {
  label.setPlainText(QStringLiteral("Any allergies"));
  auto* card = custom(question(QStringLiteral("allergies"), HFQType::string), 9);
  EXPECT_EQ(card->labelEditor()->editor()->document(), &label) << "the page's document is attached, not copied";
  EXPECT_EQ(card->rail()->findChild<FbElidedText*>(QStringLiteral("questionNumber"))->text(), "10");
  // The position is found from the handle, but not from the label editor, so only the rail side of
  // the card answers for a place in the list.
  EXPECT_EQ(CustomQuestionDragRail::positionUnder(card->rail()->handle()), 9);
  EXPECT_EQ(CustomQuestionDragRail::positionUnder(card->labelEditor()), std::nullopt);
  // Without this the "?" could land at the start of the text, as the document was filled before
  // the editor had it.
  card->labelEditor()->editor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(card->labelEditor()->editor(), QStringLiteral("?"));
  // One key press gives one report with the full text, not just the character that was typed.
  EXPECT_EQ(reports, QStringList{"label:Any allergies?"});
  reports.clear();
  tap(card->requiredRow()->requiredSwitch());
  EXPECT_EQ(reports, QStringList{"required:1"});
}

TEST_F(QuestionCardsTest, SheetsReportOnlyAChangeAndNothingWhenDismissed) {
  enum class Sheet { Type, More, Input };
  // Tapping the marked row reports nothing. That includes "Text" for a question without an input
  // type, since nothing stored counts as text and row 0 carries the mark. The rows count from
  // zero, so in the type sheet row 2 is the single choice.
  const struct {
    const char* name;
    HealthQuestion q;
    Sheet sheet;
    int tapRow;  // -1: dismiss
    int currentRow;
    QStringList expected;
  } cases[] = {
      {"another type", question(QStringLiteral("a"), HFQType::string), Sheet::Type, 2, 0, {"type:choice"}},
      {"the current type", question(QStringLiteral("a"), HFQType::multichoice), Sheet::Type, 3, 3, {}},
      {"type sheet dismissed", question(QStringLiteral("a"), HFQType::string), Sheet::Type, -1, 0, {}},
      {"text when none is set", question(QStringLiteral("a"), HFQType::string), Sheet::Input, 0, 0, {}},
      {"number", question(QStringLiteral("a"), HFQType::string), Sheet::Input, 3, 0, {"input:number"}},
      {"input sheet dismissed", question(QStringLiteral("a"), HFQType::string, {}, QStringLiteral("date")), Sheet::Input,
       -1, 1, {}},
      {"question key", question(QStringLiteral("a"), HFQType::string), Sheet::More, 0, -1, {"rename"}},
      {"delete", question(QStringLiteral("a"), HFQType::string), Sheet::More, 1, -1, {"delete"}},
      {"more menu dismissed", question(QStringLiteral("a"), HFQType::string), Sheet::More, -1, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list belongs to the fixture and would carry the reports of one case into the next.
    reports.clear();
    auto* card = custom(c.q);
    // Open each sheet as the user does.
    if (c.sheet == Sheet::Type) tap(card->header()->typePill());
    if (c.sheet == Sheet::More) tap(card->header()->moreButton());
    if (c.sheet == Sheet::Input) tap(card->inputTypeRow()->pill());
    const QList<QWidget*> rows = sheetRows();
    // The type and input sheets have four choices, the more menu two. Checking this first keeps
    // rows[c.tapRow] within the list.
    ASSERT_EQ(rows.size(), c.sheet == Sheet::More ? 2 : 4);
    for (int i = 0; i < rows.size(); ++i) {
      // For the more menu currentRow is -1, which matches no index, so there no row may carry the
      // mark.
      EXPECT_EQ(rows[i]->findChild<QWidget*>(QStringLiteral("currentMark")) != nullptr, i == c.currentRow) << i;
    }
    if (c.tapRow >= 0) {
      tap(rows[c.tapRow]);
    } else {
      // The test has no pointer to the overlay, so it climbs the parents from a row until it meets
      // one, and then sends Escape to the overlay's content.
      QObject* o = rows[0];
      while (o && !qobject_cast<ModalOverlay*>(o)) o = o->parent();
      ASSERT_TRUE(o);
      QTest::keyClick(static_cast<ModalOverlay*>(o)->content(), Qt::Key_Escape);
    }
    // The reports are compared only once the sheet has gone, so that one sent while it closes is
    // counted too.
    ASSERT_TRUE(spinUntil([&] { return !window->findChild<QWidget*>(QStringLiteral("healthFormChoiceSheet")); }));
    EXPECT_EQ(reports, c.expected);
    delete card;
  }
}

TEST_F(QuestionCardsTest, SheetTextsFollowTheInterfaceLanguage) {
  // Replaces the English window that SetUp made; the card has to be built after this to find the
  // Swedish catalogue.
  host("sv");
  auto* card = custom(question(QStringLiteral("a"), HFQType::string));
  EXPECT_EQ(card->inputTypeRow()->findChildren<FbElidedText*>().first()->text(), "INDATATYP");
  card->pickInputType();
  QStringList labels;
  for (QWidget* row : sheetRows()) labels << texts(row);
  // The escape is a non-breaking hyphen. It looks like a plain one but does not compare equal to
  // it.
  EXPECT_EQ(labels, (QStringList{"Text", "Datum", QStringLiteral("E\u2011post"), "Nummer"}));
  // The input sheet was not dismissed, so sheetRows() might find that one instead of the menu. The
  // wait therefore looks for both menu texts in the whole window.
  card->showKebabMenu();
  ASSERT_TRUE(spinUntil([&] {
    const QStringList all = texts(window.get());
    return all.contains("Frågenyckel") && all.contains("Ta bort");
  }));
}

TEST_F(QuestionCardsTest, LabelCaptionAndHintNameTheEditedLanguage) {
  // The caption and hint are worded in the interface language but name the edited one in its own
  // spelling: English with Swedish gives "SVENSKA" in the capitals of the caption and "Svenska" in
  // the hint.
  const struct {
    const char* ui;
    const char* lang;
    const char* caption;
    const char* hint;
  } cases[] = {
      {"en", "sv", "LABEL · SVENSKA", "— Label (Svenska) — required for enabled languages —"},
      {"ar", "ar", "التسمية · العربية", "— التسمية (العربية) — مطلوبة للغات المفعّلة —"},
      {"uk", "en", "ПІДПИС · ENGLISH", "— Мітка (English) — обов’язково для увімкнених мов —"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ui);
    // Each round starts with a new window, which also takes away the card of the round before.
    host(c.ui);
    auto* card = custom(question(QStringLiteral("a"), HFQType::longstring), 0, QString::fromLatin1(c.lang));
    EXPECT_EQ(card->labelEditor()->captionView()->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(card->labelEditor()->hint(), QString::fromUtf8(c.hint));
  }
}

}  // namespace question_cards_test
