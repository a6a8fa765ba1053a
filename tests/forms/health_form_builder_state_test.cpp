// The builder's page state without widgets, over in-memory preferences behind a store that records
// every write and can hold each one back: how it starts, which operations write the draft and in
// which order the writes land, saving, discarding and deleting, and the structural edits with
// their label controllers.
#include <gtest/gtest.h>

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <deque>

#include "accounts/form_languages.h"
#include "base/prefs/preferences.h"
#include "forms/health_form_builder_state.h"
#include "forms/health_form_templates_repo.h"
#include "support/async_test.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_builder_state_test {

namespace {

// Completes after the given time without blocking the event loop, which has to run for the timer
// to fire. The promise is shared with the timer's callback because a QPromise cannot be copied and
// must live until finish is called.
Task<void> after(int ms) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QTimer::singleShot(ms, [promise] { promise->finish(); });
  QFuture<void> done = promise->future();
  co_await done;
}

// The product's store over in-memory preferences; writes are recorded when they land, and the
// next writes can be held back for the given times.
class RecordingStore : public HealthFormRepoBuilderStore {
 public:
  explicit RecordingStore(std::shared_ptr<HealthFormTemplatesRepo> repo) : HealthFormRepoBuilderStore(std::move(repo)) {}

  // The entry is added only after the real write has finished, so `landed` gives the order of
  // completion and not of the calls. The hold comes first, so a held write has not touched the
  // preferences yet.
  Task<void> saveDraft(HealthFormDraft draft) override {
    Task<void> waiting = hold();
    co_await std::move(waiting);
    Task<void> writing = HealthFormRepoBuilderStore::saveDraft(draft);
    co_await std::move(writing);
    landed << QStringLiteral("draft:") + draft.formTemplate.name;
  }
  // The removal takes its turn in `delays` like a draft write, so a test can try to make one
  // overtake the other.
  Task<void> clearDraft() override {
    Task<void> waiting = hold();
    co_await std::move(waiting);
    Task<void> writing = HealthFormRepoBuilderStore::clearDraft();
    co_await std::move(writing);
    landed << QStringLiteral("clear");
  }
  // Template and pane writes are recorded but not held back, and they use up no entry of `delays`.
  Task<void> saveTemplates(HealthFormTemplates templates) override {
    Task<void> writing = HealthFormRepoBuilderStore::saveTemplates(templates);
    co_await std::move(writing);
    landed << QStringLiteral("templates:%1").arg(templates.size());
  }
  Task<void> savePreviewPaneOpen(bool open) override {
    Task<void> writing = HealthFormRepoBuilderStore::savePreviewPaneOpen(open);
    co_await std::move(writing);
    landed << QStringLiteral("pane:%1").arg(open);
  }

  QStringList landed;
  // One entry in milliseconds for each coming draft write or removal, in the order of the calls.
  // Once the list is empty, writes go ahead without waiting.
  std::deque<int> delays;

 private:
  // The entry is removed before the wait starts, so a second call made meanwhile takes the next
  // delay and not the same one. A delay of 0 skips the timer altogether.
  Task<void> hold() {
    const int ms = delays.empty() ? 0 : delays.front();
    if (!delays.empty()) delays.pop_front();
    if (ms > 0) {
      Task<void> waiting = after(ms);
      co_await std::move(waiting);
    }
  }
};

class ScriptedDialogs : public HealthFormBuilderDialogs {
 public:
  // Answers are used up from the front. An empty script answers nullopt, the same as an entry
  // without text, and a missing hint is recorded as an empty string.
  Task<std::optional<QString>> promptText(QString title, QString initial, std::optional<QString> hint) override {
    prompts << QStringList{title, initial, hint.value_or(QString())};
    std::optional<QString> answer = answers.empty() ? std::nullopt : answers.front();
    if (!answers.empty()) answers.pop_front();
    co_return answer;
  }
  // The question is recorded before the answer is given, so a refused one shows up in `asked` too.
  // The prefix tells it from the question about a template, which shares the same `confirm`.
  Task<bool> confirmDeleteCustomQuestion(QString key) override {
    asked << QStringLiteral("question:") + key;
    co_return confirm;
  }
  Task<bool> confirmDeleteTemplate(QString name) override {
    asked << QStringLiteral("template:") + name;
    co_return confirm;
  }
  void showSnack(const QString& text) override { snacks << text; }

