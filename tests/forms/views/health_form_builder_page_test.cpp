// The builder page offscreen over in-memory preferences, pushed as a route over a window: the
// preview pane at both sides of its width threshold, the route's results, the chrome's actions,
// focus across rebuilds, and one whole editing session from the default template to the saved form.
#include <gtest/gtest.h>

#include <QPointer>

#include <QApplication>
#include <QRegularExpression>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

#include "accounts/form_languages.h"
#include "base/prefs/preferences.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_templates_repo.h"
#include "forms/health_form_validation.h"
#include "forms/views/custom_question_list.h"
#include "forms/views/fb_frame.h"
#include "forms/views/fb_language_strip.h"
#include "forms/views/health_form_builder_page.h"
#include "forms/views/health_form_preview.h"
#include "forms/views/question_cards.h"
#include "forms/views/setup_cards.h"
#include "support/async_test.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_builder_page_test {

namespace {

// A null widget is reported here, but a fatal assertion leaves just the function it stands in, so
// the calling test runs on and fails again at its next wait. Lookups that may find nothing can
// therefore be passed straight in.
void tap(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// A form with Swedish and English on, labelled core questions and one custom question.
HealthFormTemplate adults() {
  HealthFormTemplate t;
  t.id = QStringLiteral("t1");
  t.name = QStringLiteral("Adults");
  // Both languages get the same keys in the same order, core questions first and "allergies" last.
  // Tests lean on that order: they take the custom questions from the tail of a list and read
  // "allergies" with back().
  for (const QString& code : {QStringLiteral("sv"), QStringLiteral("en")}) {
    t.enabledLangs.insert(code, true);
    std::vector<HealthQuestion> list;
    for (const QString& key : FormCore::keys()) list.push_back(FormCore::defaultQuestionForLang(key, code));
    HealthQuestion allergies;
    allergies.key = QStringLiteral("allergies");
    // The code is part of the label, "Allergies sv" against "Allergies en", so a text found in the
    // pane also tells which language it is showing.
    allergies.label = QStringLiteral("Allergies ") + code;
    list.push_back(allergies);
    t.questionsByLang.insert(code, list);
  }
  return t;
}

// `adults()` with four more custom questions ("q0" … "q3"; "q1" a choice) after "allergies".
HealthFormTemplate adultsWithMore() {
  HealthFormTemplate t = adults();
  for (const QString& code : {QStringLiteral("sv"), QStringLiteral("en")}) {
    // A reference into the template's own list, so the push_back below changes t itself. The
    // lookup is dereferenced unchecked, which holds because adults() has inserted both codes.
    std::vector<HealthQuestion>& list = *t.questionsByLang.find(code);
    for (int i = 0; i < 4; ++i) {
      HealthQuestion q;
      // i runs from 0 to 3, giving "q0" to "q3"; with i = 2 and "en" the label is "Question 2 en".
      q.key = QStringLiteral("q%1").arg(i);
      q.label = QStringLiteral("Question %1 %2").arg(i).arg(code);
      if (i == 1) {
        q.type = HFQType::choice;
        q.options = {QStringLiteral("Yes"), QStringLiteral("No")};
      }
      list.push_back(q);
    }
  }
  return t;
}

// Opens the builder page over a real window, with a real repository writing to in-memory
// preferences, and keeps what the route reported in `ended` and `outcome`. A test calls open(),
// acts through widgets or page->state(), waits with spinUntil for the effect and then compares.
// The lookups below read the live widget tree at each call, so a result taken before a rebuild may
// name widgets that are gone afterwards.
class HealthFormBuilderPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    // The texts the tests expect, such as "Questions" or "1 missing", come from this English
    // catalogue. It has to be on the window before a page opens over it.
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    window->resize(1180, 900);
    window->show();
    window->activateWindow();
    // Focus and typed keys need an active window. A fatal failure in SetUp makes googletest skip
    // the test body, so no test runs on an inactive window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Pushes the page as a route and returns once it has its form. The expectations are non-fatal
  // because ASSERT macros need a function that returns void, so a failed wait still returns the
  // page.
  HealthFormBuilderPage* open(std::optional<HealthFormTemplate> given, int width = 1180) {
    // The size is set and its events are delivered before the page exists, so the page is built at
    // the final width and does not start with a pane it then has to drop.
    window->resize(width, 900);
    QApplication::processEvents();
    // Ids come out as "new-1", "new-2" and so on. The counter is a member of the fixture, so they
    // stay distinct when one test opens several pages.
    HealthFormBuilderPage::Options options{store, [this] { return QStringLiteral("new-%1").arg(++ids); }};
    // Copied out now, because `given` is moved into the page on the next line and is not to be
    // read after that.
    const std::optional<QString> id = given ? std::optional<QString>(given->id) : std::nullopt;
    page = openHealthFormBuilderPage(window.get(), std::move(given), options,
                                     [this](std::optional<HealthFormTemplate> result) {
                                       ended = true;
                                       outcome = std::move(result);
                                     });
    if (id) {
      EXPECT_TRUE(spinUntil([&] { return page->state().templateId() == id; }));
    } else {
      // A blank form has an id the test does not know beforehand, so the sign of readiness is the
      // first draft reaching the repository.
      EXPECT_TRUE(spinUntil([&] { return repo->loadDraftForCurrentUser().has_value(); }));
    }
    settle();
    return page;
  }

  // Every pending rebuild done.
  void settle() { QApplication::processEvents(); }

  // Empty without a pane. Hidden labels are included too, so finding a text here shows that the
  // pane holds it, not that it can be seen.
  QStringList paneTexts() const {
    QStringList out;
    if (page->pane())
      for (const QLabel* l : page->pane()->findChildren<QLabel*>()) out << l->text();
    return out;
  }

  // The groups the keyboard focus passes through from the page until it comes back, runs of one
  // group counted once: "EP" is the editor's inputs, then the pane's.
  QString focusGroups() const {
    QString groups;
    QWidget* w = page->nextInFocusChain();
    // The focus chain is a ring, so the walk ends when it meets the page again. The bound of 20000
    // steps ends it as well should the ring no longer lead back to the page.
    for (int i = 0; w && w != page && i < 20000; ++i, w = w->nextInFocusChain()) {
      // Qt::StrongFocus contains the TabFocus bit and passes, while widgets that take focus by
      // click alone, or not at all, are skipped.
      if (!(w->focusPolicy() & Qt::TabFocus)) continue;
      QChar group;
      // Widgets in neither group, such as those of the app bar, are passed over without ending a
      // run. Editor, app bar, editor, pane still gives "EP".
      if (page->editor()->isAncestorOf(w)) group = u'E';
      else if (page->pane() && page->pane()->isAncestorOf(w)) group = u'P';
      else continue;
      // A letter is added where the group changes: E E P P gives "EP", while an editor input that
      // comes after the pane's gives "EPE".
      if (groups.isEmpty() || groups.back() != group) groups += group;
    }
    return groups;
  }

  // The custom cards of the questions tab, the rows of the translations tab and the pane's question
  // blocks, each by question key.
  std::map<QString, QPointer<CustomQuestionCard>> cards() const {
    // QPointer becomes null when its card is deleted. A map taken before a change therefore cannot
    // equal a new card that happens to be allocated at the old address, which a raw pointer could.
    std::map<QString, QPointer<CustomQuestionCard>> out;
    if (CustomQuestionList* list = page->questionsTab()->customList())
      for (CustomQuestionCard* card : list->cards()) out[card->questionKey()] = card;
    return out;
  }
  std::map<QString, QPointer<TranslationsRow>> rows() const {
    // Held as QPointer for the same reason as the cards: a deleted row compares unequal to
    // whatever replaces it.
    std::map<QString, QPointer<TranslationsRow>> out;
    for (TranslationsRow* row : page->translationsTab()->rows()) out[row->key()] = row;
    return out;
  }
  // The pane's visible question blocks in the order they stand.
  QList<QWidget*> previewBlocks() const {
    QList<QWidget*> out;
    // The pattern is anchored at the start, so it finds the blocks themselves and not children
    // whose names merely contain the prefix.
    for (QWidget* w : page->panePreview()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^healthPreviewQuestion_"))))
      if (w->isVisibleTo(page->panePreview())) out << w;
    // findChildren follows the order of the object tree, which need not be the order on screen
    // once blocks have been remade or moved. The index in the parent's layout gives the shown
    // order; it is comparable because the blocks are taken to share one parent.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
      return a->parentWidget()->layout()->indexOf(a) < b->parentWidget()->layout()->indexOf(b);
    });
    return out;
  }
  QStringList previewKeys() const {
    QStringList out;
    // Cuts the name's prefix off: "healthPreviewQuestion_q1" becomes "q1".
    for (QWidget* w : previewBlocks()) out << w->objectName().mid(QStringLiteral("healthPreviewQuestion_").size());
    return out;
  }
  QWidget* previewBlock(const QString& key) const {
    // The underscore is part of the match, so "q1" does not also find a key such as "xq1". The
    // result is null when no visible block has the key, which is how a removed question is
    // recognised.
    for (QWidget* w : previewBlocks())
      if (w->objectName().endsWith(u'_' + key)) return w;
    return nullptr;
  }
  QStringList customKeysInState() const {
    QStringList out;
    // The order is that of the selected language's list, and that language must have one, as the
    // lookup is dereferenced unchecked.
    for (const HealthQuestion& q : *page->state().questionsByLang().find(page->state().selectedLang()))
      if (!FormCore::isCore(q.key)) out << q.key;
    return out;
  }
  // Checks the numbering while it collects the keys. It needs a custom list to exist, so it cannot
  // be called once the last custom question is gone.
  QStringList customKeysShown() const {
    QStringList out;
    int position = 0;
    for (CustomQuestionCard* card : page->questionsTab()->customList()->cards()) {
      // The card's position counts from 0 and its printed number from 1. The increment here is
      // what the next check reads: the third card has position 2 and shows "03".
      EXPECT_EQ(card->position(), position++) << card->questionKey().toStdString();
      EXPECT_EQ(card->rail()->findChild<FbElidedText*>(QStringLiteral("questionNumber"))->text(),
                QString::number(position).rightJustified(2, u'0'));
      out << card->questionKey();
    }
    return out;
  }

