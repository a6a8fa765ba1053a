// The builder's four tabs offscreen in a small host that owns the text documents, answers the text
// prompts by hand and records every call the tabs make.
#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <map>
#include <memory>

#include "../question_fixtures.h"
#include "accounts/form_languages.h"
#include "forms/views/custom_question_list.h"
#include "forms/views/fb_language_strip.h"
#include "forms/views/health_form_builder_tabs.h"
#include "forms/views/question_cards.h"
#include "forms/views/setup_cards.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_builder_tabs_test {

using namespace fixtures;

namespace {

// The click goes straight to this widget at its own centre, so the target must already be laid
// out. The show() helper of the fixture sees to that for the tabs.
void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Gathers the texts of the descendants at every depth, in child order. The root's own text is not
// included when the root is itself an FbElidedText.
QStringList texts(const QWidget* root) {
  QStringList out;
  for (const FbElidedText* t : root->findChildren<FbElidedText*>()) out << t->text();
  return out;
}

// A widget with no effect, or with an effect of another kind, counts as fully opaque. The cast
// gives null in both cases, so callers can compare with 1.0 without checking for an effect first.
double opacityOf(const QWidget* w) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

// Builds one step of a drag from a screen position. The local position is worked out anew for each
// event, so it stays right if the target has moved since the last one. A move carries no changed
// button but has the left one held; a release names the left button but has none held any more.
// Sending directly to the target lets it receive moves that lie outside its own rectangle, as a
// widget holding the mouse would.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& global) {
  const QPointF local = target->mapFromGlobal(global);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, local, QPointF(global), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Plays the page that hosts the tabs. Callbacks built here capture the fixture and append one line
// to `calls`, so a test compares that list to learn what was reported, in which order and how
// often. GoogleTest makes a new fixture for each test, so documents, calls and a waiting prompt do
// not carry over.
class BuilderTabsTest : public ::testing::Test {
 protected:
  // The property and the localizations go on the window before a tab exists, because tabs take the
  // window as parent and build their cards in their constructors. The layout installs itself on
  // the window and is owned by it.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    new QVBoxLayout(window.get());
    window->resize(700, 2400);
    window->show();
  }

  // Adds the tab to the window's layout and runs the event loop once, so that sizes are real
  // before a test taps at widget centres. Earlier tabs stay in the window unless the test deletes
  // them. The same pointer comes back, so a tab can be built and shown in one expression.
  template <typename Tab>
  Tab* show(Tab* tab) {
    window->layout()->addWidget(tab);
    tab->show();
    QApplication::processEvents();
    return tab;
  }

  // The page's documents: made once per key and reused.
  FbCtrl ctrl() {
    // The returned pointer stays owned by `docs`, so a rebuilt tab that asks for the same key gets
    // the same document. The text is set only when it differs: setPlainText would otherwise throw
    // away the undo history and the cursor position and signal a change where there was none.
    return [this](const QString& key, const QString& text) {
      auto& doc = docs[key];
      if (!doc) doc = std::make_unique<QTextDocument>();
      if (doc->toPlainText() != text) doc->setPlainText(text);
      return doc.get();
    };
  }

  // Records the prompt; the test answers through `pendingPrompt`.
  FbPromptText prompt() {
    // Does not answer at once, which lets a test look at the prompt before it chooses the reply.
    // An empty initial text leaves a closing colon, as in "prompt:Add option:". Both values go
    // into one arg() call, so a percent sign inside the title cannot be taken for a placeholder.
    return [this](const QString& title, const QString& initial, std::function<void(std::optional<QString>)> done) {
      calls << QStringLiteral("prompt:%1:%2").arg(title, initial);
      pendingPrompt = std::move(done);
    };
  }

  // An empty optional stands for a cancelled prompt, an empty string for a confirmed blank one.
  // The stored callback is taken out before it runs, so `pendingPrompt` is empty afterwards unless
  // the callback itself opens another prompt, which is then kept.
  void answer(std::optional<QString> typed) {
    ASSERT_TRUE(pendingPrompt);
    std::exchange(pendingPrompt, {})(std::move(typed));
  }