  std::deque<std::optional<QString>> answers;
  QList<QStringList> prompts;
  QStringList asked;
  QStringList snacks;
  bool confirm = true;
};

// The defaults make a question valid on its own, with a label that is not blank; tests override
// only what they are about.
HealthQuestion custom(const QString& key, HFQType type = HFQType::string, const QString& label = QStringLiteral("L"),
                      QStringList options = {}) {
  HealthQuestion q;
  q.key = key;
  q.type = type;
  q.label = label;
  q.options = std::move(options);
  return q;
}

// A form with Swedish on (and `more` languages), its core questions and the given custom ones.
HealthFormTemplate form(const QString& id, const QString& name, const std::vector<HealthQuestion>& extra = {},
                        const QStringList& more = {}) {
  HealthFormTemplate t;
  t.id = id;
  t.name = name;
  // Each language gets the same keys in the same order, core questions first and the extra ones
  // after them. Tests rely on this when they take a core question from the front or a custom one
  // from the back.
  for (const QString& code : QStringList{QStringLiteral("sv")} + more) {
    t.enabledLangs.insert(code, true);
    std::vector<HealthQuestion> list;
    for (const QString& key : FormCore::keys()) list.push_back(FormCore::defaultQuestionForLang(key, code));
    list.insert(list.end(), extra.begin(), extra.end());
    t.questionsByLang.insert(code, list);
  }
  return t;
}

class HealthFormBuilderPageStateTest : public ::testing::Test {
 protected:
  std::unique_ptr<HealthFormBuilderPageState> open(std::optional<HealthFormTemplate> given = std::nullopt,
                                               bool waitForEntry = true) {
    // The id source counts up from `ids`, so the first new form of a test is "id-1" and the
    // expected ids can be written down.
    auto state = std::make_unique<HealthFormBuilderPageState>(
        HealthFormBuilderPageState::Deps{store, &dialogs, QStringLiteral("en"), [this] { return QStringLiteral("id-%1").arg(++ids); }});
    state->start(given);
    // Starting does not take up the template at once, so the helper waits until its id shows.
    // Without a given template there is no id to wait for, and the test must wait for the name or
    // the stored draft itself.
    if (waitForEntry && given) {
      EXPECT_TRUE(spinUntil([&] { return state->templateId() == given->id; }));
    }
    return state;
  }
  // Runs the event loop until the writes started so far have finished. A failed assertion leaves
  // only this helper, not the test that called it.
  void settle(HealthFormBuilderPageState& state) {
    QFuture<void> writes = state.writesSettled();
    ASSERT_TRUE(spinUntil([&] { return writes.isFinished(); }));
  }
  // Reads the preferences through the repository, past the recording store, so checking or
  // preparing a draft leaves no trace in `landed`.
  std::optional<HealthFormDraft> storedDraft() const { return repo->loadDraftForCurrentUser(); }
  void storeDraft(const HealthFormTemplate& t, const QString& lang) { repo->saveDraftForCurrentUser({t, lang}); }

  // Declared before the repository that points to it, so it is also destroyed after it.
  MemoryPreferences prefs;
  // The user is always "u1", so a test that damages the stored draft can find its key through
  // draftKey.
  std::shared_ptr<HealthFormTemplatesRepo> repo =
      std::make_shared<HealthFormTemplatesRepo>([] { return std::optional<QString>(QStringLiteral("u1")); }, &prefs);
  std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>(repo);
  ScriptedDialogs dialogs;
  int ids = 0;
};

}  // namespace

TEST_F(HealthFormBuilderPageStateTest, AGivenTemplateReplacesADraftOfAnotherForm) {
  storeDraft(form(QStringLiteral("other"), QStringLiteral("Other draft")), QStringLiteral("sv"));
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults")));
  EXPECT_EQ(state->name(), "Adults");
  // The replacement is written in the background after the template has been taken up, so the
  // stored draft may still be the other one for a moment.
  ASSERT_TRUE(spinUntil([&] { return storedDraft() && storedDraft()->formTemplate.id == u"t1"; }));
  EXPECT_EQ(storedDraft()->formTemplate.name, "Adults");
}