  std::unique_ptr<QWidget> window;
  // setFailing(true) makes writes fail, which is how a full disk is played.
  MemoryPreferences prefs;
  // The repository asks a callback for the signed-in user, here "u1" throughout, and keeps its
  // data in the preferences it is pointed at. A test can therefore prepare or inspect stored data
  // through `repo` while the page works on the same data through `store`.
  std::shared_ptr<HealthFormTemplatesRepo> repo =
      std::make_shared<HealthFormTemplatesRepo>([] { return std::optional<QString>(QStringLiteral("u1")); }, &prefs);
  std::shared_ptr<HealthFormBuilderStore> store = std::make_shared<HealthFormRepoBuilderStore>(repo);
  // Turns null when the page is deleted. Tests wait for that to know the route is really gone
  // before they open another.
  QPointer<HealthFormBuilderPage> page;
  // Kept apart from `outcome` because a route may end without a template: after going back this is
  // true and `outcome` is empty. It is not reset by open(), so a test that opens twice has to
  // clear it.
  bool ended = false;
  std::optional<HealthFormTemplate> outcome;
  int ids = 0;
};

}  // namespace

TEST_F(HealthFormBuilderPageTest, ThePreviewPaneNeedsAWindowOf1180) {
  {
    // One pixel below the threshold. The same window serves the three blocks of this test, so this
    // one has to take its page down again before the next opens its own.
    SCOPED_TRACE("1179: no pane; the preview opens as a dialog and the messages tab offers it");
    open(adults(), 1179);
    EXPECT_EQ(page->pane(), nullptr);
    EXPECT_NE(page->messagesTab()->fullPreviewButton(), nullptr);
    tap(page->appBar()->previewButton());
    EXPECT_TRUE(spinUntil(
        [&] { return window->findChild<QLabel*>(QStringLiteral("healthPreviewDialogTitle")) != nullptr; }));
    EXPECT_TRUE(page->state().previewPaneOpen()) << "the wish for the pane is kept";
    // Closing the overlays ends the page's route along with the preview dialog, as the wait for
    // the null page confirms.
    for (ModalOverlay* o : window->findChildren<ModalOverlay*>()) o->close();
    ASSERT_TRUE(spinUntil([&] { return page.isNull(); }));
    ended = false;
  }
  {
    SCOPED_TRACE("1180: the pane shows the edited form, and its chips switch the editor's language");
    open(adults(), 1180);
    ASSERT_NE(page->pane(), nullptr);
    EXPECT_EQ(page->pane()->width(), HealthFormBuilderPage::kPaneWidth);
    EXPECT_EQ(page->messagesTab()->fullPreviewButton(), nullptr);
    EXPECT_TRUE(paneTexts().contains(QStringLiteral("Allergies sv")));
    // A label typed in the editor reaches the pane at the next rebuild.
    page->state().setQuestionLabel(QStringLiteral("sv"), QStringLiteral("allergies"), QStringLiteral("Allergier"));
    // Changing the tab is what brings about the rebuild here; setting the label by itself is not
    // expected to.
    page->state().setTabIndex(3);
    ASSERT_TRUE(spinUntil([&] { return paneTexts().contains(QStringLiteral("Allergier")); }));
    tap(page->panePreview()->findChild<QWidget*>(QStringLiteral("healthPreviewChip_en")));
    ASSERT_TRUE(spinUntil([&] { return page->state().selectedLang() == u"en"; }));
    // The chip acts on shared state, so the editor's own language strip has to follow. English is
    // its second item, after Swedish.
    ASSERT_TRUE(spinUntil([&] { return page->questionsTab()->languageStrip()->items().at(1)->isEdited(); }));
    EXPECT_TRUE(paneTexts().contains(QStringLiteral("Allergies en")));
  }
  {
    SCOPED_TRACE("narrowing the window takes the pane away");
    // The page stays open while the window shrinks by one pixel, so this checks that the threshold
    // is applied again on resize and not just when the page is built.
    window->resize(1179, 900);
    ASSERT_TRUE(spinUntil([&] { return page->pane() == nullptr; }));
    EXPECT_NE(page->messagesTab()->fullPreviewButton(), nullptr);
  }
}