  // Makes a callback for two strings that writes name, first and second value with colons between
  // them. For instance record2("title") called with "en" and "Hi" adds "title:en:Hi".
  std::function<void(const QString&, const QString&)> record2(const QString& name) {
    return [this, name](const QString& a, const QString& b) { calls << name + u':' + a + u':' + b; };
  }

  // Wires each callback to the call log, so that an unexpected report shows up as an extra entry.
  // The title is filled in for the edited language alone.
  HealthFormBuilderQuestionsTab::Props questionsProps(const QString& lang, std::vector<HealthQuestion> questions,
                                                      OrderedMap<bool> enabled) {
    HealthFormBuilderQuestionsTab::Props p;
    p.lang = lang;
    p.enabledLangs = std::move(enabled);
    p.questions = std::move(questions);
    p.titles.insert(lang, QStringLiteral("Health declaration"));
    p.ctrl = ctrl();
    p.setTitle = record2(QStringLiteral("title"));
    p.setLabel = [this](const QString& l, const QString& key, const QString& t) {
      calls << QStringLiteral("label:%1:%2:%3").arg(l, key, t);
    };
    p.onSwitchLang = [this](const QString& l) { calls << QStringLiteral("switch:") + l; };
    p.onAdd = [this] { calls << QStringLiteral("add"); };
    p.onReorder = [this](int from, int to) { calls << QStringLiteral("reorder:%1:%2").arg(from).arg(to); };
    // The options are joined with a bar inside brackets so that blank ones stay visible: "Daily"
    // followed by an empty option reads "[Daily|]".
    p.onOptionsChanged = [this](const QString& key, const QString& l, const QStringList& options) {
      calls << QStringLiteral("options:%1:%2:[%3]").arg(key, l, options.join(u'|'));
    };
    p.promptText = prompt();
    return p;
  }

  std::unique_ptr<QWidget> window;
  std::map<QString, std::unique_ptr<QTextDocument>> docs;
  QStringList calls;
  std::function<void(std::optional<QString>)> pendingPrompt;
};

// The order matters as much as the flags: the translation tests find cells and tiles by position,
// 0 for Swedish, 1 for English, 2 for the disabled Ukrainian.
const OrderedMap<bool> kSvEn = flags({{"sv", true}, {"en", true}, {"uk", false}, {"ar", false}});

// ---- Setup ----

TEST_F(BuilderTabsTest, SetupWithoutTemplatesOrIdLeavesPickAndDeleteInertAndShowsTheDraftQr) {
  // Templates and template id are left out, while the callbacks for picking and deleting are set.
  // An empty call log after the taps therefore shows that the card itself held them back.
  HealthFormBuilderSetupTab::Props p;
  p.name = QStringLiteral("Intake");
  p.ctrl = ctrl();
  p.enabledLangs = kSvEn;
  p.onPickTemplate = [this] { calls << QStringLiteral("pick"); };
  p.onNewBlank = [this] { calls << QStringLiteral("blank"); };
  p.onDeleteTemplate = [this] { calls << QStringLiteral("delete"); };
  p.onNameChanged = [this](const QString& n) { calls << QStringLiteral("name:") + n; };
  auto* tab = show(new HealthFormBuilderSetupTab(FbTokens::light(), p, window.get()));

  EXPECT_EQ(tab->objectName(), QStringLiteral("fb-setup"));
  // The cards are built inside the tab, so they speak the interface language.
  EXPECT_TRUE(texts(tab->templateCard()).contains(QStringLiteral("Delete")));
  tap(tab->templateCard()->field());
  tap(tab->templateCard()->deleteButton());
  EXPECT_TRUE(calls.isEmpty());
  // Starting a blank form needs no saved template, so this button reports even in the state where
  // the two taps above did nothing.
  tap(tab->templateCard()->newBlankButton());
  EXPECT_EQ(calls, QStringList{QStringLiteral("blank")});
  EXPECT_EQ(tab->qrCard()->code()->text(), QStringLiteral("dizodurorari-draft"));

  calls.clear();
  EXPECT_EQ(tab->nameInput()->editor()->toPlainText(), QStringLiteral("Intake"));
  tab->nameInput()->editor()->moveCursor(QTextCursor::End);
  // Two keystrokes give two reports, each with the whole name so far and not just the typed
  // character.
  QTest::keyClicks(tab->nameInput()->editor(), QStringLiteral(" A"));
  EXPECT_EQ(calls, (QStringList{QStringLiteral("name:Intake "), QStringLiteral("name:Intake A")}));

  HealthFormTemplate saved;
  saved.id = QStringLiteral("t-1");
  saved.name = QStringLiteral("Saved");
  // One template and its id are enough to make both actions live, and the QR code then carries the
  // id in place of the draft text.
  p.templates = {saved};
  p.templateId = saved.id;
  p.name = QStringLiteral("Intake A");  // what the page holds now
  // Cleared before the second tab is built, so a report made during building would also break the
  // comparison below.
  calls.clear();
  auto* withId = show(new HealthFormBuilderSetupTab(FbTokens::light(), p, window.get()));
  tap(withId->templateCard()->field());
  tap(withId->templateCard()->deleteButton());
  EXPECT_EQ(calls, (QStringList{QStringLiteral("pick"), QStringLiteral("delete")}));
  EXPECT_EQ(withId->qrCard()->code()->text(), QStringLiteral("t-1"));
}