TEST_F(HealthFormBuilderPageStateTest, LeavingAndReopeningWithTheSameTemplateKeepsTheEdits) {
  const HealthFormTemplate adults = form(QStringLiteral("t1"), QStringLiteral("Adults"));
  {
    // The inner scope stands for one visit to the page. The writes must settle before it ends, or
    // the reopened page could find an older draft.
    auto state = open(adults);
    state->setName(QStringLiteral("Adults, edited"));
    state->enableLang(QStringLiteral("en"));
    state->switchLang(QStringLiteral("en"));
    settle(*state);
  }  // left with the back action: nothing saved
  store->landed.clear();
  // The template passed in still has its old name, so the edited name can come only from the
  // draft. Here the ids match and the draft wins; in the test above they differ and the template
  // wins.
  auto reopened = open(adults);
  EXPECT_EQ(reopened->name(), "Adults, edited");
  EXPECT_EQ(reopened->selectedLang(), "en");
  EXPECT_EQ(reopened->templateId(), "t1");
  EXPECT_EQ(*reopened->enabledLangs().find(QStringLiteral("en")), true);
  // Watches for a while, because a write that starts late would slip past a single check.
  EXPECT_TRUE(holdsFor(100, [&] { return store->landed.isEmpty(); })) << "restoring writes nothing";
}

TEST_F(HealthFormBuilderPageStateTest, WithoutATemplateTheDraftOrABlankFormReturns) {
  {
    SCOPED_TRACE("a draft, edited in a disabled language");
    HealthFormTemplate draft = form(QStringLiteral("t9"), QStringLiteral("Kids"));
    // The template enables only Swedish, yet the draft was being edited in Ukrainian. The
    // selection must be restored as stored, not moved to an enabled language.
    storeDraft(draft, QStringLiteral("uk"));
    const int writes = prefs.writes();
    auto state = open();
    ASSERT_TRUE(spinUntil([&] { return state->name() == u"Kids"; }));
    EXPECT_EQ(state->selectedLang(), "uk");
    // A form restored from a draft counts as new whatever id the draft had: "t9" is dropped and
    // the snapshot carries "draft" instead.
    EXPECT_EQ(state->templateId(), std::nullopt);
    EXPECT_TRUE(holdsFor(100, [&] { return prefs.writes() == writes; }));
    EXPECT_EQ(state->snapshotTemplate().id, "draft");
  }
  {
    SCOPED_TRACE("no draft");
    repo->clearDraftForCurrentUser();
    auto state = open();
    // With nothing to restore, a blank form is written right away, with its default name and no
    // language enabled.
    ASSERT_TRUE(spinUntil([&] { return storedDraft().has_value(); }));
    EXPECT_EQ(storedDraft()->formTemplate.name, "My health declaration");
    EXPECT_TRUE(storedDraft()->formTemplate.enabledLanguageCodes().isEmpty());
  }
  {
    SCOPED_TRACE("an unreadable draft");
    prefs.setString(HealthFormTemplatesRepo::draftKey(QStringLiteral("u1")), QStringLiteral("[not a draft"));
    // Counted after the damaged text was put in place, so only writes of the page itself can
    // change the number.
    const int writes = prefs.writes();
    auto state = open();
    EXPECT_TRUE(holdsFor(150, [&] { return prefs.writes() == writes; })) << "nothing written before an edit";
    EXPECT_EQ(state->name(), "My health declaration");
    // The first edit needs the place of the unreadable text. That text must first be copied
    // elsewhere, or the user's draft would be lost without a trace.
    state->setName(QStringLiteral("First edit"));
    ASSERT_TRUE(spinUntil([&] { return storedDraft() && storedDraft()->formTemplate.name == u"First edit"; }));
    ASSERT_EQ(prefs.keptValues().size(), 1);
    EXPECT_EQ(prefs.keptBytes().value(prefs.keptValues()[0].keptIn), "[not a draft") << "kept as it stood";
  }
  {
    SCOPED_TRACE("a draft that reads in part");
    prefs.setString(HealthFormTemplatesRepo::draftKey(QStringLiteral("u1")),
                    QStringLiteral(R"({"id":"draft","name":"Half","nXme":"x","selectedLang":"sv"})"));
    auto state = open();
    ASSERT_TRUE(spinUntil([&] { return state->name() == u"Half"; })) << "what reads is taken up";
    state->setName(QStringLiteral("Half, edited"));
    ASSERT_TRUE(spinUntil([&] { return storedDraft() && storedDraft()->formTemplate.name == u"Half, edited"; }));
    // The preferences are shared by the blocks of this test, so this counts the value kept in the
    // block before and the one added here.
    EXPECT_EQ(prefs.keptValues().size(), 2) << "its text kept aside before the edit replaced it";
  }
}