TEST_F(HealthFormBuilderPageTest, AStoredClosedPaneStaysClosedUntilThePreviewButton) {
  // Stored before the page opens, since the page reads it while starting.
  repo->savePreviewPaneOpen(false);
  open(adults(), 1400);
  // The stored value may reach the state after the form does, so the test waits for it before
  // looking at the pane. At 1400 the width alone would allow a pane, which leaves the stored wish
  // as the reason for its absence.
  ASSERT_TRUE(spinUntil([&] { return !page->state().previewPaneOpen(); }));
  settle();
  EXPECT_EQ(page->pane(), nullptr);
  tap(page->appBar()->previewButton());
  ASSERT_TRUE(spinUntil([&] { return page->pane() != nullptr; }));
  // Pressing the button also stores the new wish, so the next opening would start with the pane.
  EXPECT_TRUE(spinUntil([&] { return repo->readPreviewPaneOpen() == std::optional<bool>(true); }));
  // In a window wide enough for the pane the button brings the pane and not the dialog that it
  // opens at 1179.
  EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("healthPreviewDialogTitle")), nullptr);
}

TEST_F(HealthFormBuilderPageTest, EditorAndPaneAreTwoFocusGroupsAcrossRebuilds) {
  open(buildDefaultEuHealthDeclarationTemplate(), 1400);
  ASSERT_NE(page->pane(), nullptr);
  EXPECT_EQ(focusGroups(), "EP");
  // Rebuilt editors come after the pane's kept inputs in creation order.
  for (int tab : {0, 2, 1}) {
    // The page opens on tab 1, so the sequence 0, 2, 1 changes the tab at each step and ends on
    // the one it began with.
    page->state().setTabIndex(tab);
    settle();
    EXPECT_EQ(focusGroups(), "EP") << "after showing tab " << tab;
  }
}