// ---- Questions ----

TEST_F(BuilderTabsTest, QuestionsWithoutCustomQuestionsShowOnlyTheAddGhost) {
  // The list holds core questions alone, so the tab makes no custom list at all: customList() is
  // null, not an empty list.
  auto* tab = show(new HealthFormBuilderQuestionsTab(FbTokens::light(),
                                                     questionsProps(QStringLiteral("en"), core(QStringLiteral("en")), kSvEn),
                                                     window.get()));
  EXPECT_EQ(tab->customList(), nullptr);
  EXPECT_EQ(tab->coreCard()->rows().size(), 5);
  // Accepts either spelling, so the check does not depend on whether the label is put into
  // capitals.
  EXPECT_TRUE(texts(tab->coreCard()).contains(QStringLiteral("REQUIRED")) || texts(tab->coreCard()).contains(QStringLiteral("Required")));
  EXPECT_TRUE(texts(tab).contains(QStringLiteral("Add question")));
  // The ghost and the button are separate widgets with the same callback, hence two equal entries.
  tap(tab->addGhost());
  tap(tab->addButton());
  EXPECT_EQ(calls, (QStringList{QStringLiteral("add"), QStringLiteral("add")}));
}

TEST_F(BuilderTabsTest, QuestionsTypingChangesOnlyTheEditedLanguage) {
  auto* tab = show(new HealthFormBuilderQuestionsTab(
      FbTokens::light(),
      questionsProps(QStringLiteral("en"), coreThen(QStringLiteral("en"), {text(QStringLiteral("meds"), QStringLiteral("Meds"))}),
                     kSvEn),
      window.get()));
  ASSERT_NE(tab->customList(), nullptr);
  ASSERT_EQ(tab->customList()->cards().size(), 1);
  EXPECT_EQ(tab->customList()->cards()[0]->objectName(), QStringLiteral("cq_meds"));
  EXPECT_TRUE(calls.isEmpty());  // building reports nothing

  QPlainTextEdit* label = tab->customList()->cards()[0]->labelEditor()->editor();
  // The cursor goes to the end first, so that the typed mark is appended to the existing label.
  label->moveCursor(QTextCursor::End);
  QTest::keyClicks(label, QStringLiteral("!"));
  QPlainTextEdit* title = tab->titleInput()->editor();
  title->moveCursor(QTextCursor::End);
  QTest::keyClicks(title, QStringLiteral("!"));
  EXPECT_EQ(calls, (QStringList{QStringLiteral("label:en:meds:Meds!"), QStringLiteral("title:en:Health declaration!")}));
  // The document key holds the question key and the language. Typing in English changes the
  // English document, and no Swedish one was even created. contains() is used for the second check
  // because operator[] would add the key while looking.
  EXPECT_EQ(docs[QStringLiteral("label_meds_en")]->toPlainText(), QStringLiteral("Meds!"));
  EXPECT_FALSE(docs.contains(QStringLiteral("label_meds_sv")));
}