TEST_F(HealthFormBuilderPageStateTest, OnlyEditsWriteTheDraft) {
  // English is on as well, so that it can be switched to and later turned off without touching the
  // last enabled language.
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults"), {}, {QStringLiteral("en")}));
  // Taking up the template writes a draft of its own; it must be out of the way before the edits
  // are counted.
  settle(*state);
  // The cases run in order on one page and build on each other: Swedish is still the edited
  // language when it is chosen again, and English is the edited one by the time it is turned off.
  const struct {
    const char* name;
    std::function<void(HealthFormBuilderPageState&)> act;
    bool writes;
  } cases[] = {
      {"tab switch", [](HealthFormBuilderPageState& s) { s.setTabIndex(0); }, false},
      {"pane toggle", [](HealthFormBuilderPageState& s) { s.togglePreviewPane(1400); }, false},
      {"the edited language again", [](HealthFormBuilderPageState& s) { s.switchLang(QStringLiteral("sv")); }, false},
      {"another language", [](HealthFormBuilderPageState& s) { s.switchLang(QStringLiteral("en")); }, true},
      {"the name", [](HealthFormBuilderPageState& s) { s.setName(QStringLiteral("N")); }, true},
      {"a title", [](HealthFormBuilderPageState& s) { s.setTitle(QStringLiteral("sv"), QStringLiteral("T")); }, true},
      {"a language off", [](HealthFormBuilderPageState& s) { s.handleSetupLanguageChanged(QStringLiteral("en"), false); }, true},
      {"a language on", [](HealthFormBuilderPageState& s) { s.handleSetupLanguageChanged(QStringLiteral("uk"), true); }, true},
      {"a question", [](HealthFormBuilderPageState& s) { s.addQuestion(); }, true},
      {"a core removal, refused", [](HealthFormBuilderPageState& s) { s.removeEverywhereByKey(QStringLiteral("firstname")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store->landed.clear();
    c.act(*state);
    settle(*state);
    // Only draft entries are counted, since another kind of write does not matter here. An edit
    // must give exactly one, so a double write fails as well.
    EXPECT_EQ(store->landed.filter(QStringLiteral("draft:")).size(), c.writes ? 1 : 0) << store->landed.join(u',').toStdString();
  }
}

TEST_F(HealthFormBuilderPageStateTest, WritesLandInTheOrderStartedAndTheRemovalLast) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults")));
  settle(*state);
  store->landed.clear();
  // The delays belong to a, b, c and the removal, in this order. If the page did not wait for each
  // write before starting the next, c would land first, then b after 150 ms and a after 300 ms,
  // leaving the oldest name in the draft.
  store->delays = {300, 150, 0, 0};  // the first write is the slowest
  state->setName(QStringLiteral("a"));
  state->setName(QStringLiteral("b"));
  state->setName(QStringLiteral("c"));
  // The outer optional tells whether saving has finished, the inner one whether it gave a form or
  // was refused.
  std::optional<std::optional<HealthFormTemplate>> result;
  std::optional<bool> draftGoneAtResult;
  // The coroutine gets what it needs as parameters, which are copied into its frame. Captures
  // would live in the lambda object, which is gone by the time the coroutine resumes.
  detach([](HealthFormBuilderPageState* s, std::optional<std::optional<HealthFormTemplate>>* out, std::optional<bool>* gone,
            HealthFormTemplatesRepo* r) -> Task<void> {
    // The draft is looked up directly after the result arrives, with no suspension in between.
    // This shows that the caller gets the form only once the draft has been removed.
    Task<std::optional<HealthFormTemplate>> saving = s->saveAndClose();
    *out = co_await std::move(saving);
    *gone = !r->loadDraftForCurrentUser().has_value();
  }(state.get(), &result, &draftGoneAtResult, repo.get()),
         "test");
  ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
  EXPECT_EQ(store->landed, (QStringList{"draft:a", "draft:b", "draft:c", "clear"}));
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->name, "c");
  EXPECT_EQ(draftGoneAtResult, true);
}

TEST_F(HealthFormBuilderPageStateTest, SaveAndCloseChecksTheFormAndNamesNewOnes) {
  // `given` is either opened as a template or, with `fromDraft`, stored as the draft to restore. A
  // `snack` means that saving is refused, so the last two columns stay empty. Option numbers in
  // the message start at 1: the blank third entry is "option 3".
  const struct {
    const char* name;
    std::optional<HealthFormTemplate> given;
    bool fromDraft;
    QString nameTyped;
    std::optional<QString> snack;
    QString id;
    QString savedName;
  } cases[] = {
      {"no language", std::nullopt, false, QStringLiteral("X"), QStringLiteral("Enable at least one language to save the form."), {}, {}},
      {"a blank option",
       form(QStringLiteral("t1"), QStringLiteral("A"),
            {custom(QStringLiteral("allergies"), HFQType::choice, QStringLiteral("Allergies"),
                    {QStringLiteral("Nuts"), QStringLiteral("Milk"), QString()})}),
       false, QStringLiteral("A"),
       QStringLiteral("Fill labels for all enabled languages. Missing label for “allergies (option 3)” in Svenska."),
       {},
       {}},
      {"a known form keeps its id", form(QStringLiteral("t1"), QStringLiteral("A")), false, QStringLiteral("  Adults "),
       std::nullopt, QStringLiteral("t1"), QStringLiteral("Adults")},
      {"a restored draft gets a new id", form(QStringLiteral("draft"), QStringLiteral("A")), true, QStringLiteral("   "),
       std::nullopt,
       QStringLiteral("id-1"), QStringLiteral("Untitled form")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.snacks.clear();
    // Starts the count again, so the expected "id-1" does not depend on how many ids earlier cases
    // used.
    ids = 0;
    // A refused case leaves its draft behind, which the next one without a template would
    // otherwise restore.
    repo->clearDraftForCurrentUser();
    if (c.fromDraft) storeDraft(*c.given, QStringLiteral("sv"));
    auto state = open(c.fromDraft ? std::nullopt : c.given);
    if (c.fromDraft) {
      ASSERT_TRUE(spinUntil([&] { return state->name() == u"A"; }));
      EXPECT_EQ(state->templateId(), std::nullopt);
    }
    // Waits until the blank form has been written, so the name typed below comes after the page
    // has started and is not overwritten by it.
    if (!c.given) {
      ASSERT_TRUE(spinUntil([&] { return storedDraft().has_value(); }));
    }
    // The name goes in as typed and is tidied only on saving: "  Adults " is saved as "Adults",
    // and a name of blanks alone becomes "Untitled form".
    state->setName(c.nameTyped);
    settle(*state);
    store->landed.clear();
    const std::optional<HealthFormTemplate> saved = runTask(state->saveAndClose());
    if (c.snack) {
      EXPECT_EQ(saved, std::nullopt);
      EXPECT_EQ(dialogs.snacks, QStringList{*c.snack});
      EXPECT_TRUE(store->landed.isEmpty());
      EXPECT_TRUE(storedDraft().has_value()) << "the draft stays";
    } else {
      ASSERT_TRUE(saved.has_value());
      EXPECT_EQ(saved->id, c.id);
      EXPECT_EQ(saved->name, c.savedName);
      // Saving removes the draft but does not write the list of templates; the form is handed back
      // to the caller instead.
      EXPECT_EQ(store->landed, QStringList{"clear"});
    }
  }
}

TEST_F(HealthFormBuilderPageStateTest, DiscardLeavesABlankDraft) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults")));
  runTask(state->discard());
  settle(*state);
  EXPECT_EQ(state->templateId(), std::nullopt);
  EXPECT_EQ(state->name(), "My health declaration");
  ASSERT_TRUE(storedDraft().has_value());
  EXPECT_EQ(storedDraft()->formTemplate.id, "draft");
  EXPECT_TRUE(storedDraft()->formTemplate.enabledLanguageCodes().isEmpty());
  // Skips the draft written when the template was taken up. The removal must come before the blank
  // draft, as the other order would leave no draft at all.
  EXPECT_EQ(store->landed.mid(store->landed.indexOf(QStringLiteral("clear"))),
            (QStringList{"clear", "draft:My health declaration"}));
}

TEST_F(HealthFormBuilderPageStateTest, DeletingTheEditedTemplate) {
  const HealthFormTemplates list{form(QStringLiteral("a"), QStringLiteral("Adults")),
                                 form(QStringLiteral("k"), QStringLiteral("Kids"))};
  // A `kept` of -1 marks the refused case, in which nothing may change. A form missing from the
  // stored list is called "template" in the question and the message, although the edited form has
  // the name "Gone".
  const struct {
    const char* name;
    HealthFormTemplate edited;
    bool confirm;
    QString asked;
    int kept;
    std::optional<QString> snack;
  } cases[] = {
      {"a stored one", list[1], true, QStringLiteral("template:Kids"), 1, QStringLiteral("Template “Kids” deleted")},
      {"one missing from the list", form(QStringLiteral("gone"), QStringLiteral("Gone")), true,
       QStringLiteral("template:template"), 2, QStringLiteral("Template “template” deleted")},
      {"refused", list[0], false, QStringLiteral("template:Adults"), -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored anew for each case, since the first one takes a form out of the list.
    repo->saveTemplatesForCurrentUser(list);
    dialogs.asked.clear();
    dialogs.snacks.clear();
    dialogs.confirm = c.confirm;
    auto state = open(c.edited);
    settle(*state);
    store->landed.clear();
    runTask(state->deleteCurrentTemplate());
    settle(*state);
    EXPECT_EQ(dialogs.asked, QStringList{c.asked});
    if (c.kept < 0) {
      EXPECT_EQ(state->templateId(), c.edited.id);
      EXPECT_TRUE(store->landed.isEmpty());
      continue;
    }
    EXPECT_EQ(static_cast<int>(repo->loadTemplatesForCurrentUser().size()), c.kept);
    EXPECT_EQ(state->templateId(), std::nullopt);
    EXPECT_EQ(state->name(), "My health declaration");
    // The shortened list lands first and the blank draft after it. The list is written even when
    // the form was not in it, which gives "templates:2" for the second case.
    EXPECT_EQ(store->landed, (QStringList{QStringLiteral("templates:%1").arg(c.kept), "draft:My health declaration"}));
    EXPECT_EQ(dialogs.snacks, QStringList{*c.snack});
  }
}

TEST_F(HealthFormBuilderPageStateTest, RefusalsShowTheirTextAndChangeNothing) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults")));
  settle(*state);
  store->landed.clear();
  // Swedish is the only language on, so turning it off would leave none and must be refused.
  state->handleSetupLanguageChanged(QStringLiteral("sv"), false);
  EXPECT_TRUE(*state->enabledLangs().find(QStringLiteral("sv")));
  state->removeEverywhereByKey(QStringLiteral("firstname"));
  EXPECT_EQ(state->questionsByLang().find(QStringLiteral("sv"))->front().key, "firstname");
  state->showQrPrintingComingSoon();
  runTask(state->discard());  // a blank form: every language off
  state->addQuestion();
  // One text for each refusal or notice, in the order of the calls above. Discarding adds none of
  // its own.
  EXPECT_EQ(dialogs.snacks, (QStringList{"At least one language must be enabled", "Core questions cannot be deleted",
                                         "QR printing coming soon", "Enable at least one language to add questions"}));
  // The blank form still has an entry for Swedish, only without questions, so the refused question
  // was not added to a disabled language either.
  EXPECT_TRUE(state->questionsByLang().find(QStringLiteral("sv"))->empty());
}

TEST_F(HealthFormBuilderPageStateTest, RenamingMovesTheLabelControllersWithTextAndSelection) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults"),
                         {custom(QStringLiteral("allergies"), HFQType::string, QStringLiteral("Allergies")),
                          custom(QStringLiteral("meds"), HFQType::string, QStringLiteral("Medicines"))},
                         {QStringLiteral("en")}));
  // Controllers are found by a key made of "label_", the question's key and the language, so a
  // renamed question needs its controllers moved as well. The selection set here shows whether
  // that keeps the user's place in the text.
  HealthFormTextController* sv = state->ctrl(QStringLiteral("label_meds_sv"), QStringLiteral("Medicines"));
  sv->setSelection(2, 5);
  // One answer for each of the three prompts. The first is trimmed to "allergies", which another
  // question already has, so the key becomes "allergies_1". The second is then the question's own
  // key, and the third is blank.
  dialogs.answers = {QStringLiteral("  allergies "), QStringLiteral("allergies_1"), QStringLiteral("  ")};
  runTask(state->promptRename(QStringLiteral("meds")));
  EXPECT_EQ(dialogs.prompts.front(), (QStringList{"Question key", "meds", "snake_case"}));
  // Copied out, because the two later prompts need the key after the list of questions may have
  // changed.
  const QString renamed = state->questionsByLang().find(QStringLiteral("sv"))->back().key;
  EXPECT_EQ(renamed, "allergies_1");
  EXPECT_EQ(state->questionsByLang().find(QStringLiteral("en"))->back().key, "allergies_1");
  EXPECT_EQ(state->existingCtrl(QStringLiteral("label_meds_sv")), nullptr);
  HealthFormTextController* moved = state->existingCtrl(QStringLiteral("label_allergies_1_sv"));
  // The moved controller must be the same object, or a field still showing it would lose its
  // connection. The assertion also guards the uses below against a null pointer.
  ASSERT_EQ(moved, sv) << "the same controller";
  EXPECT_EQ(moved->text(), "Medicines");
  EXPECT_EQ(std::make_pair(moved->selectionStart(), moved->selectionEnd()), std::make_pair(2, 5));
  settle(*state);
  store->landed.clear();
  runTask(state->promptRename(renamed));  // its own key again
  runTask(state->promptRename(renamed));  // blanks
  settle(*state);
  // Neither the unchanged key nor the blank one counts as an edit, so no draft is written.
  EXPECT_TRUE(store->landed.isEmpty());
}