TEST_F(HealthFormBuilderPageTest, OpensOnQuestionsAndTheAppBarFollowsTheTypedName) {
  open(adults());
  EXPECT_EQ(page->tabStack()->currentWidget(), page->questionsTab());
  EXPECT_EQ(page->tabBar()->tabs().at(1)->entry().label, "Questions") << "the views find the window's catalogue";
  tap(page->tabBar()->tabs().at(0));
  ASSERT_TRUE(spinUntil([&] { return page->tabStack()->currentWidget() == page->setupTab(); }));
  // Both the input and the app bar are remembered to prove they survive the typing. Had either
  // been rebuilt, the pointer would be null or differ from the widget now in place.
  const QPointer<QPlainTextEdit> name = page->setupTab()->nameInput()->editor();
  const QPointer<FbAppBar> appBar = page->appBar();
  name->setFocus();
  name->moveCursor(QTextCursor::End);
  // Each key changes the field and the app bar's title in place: the input keeps the focus and the
  // cursor, and nothing else is made anew.
  for (const char* key : {" ", "2", "0"}) {
    // Checked before each key, because keyClicks sends straight to the given widget and would go
    // on working after the focus had been lost.
    ASSERT_EQ(window->focusWidget(), name.data());
    QTest::keyClicks(name, QString::fromLatin1(key));
    ASSERT_TRUE(spinUntil([&] { return page->appBar()->titleView()->text().endsWith(QString::fromLatin1(key)); }));
    // Delivers rebuilds that were posted but not yet run, so that one replacing the input would
    // show in the checks below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(page->setupTab()->nameInput()->editor(), name.data());
    EXPECT_EQ(page->appBar(), appBar.data());
    EXPECT_EQ(name->textCursor().position(), name->toPlainText().size());
  }
  EXPECT_EQ(page->state().name(), "Adults 20");
  EXPECT_EQ(page->appBar()->titleView()->text(), "Adults 20");
  EXPECT_EQ(window->focusWidget(), name.data());
  // A key in the middle leaves the cursor after it.
  name->moveCursor(QTextCursor::StartOfLine);
  QTest::keyClicks(name, QStringLiteral("A"));
  ASSERT_TRUE(spinUntil([&] { return page->appBar()->titleView()->text() == "AAdults 20"; }));
  // Had the text been written back into the field after the key, the cursor would have jumped to
  // the start or the end; position 1 is just after the new "A".
  EXPECT_EQ(name->textCursor().position(), 1);
  EXPECT_EQ(window->focusWidget(), name.data());
}