TEST_F(BuilderTabsTest, QuestionsOptionEditsGoThroughThePromptAsTheRulesSay) {
  const HealthQuestion q = choice(QStringLiteral("brush"), QStringLiteral("Brushing"),
                                  {QStringLiteral("Daily"), QStringLiteral("Weekly")});
  auto* tab = show(new HealthFormBuilderQuestionsTab(
      FbTokens::light(), questionsProps(QStringLiteral("en"), coreThen(QStringLiteral("en"), {q}), kSvEn), window.get()));
  // This pointer serves all the cases. The host records the new options but does not rebuild the
  // tab, so each gesture starts again from Daily and Weekly and no result builds on the one
  // before.
  ChoiceOptionsEditor* options = tab->customList()->cards()[0]->optionsEditor();
  ASSERT_NE(options, nullptr);
  // Adding and editing follow different rules. A new option is trimmed and dropped when blank, so
  // "  Never " arrives as "Never" and three spaces report nothing. An edited option is kept as
  // typed, even when empty or with spaces around it. A cancelled prompt changes nothing in either
  // case, and the remove button acts without a prompt.
  const struct {
    std::function<void()> gesture;
    std::optional<QString> typed;
    QStringList expected;  // the prompt, then what reached the page
  } cases[] = {
      {[&] { tap(options->addChip()); }, QStringLiteral("   "), {"prompt:Add option:"}},
      {[&] { tap(options->addChip()); }, std::nullopt, {"prompt:Add option:"}},
      {[&] { tap(options->addChip()); }, QStringLiteral("  Never "),
       {"prompt:Add option:", "options:brush:en:[Daily|Weekly|Never]"}},
      {[&] { tap(options->chips()[1]); }, QString(), {"prompt:Add option:Weekly", "options:brush:en:[Daily|]"}},
      {[&] { tap(options->chips()[1]); }, QStringLiteral(" x "), {"prompt:Add option:Weekly", "options:brush:en:[Daily| x ]"}},
      {[&] { tap(options->chips()[0]); }, std::nullopt, {"prompt:Add option:Daily"}},
      {[&] { tap(options->chips()[0]->removeButton()); }, std::nullopt, {"options:brush:en:[Weekly]"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    c.gesture();
    // Removing a chip opens no prompt, so its `typed` value is not used. The check keeps answer()
    // from failing in that case.
    if (pendingPrompt) answer(c.typed);
    EXPECT_EQ(calls, c.expected);
  }
}

TEST_F(BuilderTabsTest, QuestionsDragOnTheRailReportsOldAndNewPositions) {
  auto* tab = show(new HealthFormBuilderQuestionsTab(
      FbTokens::light(),
      questionsProps(QStringLiteral("en"),
                     coreThen(QStringLiteral("en"), {text(QStringLiteral("q1"), QStringLiteral("One")),
                                                     text(QStringLiteral("q2"), QStringLiteral("Two")),
                                                     text(QStringLiteral("q3"), QStringLiteral("Three"))}),
                     kSvEn),
      window.get()));
  CustomQuestionList* list = tab->customList();
  ASSERT_NE(list, nullptr);
  // Grab points and drop targets are computed from card geometry, so the drag must wait until the
  // cards have height and lie below one another.
  ASSERT_TRUE(spinUntil([&] { return list->cards()[2]->y() > list->cards()[1]->y() && list->cards()[1]->height() > 0; }));
  // The rail and the card centre are looked up at each use, because cards move during a drag and
  // settle again after it.
  const auto railOf = [&](int i) { return list->cards()[i]->rail()->handle(); };
  const auto middleOf = [&](int i) { return list->mapToGlobal(list->cards()[i]->geometry().center()); };

  // The second reported number is a gap in the column as it stood before the move, not the final
  // index. Gap 0 lies before the first card and gap 3 after the third. Dropping card 0 just below
  // the middle of card 1 therefore reports 2, and dropping a card on its own place reports its own
  // position.
  const struct {
    int from;
    int over;  // the card whose lower part the dragged one is dropped on
    int dy;
    QString reported;
  } cases[] = {
      {0, 2, 10, QStringLiteral("reorder:0:3")},
      {2, 0, -10, QStringLiteral("reorder:2:0")},
      {0, 1, 10, QStringLiteral("reorder:0:2")},
      {1, 1, 0, QStringLiteral("reorder:1:1")},
  };
  for (const auto& c : cases) {
    // The column is back in order after the previous drop.
    ASSERT_TRUE(spinUntil([&] {
      // Besides the order, the list must be down to three direct child widgets, so anything added
      // to it for the previous drag has to be gone before the next press.
      return list->cards()[0]->y() < list->cards()[1]->y() && list->cards()[1]->y() < list->cards()[2]->y() &&
             list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() == 3;
    }));
    calls.clear();
    QWidget* handle = railOf(c.from);
    const QPoint grab = handle->mapToGlobal(handle->rect().center());
    sendMouse(handle, QEvent::MouseButtonPress, grab);
    // The press alone starts the drag; no minimum distance has to be covered first.
    EXPECT_EQ(list->draggedPosition(), c.from);
    // The card's middle is moved to just past the middle of the target.
    const QPoint target = grab + QPoint(0, middleOf(c.over).y() - middleOf(c.from).y() + c.dy);
    sendMouse(handle, QEvent::MouseMove, target);
    sendMouse(handle, QEvent::MouseButtonRelease, target);
    // A whole gesture gives exactly one report: press and move must add none of their own.
    EXPECT_EQ(calls, QStringList{c.reported}) << c.from << "→" << c.over;
    // No dragged position and no graphics effect may remain after the drop, including a drop that
    // changed nothing.
    EXPECT_EQ(list->draggedPosition(), -1);
    EXPECT_EQ(list->cards()[c.from]->graphicsEffect(), nullptr);
  }
}

TEST_F(BuilderTabsTest, DisabledEditedLanguageDimsTheAreaButKeepsTheStripUsable) {
  using Make = std::function<FbLanguageEditingTab*()>;
  // The two tabs share a base class and must block editing in the same way, so one loop checks
  // both. Ukrainian is present in the flags but switched off, which is what blocks them.
  const Make makers[] = {
      [&]() -> FbLanguageEditingTab* {
        return new HealthFormBuilderQuestionsTab(
            FbTokens::light(),
            questionsProps(QStringLiteral("uk"), coreThen(QStringLiteral("uk"), {text(QStringLiteral("q1"), QStringLiteral("Q"))}),
                           kSvEn),
            window.get());
      },
      [&]() -> FbLanguageEditingTab* {
        HealthFormBuilderMessagesTab::Props p;
        p.lang = QStringLiteral("uk");
        p.enabledLangs = kSvEn;
        p.ctrl = ctrl();
        // These callbacks are set so that a tap or a keystroke getting through the blocked area
        // would leave a trace in the log.
        p.setThankYouHeading = record2(QStringLiteral("heading"));
        p.onSwitchLang = [this](const QString& l) { calls << QStringLiteral("switch:") + l; };
        p.onOpenFullPreview = [this] { calls << QStringLiteral("open"); };
        return new HealthFormBuilderMessagesTab(FbTokens::light(), p, window.get());
      },
  };
  for (const Make& make : makers) {
    calls.clear();
    FbLanguageEditingTab* tab = show(make());
    EXPECT_TRUE(tab->editingBlocked());
    ASSERT_NE(tab->banner(), nullptr);
    // The dimming sits on the editing area alone. The language strip lies outside it, which is how
    // it can stay usable.
    EXPECT_DOUBLE_EQ(opacityOf(tab->editingArea()), 0.55);
    // Taps and typing below the strip do nothing.
    for (auto* box : tab->editingArea()->findChildren<FbBox*>()) tap(box);
    for (auto* ghost : tab->editingArea()->findChildren<AddQuestionGhost*>()) tap(ghost);
    for (auto* editor : tab->editingArea()->findChildren<QPlainTextEdit*>()) QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u',').toStdString();
    // The strip still switches language.
    for (LangItem* item : tab->languageStrip()->items())
      if (item->code() == u"en") tap(item);
    EXPECT_EQ(calls, QStringList{QStringLiteral("switch:en")});
    // Deleting the tab also takes it out of the layout, so the next one does not share the window
    // with it.
    delete tab;
  }
  // The counterpart with an enabled language: no banner, an active area and full opacity.
  auto* enabled = show(new HealthFormBuilderQuestionsTab(
      FbTokens::light(), questionsProps(QStringLiteral("en"), core(QStringLiteral("en")), kSvEn), window.get()));
  EXPECT_EQ(enabled->banner(), nullptr);
  EXPECT_TRUE(enabled->editingArea()->isEnabled());
  EXPECT_DOUBLE_EQ(opacityOf(enabled->editingArea()), 1.0);
}

// ---- Translations ----

class TranslationsTabTest : public BuilderTabsTest {
 protected:
  // Takes the flags and the question lists separately, so a test can combine a disabled language
  // with existing labels, or enabled ones with gaps.
  HealthFormBuilderTranslationsTab* make(OrderedMap<bool> enabled, HealthQuestionsByLang lists) {
    HealthFormBuilderTranslationsTab::Props p;
    p.enabledLangs = std::move(enabled);
    p.questionsByLang = std::move(lists);
    p.promptText = prompt();
    p.onUpdateLabel = [this](const QString& code, const QString& key, const QString& t) {
      calls << QStringLiteral("update:%1:%2:%3").arg(code, key, t);
    };
    return show(new HealthFormBuilderTranslationsTab(FbTokens::light(), p, window.get()));
  }
};

TEST_F(TranslationsTabTest, CellsShowMissingAndDisabledAndOnlyExistingLabelsAreEditable) {
  // The lists cover the different kinds of cell: `meds` is absent in English, `firstname` has a
  // blank label in the disabled Ukrainian, and Arabic has no list at all.
  HealthQuestionsByLang lists;
  lists.insert(QStringLiteral("sv"), {text(QStringLiteral("firstname"), QStringLiteral("Förnamn")),
                                      text(QStringLiteral("meds"), QStringLiteral("Mediciner"))});
  lists.insert(QStringLiteral("en"), {text(QStringLiteral("firstname"), QStringLiteral("First name"))});
  lists.insert(QStringLiteral("uk"), {text(QStringLiteral("firstname"), QString())});
  auto* tab = make(kSvEn, lists);
  // The rows match the two Swedish questions. The core question carries a lock, the custom one
  // does not.
  ASSERT_EQ(tab->rows().size(), 2);
  EXPECT_TRUE(tab->rows()[0]->showsLock());
  EXPECT_FALSE(tab->rows()[1]->showsLock());
  const QList<TranslationsCell*>& meds = tab->rows()[1]->cells();
  const QList<TranslationsCell*>& first = tab->rows()[0]->cells();
  // An enabled language without the question says that it is missing, while a disabled one shows
  // just a dash and is dimmed.
  EXPECT_EQ(meds[1]->textView()->text(), QStringLiteral("— missing —"));  // absent in English
  EXPECT_EQ(first[2]->textView()->text(), QStringLiteral("—"));           // disabled, blank
  EXPECT_EQ(first[2]->look().opacity, TranslationsCell::kDisabledOpacity);
  EXPECT_EQ(first[0]->look().opacity, 1.0);

  tap(meds[1]);   // nothing to edit there
  tap(first[2]);  // disabled language
  EXPECT_TRUE(calls.isEmpty());

  // The typed label passes through unchanged: an empty string is a real update and spaces are
  // kept, while a cancelled prompt updates nothing. The prompt offers "First name" every time
  // because the host does not feed the updates back into the tab.
  const struct {
    std::optional<QString> typed;
    QStringList expected;
  } answers[] = {
      {std::nullopt, {"prompt:Label · English:First name"}},
      {QString(), {"prompt:Label · English:First name", "update:en:firstname:"}},
      {QStringLiteral(" First "), {"prompt:Label · English:First name", "update:en:firstname: First "}},
  };
  for (const auto& a : answers) {
    calls.clear();
    tap(first[1]);
    answer(a.typed);
    EXPECT_EQ(calls, a.expected);
  }
}

TEST_F(TranslationsTabTest, TilesShowShareMissingAndDisabled) {
  // The figure is the rounded share of labels present: 2 of 3 gives 67%, and 7 of 8, or 87.5,
  // rounds up to 88%. With no questions the share is 0% although nothing is missing, so the line
  // says "Complete" but the figure does not turn sage. A disabled language shows a dash whatever
  // its counts are.
  const struct {
    bool enabled;
    int total;
    int missing;
    const char* figure;
    const char* line;
    bool sage;
    double opacity;
  } cases[] = {
      {true, 3, 1, "67%", "1 missing", false, 1.0},  {true, 3, 0, "100%", "Complete", true, 1.0},
      {true, 0, 0, "0%", "Complete", false, 1.0},    {true, 8, 1, "88%", "1 missing", false, 1.0},
      {true, 3, 3, "0%", "3 missing", false, 1.0},   {false, 3, 0, "—", "Disabled", false, 0.5},
  };
  const FbTokens& tokens = FbTokens::light();
  for (const auto& c : cases) {
    CompletionTile tile(tokens, QStringLiteral("en"), QStringLiteral("English"), c.enabled, c.total, c.missing);
    // The expected texts are plain char strings that may hold a dash outside ASCII, so they are
    // decoded as UTF-8 before comparing.
    EXPECT_EQ(tile.figureView()->text(), QString::fromUtf8(c.figure));
    EXPECT_EQ(tile.lineView()->text(), QString::fromUtf8(c.line));
    EXPECT_TRUE(texts(&tile).contains(QStringLiteral("EN")));
    EXPECT_EQ(tile.look().opacity, c.opacity);
    EXPECT_EQ(tile.figureColor(), c.sage ? tokens.sage : tokens.text);
  }

  // Through the tab: three questions with one blank label in English, Swedish complete, none enabled.
  HealthQuestionsByLang lists;
  lists.insert(QStringLiteral("sv"), {text(QStringLiteral("a"), QStringLiteral("A")), text(QStringLiteral("b"), QStringLiteral("B")),
                                      text(QStringLiteral("c"), QStringLiteral("C"))});
  // The label of `b` is a single space and counts as missing just like an absent one, which gives
  // 2 of 3, or 67%.
  lists.insert(QStringLiteral("en"), {text(QStringLiteral("a"), QStringLiteral("A")), text(QStringLiteral("b"), QStringLiteral(" ")),
                                      text(QStringLiteral("c"), QStringLiteral("C"))});
  auto* tab = make(kSvEn, lists);
  ASSERT_EQ(tab->tiles().size(), 4);
  EXPECT_EQ(tab->tiles()[0]->figureView()->text(), QStringLiteral("100%"));
  EXPECT_EQ(tab->tiles()[0]->lineView()->text(), QStringLiteral("Complete"));
  EXPECT_EQ(tab->tiles()[1]->figureView()->text(), QStringLiteral("67%"));
  EXPECT_EQ(tab->tiles()[1]->lineView()->text(), QStringLiteral("1 missing"));
  EXPECT_EQ(tab->tiles()[2]->lineView()->text(), QStringLiteral("Disabled"));

  // With no language enabled the rows still come from the Swedish list, and the tiles all read as
  // disabled even where the labels are complete.
  auto* none = make(flags({}), lists);
  EXPECT_EQ(none->rows().size(), 3);  // the Swedish list
  for (CompletionTile* tile : none->tiles()) {
    EXPECT_EQ(tile->figureView()->text(), QStringLiteral("—"));
    EXPECT_EQ(tile->lineView()->text(), QStringLiteral("Disabled"));
  }
}

// ---- Messages ----

TEST_F(BuilderTabsTest, MessagesShowTheSubmitRowAndOfferTheFullPreviewOnlyWithoutThePane) {
  HealthFormBuilderMessagesTab::Props p;
  p.lang = QStringLiteral("en");
  p.enabledLangs = kSvEn;
  // The second button's label exists in Swedish alone, which sets up the check for a missing label
  // in the edited language.
  p.submitLabelByLang.insert(QStringLiteral("en"), QStringLiteral("Send"));
  p.submitAnotherLabelByLang.insert(QStringLiteral("sv"), QStringLiteral("Skicka en till"));
  p.thankYouHeadingByLang.insert(QStringLiteral("en"), QStringLiteral("Thanks"));
  p.ctrl = ctrl();
  p.setThankYouHeading = record2(QStringLiteral("heading"));
  p.setSubmitLabel = record2(QStringLiteral("submit"));
  p.onOpenFullPreview = [this] { calls << QStringLiteral("open"); };
  auto* tab = show(new HealthFormBuilderMessagesTab(FbTokens::light(), p, window.get()));

  EXPECT_TRUE(texts(tab->preview()->primary()).contains(QStringLiteral("Send")));
  // The English text is missing, so the button shows an empty text; the Swedish one is not
  // borrowed.
  EXPECT_TRUE(texts(tab->preview()->secondary()).contains(QString()));
  EXPECT_EQ(tab->bodyInput()->maxLines(), 4);
  ASSERT_NE(tab->fullPreviewButton(), nullptr);
  tap(tab->fullPreviewButton());
  QPlainTextEdit* heading = tab->headingInput()->editor();
  heading->moveCursor(QTextCursor::End);
  QTest::keyClicks(heading, QStringLiteral("!"));
  // Selecting everything and pressing Backspace once clears the field in a single change, so one
  // report with an empty text is expected.
  tab->submitInput()->editor()->selectAll();
  QTest::keyClick(tab->submitInput()->editor(), Qt::Key_Backspace);
  EXPECT_EQ(calls, (QStringList{QStringLiteral("open"), QStringLiteral("heading:en:Thanks!"), QStringLiteral("submit:en:")}));

  // With the preview pane already on screen the button is not created at all, so the accessor
  // returns null.
  p.paneShowing = true;
  auto* withPane = show(new HealthFormBuilderMessagesTab(FbTokens::light(), p, window.get()));
  EXPECT_EQ(withPane->fullPreviewButton(), nullptr);
}

TEST_F(BuilderTabsTest, ATabPutsBackItsScrollPositionAfterARebuild) {
  // Lives outside the tabs, which receive just a pointer to it, so the stored value outlasts the
  // first tab.
  FbScrollPositions positions;
  const auto build = [&] {
    HealthFormBuilderMessagesTab::Props p;
    p.lang = QStringLiteral("en");
    p.enabledLangs = kSvEn;
    p.ctrl = ctrl();
    p.scrollPositions = &positions;
    auto* tab = new HealthFormBuilderMessagesTab(FbTokens::light(), p, window.get());
    // The window is 2400 pixels high, so without a fixed small height the content might fit and
    // leave nothing to scroll.
    tab->setFixedHeight(200);
    return show(tab);
  };
  auto* first = build();
  // A scroll bar clamps its value to its range, so setting 90 has to wait until the range is
  // larger than that.
  ASSERT_TRUE(spinUntil([&] { return first->verticalScrollBar()->maximum() > 100; }));
  first->verticalScrollBar()->setValue(90);
  // The position is stored as soon as the bar moves, not when the tab is destroyed.
  EXPECT_EQ(positions[QStringLiteral("fb-messages")], 90);
  delete first;
  auto* second = build();
  // The new tab cannot take the value 90 before its own layout has given it a large enough range,
  // so the check waits and does not read the value at once.
  EXPECT_TRUE(spinUntil([&] { return second->verticalScrollBar()->value() == 90; }));
}

}  // namespace

}  // namespace health_form_builder_tabs_test