TEST_F(HealthFormBuilderPageStateTest, RemovingACustomQuestionDropsItsFourControllers) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults"),
                         {custom(QStringLiteral("allergies"))}, {QStringLiteral("en")}));
  // Controllers are made for each known language, though only two are enabled. Removal must drop
  // them all, or a later question with the same key would find an old controller.
  for (const QString& code : FormLanguages::codes()) state->ctrl(QStringLiteral("label_allergies_") + code, QString());
  // Belongs to another question and must survive the removal.
  state->ctrl(QStringLiteral("label_firstname_sv"), QString());
  dialogs.confirm = true;
  runTask(state->confirmDeleteCustom(QStringLiteral("allergies")));
  EXPECT_EQ(dialogs.asked, QStringList{"question:allergies"});
  EXPECT_EQ(state->ctrlKeys(), QStringList{"label_firstname_sv"});
  // The five core questions remain once the custom one is gone.
  EXPECT_EQ(state->questionsByLang().find(QStringLiteral("sv"))->size(), 5u);
}

TEST_F(HealthFormBuilderPageStateTest, TheEmailRequiredFlagChangesInEveryEnabledLanguage) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults"), {}, {QStringLiteral("en"), QStringLiteral("ar")}));
  // Only the fields that are set in the change are meant to apply; here that is the required flag
  // alone.
  HealthQuestionStructureChange change;
  change.required = true;
  state->updateStructureEverywhere(QStringLiteral("email"), change);
  for (const QString& code : {QStringLiteral("sv"), QStringLiteral("en"), QStringLiteral("ar")}) {
    SCOPED_TRACE(code.toStdString());
    // The email question stands fourth among the core questions, at index 3 in each language,
    // because form() builds the lists in the same order.
    EXPECT_TRUE(state->questionsByLang().find(code)->at(3).required);
  }
}