TEST_F(HealthFormBuilderPageTest, SaveEndsTheRouteWithTheTemplateAndBackWithNothing) {
  struct Case {
    const char* how;
    // A function and not a widget, because each case opens a page of its own and the button does
    // not exist until then.
    std::function<QWidget*(HealthFormBuilderPage*)> button;
    bool saves;
  };
  const Case cases[] = {
      {"app bar Save", [](HealthFormBuilderPage* p) -> QWidget* { return p->appBar()->savePill(); }, true},
      {"Save & close", [](HealthFormBuilderPage* p) -> QWidget* { return p->bottomBar()->saveButton(); }, true},
      {"back", [](HealthFormBuilderPage* p) -> QWidget* { return p->appBar()->backButton(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ended = false;
    outcome.reset();
    // Removes any draft an earlier case left behind, so the draft looked at below can only come
    // from this one.
    repo->clearDraftForCurrentUser();
    open(adults());
    page->state().setName(QStringLiteral("Adults, edited"));
    settle();
    tap(c.button(page));
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_TRUE(spinUntil([&] { return page.isNull(); }));
    if (c.saves) {
      ASSERT_TRUE(outcome.has_value());
      EXPECT_EQ(outcome->id, "t1");
      EXPECT_EQ(outcome->name, "Adults, edited");
      EXPECT_FALSE(repo->loadDraftForCurrentUser().has_value()) << "saving removes the draft";
    } else {
      EXPECT_FALSE(outcome.has_value());
      // Waited for, since the write of the draft may land after the route has ended.
      EXPECT_TRUE(spinUntil([&] {
        const std::optional<HealthFormDraft> draft = repo->loadDraftForCurrentUser();
        return draft && draft->formTemplate.name == u"Adults, edited";
      })) << "the edits stay in the draft";
    }
  }
}

TEST_F(HealthFormBuilderPageTest, AFormThatCannotBeSavedKeepsThePageOpen) {
  open(std::nullopt);  // a blank form: no language enabled
  tap(page->bottomBar()->saveButton());
  ASSERT_TRUE(spinUntil([&] { return !page->messenger()->currentText().isEmpty(); }));
  EXPECT_EQ(page->messenger()->currentText(), "Enable at least one language to save the form.");
  // The message alone would not prove that the page stayed, as the route might still end a moment
  // later. The condition has to hold for the whole span.
  EXPECT_TRUE(holdsFor(100, [&] { return !ended; }));
}

// In each language: while the store refuses writes (a full disk), an edit's draft is not saved and a
// line over the bottom bar says so, without taking the focus from the input typed into; the store
// keeps the draft saved before. Once it takes writes again, the next edit's draft lands and the
// line goes.
TEST_F(HealthFormBuilderPageTest, ADraftThatCouldNotBeSavedIsSaidUntilALaterOneLands) {
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    const std::shared_ptr<const AppLocalizations> catalogue =
        lookupAppLocalizations(QLocale(QString::fromLatin1(language)));
    // Replaces the window's catalogue before the page is opened, so the page is built in the
    // language of this round.
    AppLocalizationsScope::install(window.get(), catalogue);
    ended = false;
    open(adults());
    EXPECT_FALSE(page->draftNotice()->isVisibleTo(page));
    page->state().setTabIndex(0);
    settle();
    const QPointer<QPlainTextEdit> name = page->setupTab()->nameInput()->editor();
    name->setFocus();
    name->moveCursor(QTextCursor::End);
    // open() waited for the template id and not for a draft. The first write must be finished
    // before the next line, which dereferences the stored draft and takes its name as the value to
    // be kept.
    ASSERT_TRUE(spinUntil([&] { return page->state().writesSettled().isFinished(); }));
    const QString saved = repo->loadDraftForCurrentUser()->formTemplate.name;

    // From here writes are refused, while the draft already stored can still be read.
    prefs.setFailing(true);
    QTest::keyClicks(name, QStringLiteral(" 2"));
    ASSERT_TRUE(spinUntil([&] { return page->draftNotice()->isVisibleTo(page); }));
    EXPECT_EQ(page->draftNotice()->text(), catalogue->fbDraft_notSaved());
    EXPECT_EQ(window->focusWidget(), name.data());
    EXPECT_EQ(repo->loadDraftForCurrentUser()->formTemplate.name, saved);
    // Another refused edit leaves it as it is.
    QTest::keyClicks(name, QStringLiteral("0"));
    // Waits until the second write has been refused too. Checked earlier, the notice would still
    // be standing from the first refusal and prove nothing.
    ASSERT_TRUE(spinUntil([&] { return page->state().writesSettled().isFinished(); }));
    EXPECT_TRUE(page->draftNotice()->isVisibleTo(page));

    prefs.setFailing(false);
    QTest::keyClicks(name, QStringLiteral("1"));
    ASSERT_TRUE(spinUntil([&] { return !page->draftNotice()->isVisibleTo(page); }));
    // A draft holds the whole form, so the refused keys are not lost: "Adults", then " 2", "0" and
    // "1", arrives as "Adults 201" with the first write that succeeds.
    EXPECT_EQ(repo->loadDraftForCurrentUser()->formTemplate.name, saved + QStringLiteral(" 201"));
    EXPECT_EQ(window->focusWidget(), name.data());
    page->goBack();
    // Both are needed before the next round: the route has to have reported its end, and the page
    // has to be gone so that open() does not meet the old one.
    ASSERT_TRUE(spinUntil([&] { return ended && !page; }));
  }
}

TEST_F(HealthFormBuilderPageTest, ThePatientQrPrintIsNotThereYet) {
  open(adults());
  page->state().setTabIndex(0);
  settle();
  tap(page->setupTab()->qrCard()->printButton());
  ASSERT_TRUE(spinUntil([&] { return !page->messenger()->currentText().isEmpty(); }));
  EXPECT_EQ(page->messenger()->currentText(), "QR printing coming soon");
}

TEST_F(HealthFormBuilderPageTest, PickingTheCurrentTemplateRestoresItsStoredVersion) {
  // Saved under the same id as the form opened next, which is what makes it the current template
  // in the picker.
  repo->saveTemplatesForCurrentUser({adults()});
  open(adults());
  // The list of templates may load after the page is ready, and the picker would lack the row to
  // be tapped without it.
  ASSERT_TRUE(spinUntil([&] { return page->state().templates().size() == 1; }));
  page->state().setName(QStringLiteral("Adults, edited"));
  page->state().setQuestionLabel(QStringLiteral("sv"), QStringLiteral("allergies"), QStringLiteral("Changed"));
  page->state().setTabIndex(0);
  settle();
  tap(page->setupTab()->templateCard()->field());
  QList<QWidget*> rows;
  ASSERT_TRUE(spinUntil([&] {
    // Looked up afresh in each turn of the wait until the picker has its two rows. The stored
    // template is the second.
    rows = window->findChildren<QWidget*>(QStringLiteral("pickerRow"));
    return rows.size() == 2;
  }));
  tap(rows.at(1));
  ASSERT_TRUE(spinUntil([&] { return page->state().name() == u"Adults"; }));
  EXPECT_EQ(page->state().templateId(), "t1");
  // "allergies" is the last question of adults(), so back() is the one whose label was changed
  // above.
  EXPECT_EQ(page->state().questionsByLang().find(QStringLiteral("sv"))->back().label, "Allergies sv");
  settle();
  EXPECT_EQ(page->appBar()->titleView()->text(), "Adults");
}

TEST_F(HealthFormBuilderPageTest, ALanguageSwitchedOffAndOnAgainKeepsItsLabels) {
  // Kept as the reference for the end of the test. Ukrainian is switched off, a question is added
  // meanwhile, Ukrainian is switched on again, and its labels are then compared with these.
  const HealthFormTemplate original = buildDefaultEuHealthDeclarationTemplate();
  open(original);
  const QString uk = QStringLiteral("uk");
  // Searches the rows at each call, because the switch tapped the first time may have been
  // replaced by the second. Null for an unknown code, which tap() reports.
  auto languageSwitch = [&](const QString& code) -> FbSwitch* {
    for (LanguageRow* row : page->setupTab()->languagesCard()->rows())
      if (row->code() == code) return row->enabledSwitch();
    return nullptr;
  };

  tap(page->tabBar()->tabs().at(0));
  ASSERT_TRUE(spinUntil([&] { return page->tabStack()->currentWidget() == page->setupTab(); }));
  tap(languageSwitch(uk));
  ASSERT_TRUE(spinUntil([&] { return !*page->state().enabledLangs().find(uk); }));

  tap(page->tabBar()->tabs().at(1));
  ASSERT_TRUE(spinUntil([&] { return page->tabStack()->currentWidget() == page->questionsTab(); }));
  auto keysIn = [&](const QString& code) {
    QStringList keys;
    for (const HealthQuestion& q : *page->state().questionsByLang().find(code)) keys << q.key;
    return keys;
  };
  const QStringList before = keysIn(QStringLiteral("sv"));
  tap(page->questionsTab()->addButton());
  // The question is added while Ukrainian is off, so that the language has to pick it up when it
  // comes back.
  ASSERT_TRUE(spinUntil([&] { return keysIn(QStringLiteral("sv")).size() == before.size() + 1; }));
  QString key;
  // The new key is generated, so it is found as the one key that was not in the list before.
  for (const QString& k : keysIn(QStringLiteral("sv")))
    if (!before.contains(k)) key = k;

  tap(page->tabBar()->tabs().at(0));
  ASSERT_TRUE(spinUntil([&] { return page->tabStack()->currentWidget() == page->setupTab(); }));
  tap(languageSwitch(uk));
  ASSERT_TRUE(spinUntil([&] { return *page->state().enabledLangs().find(uk); }));

  tap(page->tabBar()->tabs().at(1));
  ASSERT_TRUE(spinUntil([&] { return page->tabStack()->currentWidget() == page->questionsTab(); }));
  for (const QString& code : FormLanguages::codes()) {
    SCOPED_TRACE(code.toStdString());
    for (LangItem* item : page->questionsTab()->languageStrip()->items())
      if (item->code() == code && !item->isEdited()) tap(item);
    ASSERT_TRUE(spinUntil([&] { return page->state().selectedLang() == code; }));
    settle();
    ASSERT_NE(page->questionsTab()->customList(), nullptr);
    // The card list leaves out the core questions, which come first in the state's list. The index
    // in the one less the number of core questions is the index in the other, so a key right
    // behind the core questions gives card 0.
    const int custom = static_cast<int>(keysIn(code).indexOf(key)) - static_cast<int>(FormCore::keys().size());
    ASSERT_GE(custom, 0);
    QPlainTextEdit* label = page->questionsTab()->customList()->cards().at(custom)->labelEditor()->editor();
    // Typing replaces a selection, so whatever label the new question started with does not remain
    // in front of "Pets".
    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("Pets ") + code);
  }
  tap(page->bottomBar()->saveButton());
  ASSERT_TRUE(spinUntil([&] { return ended; }));
  ASSERT_TRUE(outcome.has_value());

  // The label had to be filled in for every language; the form that comes out of the route must
  // have nothing left to complain of.
  EXPECT_FALSE(HealthFormValidation::firstIssue(outcome->enabledLangs, outcome->questionsByLang).has_value());
  for (const QString& code : FormLanguages::codes()) {
    SCOPED_TRACE(code.toStdString());
    EXPECT_TRUE(*outcome->enabledLangs.find(code));
    const std::vector<HealthQuestion>& list = *outcome->questionsByLang.find(code);
    const auto added = std::find_if(list.begin(), list.end(), [&](const HealthQuestion& q) { return q.key == key; });
    ASSERT_NE(added, list.end());
    EXPECT_EQ(added->label, QStringLiteral("Pets ") + code);
  }
  // Ukrainian comes back with the labels it had before it was switched off.
  const std::vector<HealthQuestion>& saved = *outcome->questionsByLang.find(uk);
  // Compared by key and not by place, since the saved list has one more question than the
  // original.
  for (const HealthQuestion& q : *original.questionsByLang.find(uk)) {
    const auto it = std::find_if(saved.begin(), saved.end(), [&](const HealthQuestion& s) { return s.key == q.key; });
    ASSERT_NE(it, saved.end()) << q.key.toStdString();
    EXPECT_EQ(it->label, q.label) << q.key.toStdString();
  }
}

// A question's change remakes its card, its preview and what counts it; the other cards, rows and
// preview blocks stay the same widgets, and the focus and cursor in another card's label stay.
TEST_F(HealthFormBuilderPageTest, AQuestionsChangeRemakesOnlyWhatShowsIt) {
  open(adultsWithMore(), 1400);
  ASSERT_NE(page->panePreview(), nullptr);
  // Snapshots of the widgets as first built. The rest of the test compares against them to tell a
  // widget that was kept from one that was remade.
  const auto cardsBefore = cards();
  const auto rowsBefore = rows();
  const QList<CompletionTile*> tilesBefore = page->translationsTab()->tiles();
  const QStringList keys{QStringLiteral("allergies"), QStringLiteral("q0"), QStringLiteral("q1"), QStringLiteral("q2"),
                         QStringLiteral("q3")};
  ASSERT_EQ(previewKeys().mid(previewKeys().size() - 5), keys);
  std::map<QString, QPointer<QWidget>> blocksBefore;
  for (QWidget* block : previewBlocks()) blocksBefore[block->objectName()] = block;
  const QPointer<CoreCard> core = page->questionsTab()->coreCard();
  const QPointer<HealthFormBuilderQuestionsTab> questionsTab = page->questionsTab();

  // The cursor stands in the middle of q0's label.
  QPlainTextEdit* typed = cardsBefore.at(QStringLiteral("q0"))->labelEditor()->editor();
  typed->setFocus();
  QTextCursor cursor = typed->textCursor();
  // Position 3 in "Question 0 sv" is neither the start nor the end, so a cursor that was reset
  // would be noticed.
  cursor.setPosition(3);
  typed->setTextCursor(cursor);
  ASSERT_EQ(window->focusWidget(), typed);

  tap(cardsBefore.at(QStringLiteral("q2"))->requiredRow()->requiredSwitch());
  // The old entry is null or names the old card, and either differs from the new one. The wait
  // therefore ends once the replacement is in the list.
  ASSERT_TRUE(spinUntil([&] { return cards().at(QStringLiteral("q2")) != cardsBefore.at(QStringLiteral("q2")); }));
  settle();
  EXPECT_EQ(page->questionsTab(), questionsTab.data()) << "the tab stays";
  EXPECT_EQ(page->questionsTab()->coreCard(), core.data());
  EXPECT_TRUE(cards().at(QStringLiteral("q2"))->requiredRow()->requiredSwitch()->value());
  for (const QString& key : keys) {
    SCOPED_TRACE(key.toStdString());
    if (key != u"q2") {
      EXPECT_EQ(cards().at(key), cardsBefore.at(key));
    }
    EXPECT_EQ(rows().at(key), rowsBefore.at(key)) << "no label changed";
    const QString name = QStringLiteral("healthPreviewQuestion_") + key;
    if (key == u"q2") {
      // If the old block has been deleted this compares with null, so on its own it would say no
      // more than that a block exists; the entry still naming an old block is the case it guards
      // against.
      EXPECT_NE(previewBlock(key), blocksBefore.at(name).data());
      ASSERT_NE(previewBlock(key), nullptr);
      bool starred = false;
      // The required mark is looked for in the block's labels as a "*", in whichever of them it
      // stands.
      for (QLabel* l : previewBlock(key)->findChildren<QLabel*>()) starred |= l->text().contains(u'*');
      EXPECT_TRUE(starred) << "the preview shows it required";
    } else {
      EXPECT_EQ(previewBlock(key), blocksBefore.at(name).data());
    }
  }
  EXPECT_EQ(page->translationsTab()->tiles(), tilesBefore);
  EXPECT_EQ(window->focusWidget(), typed) << "the focus stays in q0's label";
  EXPECT_EQ(typed->textCursor().position(), 3);

  // A label changed in the translations tab: its row and the tiles that count it change, the card
  // stays and shows the new text.
  page->state().updateTranslationLabel(QStringLiteral("sv"), QStringLiteral("q3"), QString());
  // An emptied label changes how the row is shown, so the row is remade, while the card edits the
  // same text in place.
  ASSERT_TRUE(spinUntil([&] { return rows().at(QStringLiteral("q3")) != rowsBefore.at(QStringLiteral("q3")); }));
  settle();
  for (const QString& key : keys) {
    if (key != u"q3") {
      EXPECT_EQ(rows().at(key), rowsBefore.at(key)) << key.toStdString();
    }
  }
  EXPECT_EQ(cards().at(QStringLiteral("q3")), cardsBefore.at(QStringLiteral("q3")));
  EXPECT_EQ(cards().at(QStringLiteral("q3"))->labelEditor()->editor()->toPlainText(), "");
  EXPECT_NE(page->translationsTab()->tiles().at(0), tilesBefore.at(0)) << "Swedish misses a label now";
  // q3 in Swedish is the one empty label in the form; the English tile counts its own language and
  // stays untouched.
  EXPECT_EQ(page->translationsTab()->tiles().at(0)->lineView()->text(), "1 missing");
  EXPECT_EQ(page->translationsTab()->tiles().at(1), tilesBefore.at(1));
  EXPECT_EQ(window->focusWidget(), typed);
  EXPECT_EQ(typed->textCursor().position(), 3);

  // A core question made required or optional: its row alone is made anew in the core card.
  const QList<CoreQuestionRow*> coreRows = page->questionsTab()->coreCard()->rows();
  // Not each core question can be switched, and a row without a switch returns null. The first
  // that has one is used.
  const auto switched = std::find_if(coreRows.begin(), coreRows.end(),
                                     [](const CoreQuestionRow* row) { return row->requiredSwitch() != nullptr; });
  ASSERT_NE(switched, coreRows.end());
  // The index is noted because the row is about to be replaced. From then on the old pointer is
  // compared but not followed, which is also why the old value is read on the next line.
  const qsizetype at = switched - coreRows.begin();
  const bool wasRequired = (*switched)->requiredSwitch()->value();
  // Only `required` is set; the change leaves its other fields as they are by default.
  HealthQuestionStructureChange change;
  change.required = !wasRequired;
  page->state().updateStructureEverywhere((*switched)->question().key, change);
  ASSERT_TRUE(spinUntil([&] { return page->questionsTab()->coreCard()->rows().at(at) != coreRows.at(at); }));
  settle();
  EXPECT_EQ(page->questionsTab()->coreCard(), core.data());
  EXPECT_EQ(page->questionsTab()->coreCard()->rows().at(at)->requiredSwitch()->value(), !wasRequired);
  for (qsizetype i = 0; i < coreRows.size(); ++i) {
    if (i != at) {
      EXPECT_EQ(page->questionsTab()->coreCard()->rows().at(i), coreRows.at(i)) << i;
    }
  }
  EXPECT_EQ(cards().at(QStringLiteral("q0")), cardsBefore.at(QStringLiteral("q0")));
  EXPECT_EQ(window->focusWidget(), typed);
}

TEST_F(HealthFormBuilderPageTest, AddedRemovedAndReorderedQuestionsShowInTheirNewOrder) {
  open(adultsWithMore(), 1400);
  ASSERT_NE(page->panePreview(), nullptr);
  // Compares the state's order of custom questions with three places that show it: the cards, the
  // tail of the preview and the rows of the translations tab. The cards' numbers are checked on
  // the way by customKeysShown().
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    settle();
    const QStringList state = customKeysInState();
    EXPECT_EQ(customKeysShown(), state);
    EXPECT_EQ(previewKeys().mid(previewKeys().size() - state.size()), state);
    QStringList rowKeys;
    for (TranslationsRow* row : page->translationsTab()->rows())
      if (!FormCore::isCore(row->key())) rowKeys << row->key();
    EXPECT_EQ(rowKeys, state);
  };
  check("as opened");

  // A new question comes first: the others move down a place and keep their cards and rows.
  const auto before = cards();
  const auto rowsBefore = rows();
  page->state().addQuestion();
  // Waits for the number of cards, since the key of the new question is not known yet.
  ASSERT_TRUE(spinUntil([&] { return cards().size() == before.size() + 1; }));
  check("added");
  EXPECT_FALSE(before.count(customKeysInState().first()));
  for (const auto& [key, card] : before) {
    EXPECT_EQ(cards().at(key), card) << "kept: " << key.toStdString();
    EXPECT_EQ(rows().at(key), rowsBefore.at(key)) << "kept: " << key.toStdString();
  }

  // The target is an insertion point counted before the question is taken out. From new,
  // allergies, q0, q1, q2, q3, moving index 1 to 4 gives new, q0, q1, allergies, q2, q3, so
  // "allergies" ends at index 3.
  page->state().reorderCustom(1, 4);  // "allergies" after q1
  ASSERT_TRUE(spinUntil([&] { return customKeysShown().indexOf(QStringLiteral("allergies")) == 3; }));
  check("reordered");
  for (const auto& [key, card] : before) EXPECT_EQ(cards().at(key), card) << "moved: " << key.toStdString();

  page->state().removeEverywhereByKey(QStringLiteral("q1"));
  ASSERT_TRUE(spinUntil([&] { return !cards().count(QStringLiteral("q1")); }));
  check("removed");
  EXPECT_EQ(previewBlock(QStringLiteral("q1")), nullptr);
  for (const auto& [key, card] : before) {
    if (key != u"q1") {
      EXPECT_EQ(cards().at(key), card) << "kept after the removal: " << key.toStdString();
    }
  }

  // A template applied takes every document away: the cards that stay show the new ones.
  page->state().applyTemplate(adultsWithMore());
  // q1 was removed above and is in the template, so its return marks the moment the new form is
  // shown.
  ASSERT_TRUE(spinUntil([&] { return cards().count(QStringLiteral("q1")) == 1; }));
  check("template applied");
  for (const auto& [key, card] : cards()) {
    // Text controllers are kept by name, here "label_q1_sv" for q1 in Swedish, the language being
    // edited. This looks up one that exists.
    const HealthFormTextController* label = page->state().existingCtrl(QStringLiteral("label_") + key + u"_sv");
    ASSERT_NE(label, nullptr) << key.toStdString();
    // The documents are compared by identity. Most labels read the same before and after, so equal
    // text would not reveal a card still tied to an old document.
    EXPECT_EQ(card->labelEditor()->editor()->document(),
              const_cast<HealthFormTextController*>(label)->document()) << key.toStdString();
  }

  while (!customKeysInState().isEmpty()) {
    // The list is read from the state again for each removal and settled in between, so the cards
    // go one at a time down to the last.
    page->state().removeEverywhereByKey(customKeysInState().first());
    settle();
  }
  EXPECT_EQ(page->questionsTab()->customList(), nullptr) << "no list without custom questions";
  page->state().addQuestion();
  // The list widget was gone and has to be made again; check() needs it, as customKeysShown()
  // follows the pointer unchecked.
  ASSERT_TRUE(spinUntil([&] { return page->questionsTab()->customList() != nullptr; }));
  check("added to an empty list");
}

}  // namespace health_form_builder_page_test