TEST_F(HealthFormBuilderPageStateTest, ControllersAreReusedAndKeepTheSelectionThatStillFits) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults")));
  HealthFormTextController* title = state->ctrl(QStringLiteral("title_sv"), QStringLiteral("Health"));
  title->setSelection(1, 4);
  // Asking again with another text updates the existing controller in place. The selection from 1
  // to 4 still lies within "Health form" and is kept.
  EXPECT_EQ(state->ctrl(QStringLiteral("title_sv"), QStringLiteral("Health form")), title);
  EXPECT_EQ(title->text(), "Health form");
  EXPECT_EQ(std::make_pair(title->selectionStart(), title->selectionEnd()), std::make_pair(1, 4));
  state->ctrl(QStringLiteral("title_sv"), QStringLiteral("He"));
  // "He" has only two characters, so a selection ending at 4 no longer fits and collapses to the
  // end of the text.
  EXPECT_EQ(std::make_pair(title->selectionStart(), title->selectionEnd()), std::make_pair(2, 2));
  state->applyTemplate(form(QStringLiteral("t2"), QStringLiteral("Kids")));
  EXPECT_TRUE(state->ctrlKeys().isEmpty()) << "a new template drops every controller";
}

TEST_F(HealthFormBuilderPageStateTest, WithoutAnIdSourceANewFormGetsARandomVersion4Uuid) {
  storeDraft(form(QStringLiteral("draft"), QStringLiteral("Restored")), QStringLiteral("sv"));
  // Built by hand, because open() always supplies an id source and this test needs it empty.
  HealthFormBuilderPageState state(HealthFormBuilderPageState::Deps{store, &dialogs, QStringLiteral("en"), {}});
  state.start(std::nullopt);
  ASSERT_TRUE(spinUntil([&] { return state.name() == u"Restored"; }));
  const std::optional<HealthFormTemplate> saved = runTask(state.saveAndClose());
  ASSERT_TRUE(saved.has_value());
  // The third group starts with the version digit 4 and the fourth with 8, 9, a or b for the
  // variant. The anchors also rule out braces around the id, and the letters must be lower case.
  const QRegularExpression v4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  EXPECT_TRUE(v4.match(saved->id).hasMatch()) << saved->id.toStdString();
}

// The views built before a change still show the documents of the controllers it drops, until the
// page has rebuilt them: the documents live until the page lets them go.
TEST_F(HealthFormBuilderPageStateTest, DroppedControllersKeepTheirDocumentsUntilReleased) {
  auto state = open(form(QStringLiteral("t1"), QStringLiteral("Adults"), {custom(QStringLiteral("allergies"))}));
  // A QPointer becomes null when its object is destroyed and does not keep it alive, so it shows
  // exactly when each document goes.
  QPointer<QTextDocument> name = state->ctrl(QStringLiteral("formName"), state->name())->document();
  QPointer<QTextDocument> label = state->ctrl(QStringLiteral("label_allergies_sv"), QString())->document();
  // The two controllers are dropped in different ways, one with its question and the other with
  // the whole form. Both must leave their documents alive.
  state->removeEverywhereByKey(QStringLiteral("allergies"));
  state->newBlank();
  EXPECT_TRUE(state->ctrlKeys().isEmpty());
  EXPECT_FALSE(name.isNull());
  EXPECT_FALSE(label.isNull());
  // The documents go within this call, since the checks below follow without the event loop
  // running. The page may call it only once no view shows them any longer.
  state->releaseDisposedCtrls();
  EXPECT_TRUE(name.isNull());
  EXPECT_TRUE(label.isNull());
}

}  // namespace health_form_builder_state_test
