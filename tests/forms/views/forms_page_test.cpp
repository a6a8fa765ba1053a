// The Forms tab offscreen over the document-database emulator and in-memory preferences, with a
// stand-in for the sign-in facade: what the first load selects and publishes (also on a computer
// that has never seen the user, and when the user settings cannot be read), the empty card,
// "Save & publish" with its one-at-a-time rule and both outcomes, the builder's two ways back, and
// a change of the signed-in user while the page is kept alive.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "accounts/form_languages.h"
#include "accounts/user_settings_service.h"
#include "base/prefs/preferences.h"
#include "base/text/bidi_text.h"
#include "forms/default_health_declaration.h"
#include "forms/views/fb_frame.h"
#include "forms/views/fb_primitives.h"
#include "forms/views/forms_page.h"
#include "forms/views/forms_page_kit.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_signed_in_user.h"
#include "support/log_capture.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_page.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/app_messenger.h"
#include "ui/widgets/modal_overlay.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace forms_page_test {

namespace {

// Drives a FormsPage with mouse clicks and controller calls, then checks the places where a form
// can live: the controller's list, the preferences through local(), and the user document through
// published(). The fixture shares one sign-in, one preference store and one settings service
// between the page and the tests, so a test can prepare or change stored state behind the page's
// back. State the first load should find has to be written before open(); after that a test waits
// for loaded() and acts. Loading and publishing run asynchronously, so results are polled with
// spinUntil, and the absence of an effect is checked by watching for a while with holdsFor.
const FakeSignedInUser::User kAnna{"uidAnna", QStringLiteral("anna@clinic.se"), std::nullopt};
const FakeSignedInUser::User kBo{"uidBo", QStringLiteral("bo@clinic.se"), std::nullopt};

// A form of the clinic with only its own question in Swedish: publishing adds the core questions.
HealthFormTemplate clinicForm(const QString& id = QStringLiteral("clinic"), const QString& name = QStringLiteral("Clinic form")) {
  // Builds an equal form on each call with the same arguments, so a test can store one copy and
  // compare with a fresh one. The two parameters let a test keep the questions and vary the id or
  // the name.
  HealthFormTemplate t;
  t.id = id;
  t.name = name;
  // Swedish is the one language switched on, which the preview test needs: English chosen there
  // has to fall back to Swedish.
  t.enabledLangs.insert(QStringLiteral("sv"), true);
  HealthQuestion smoker;
  smoker.key = QStringLiteral("smoker");
  smoker.label = QStringLiteral("Röker du?");
  smoker.type = HFQType::choice;
  smoker.options = {QStringLiteral("Ja"), QStringLiteral("Nej")};
  t.questionsByLang.insert(QStringLiteral("sv"), {smoker});
  return t;
}

// Brings two forms to comparable text by canonicalizing their JSON. A missing form stays nullopt,
// so it is unequal to a present one and a comparison with a built form also proves that something
// was there.
std::optional<std::string> canonical(const std::optional<HealthFormTemplate>& t) {
  if (!t) return std::nullopt;
  return HealthFormTemplate::_canonicalizeForId(t->toJson()).dump();
}

// findChildren goes down through the whole tree and does not look at visibility, so the text of
// hidden labels is included.
QStringList labelsOf(const QWidget* root) {
  QStringList out;
  for (const KvLabel* label : root->findChildren<KvLabel*>()) out << label->text();
  return out;
}

// A null widget is a fatal failure, but ASSERT_NE returns from this helper alone and the calling
// test runs on. Tests therefore wait for the effect of the click before they rely on it.
void tap(QWidget* w) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Members are destroyed only after TearDown, which has deleted the window and the page by then.
// The callbacks handed to the page capture the fixture by pointer and depend on that order.
class FormsPageTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A failed ASSERT in the base ends the base's SetUp but not this one. Without the check the
    // code below would go on with clients that may not have been created.
    if (HasFatalFailure()) return;
    // Anna is signed in before the first repository is made, so a test starts with a uid unless it
    // signs her out itself.
    auth.signIn(kAnna);
    settings = std::make_unique<UserSettingsService>(users(), WhisperPreferencesRepo(prefs));
    window = std::make_unique<QWidget>();
    // Marks this window as the application root for ModalOverlay. The tests look for the parts of
    // the dialogs below it, not below the page.
    window->setProperty(ModalOverlay::kApplicationRootProperty, true);
    // The expected texts are English, so the localization is fixed instead of being left to the
    // computer's own language.
    AppLocalizationsScope::install(window.get(), lookupAppLocalizations(QStringLiteral("en")));
    // The window is the parent and deletes the messenger; the member is a plain pointer for
    // reading the current text.
    messenger = new SnackMessenger(window.get());
    window->resize(1280, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // The page is a child of the window and goes with it. This comes before the base's TearDown, so
  // no widget is left that could still use the database clients.
  void TearDown() override {
    page = nullptr;
    window.reset();
    EmulatorClientFixture::TearDown();
  }

  // Makes a new repository on each call over the same sign-in and clients. What a test writes
  // through it is therefore in the same user document that the page reads.
  UsersRepo users() { return UsersRepo(auth.usersRepoOptions(db.get(), rest.get())); }
  // The uid is asked for through the callback and not fixed here: after switchTo(kBo) the same
  // call reads and writes Bo's forms.
  HealthFormTemplatesRepo local() { return HealthFormTemplatesRepo([this] { return auth.uid(); }, &prefs); }

  // Call it after the stored state is in place, because the first load belongs to the new page. It
  // returns before that load has finished, which lets a test look at the spinner.
  FormsPage* open() {
    FormsPage::Services services;
    // The page gets the fixture's own settings service, so a test can clear its cache or look into
    // it while the page is using it.
    services.controller.service = std::make_shared<HealthFormSettingsService>(local(), users(), settings.get());
    services.controller.settings = settings.get();
    services.controller.currentUid = [this] { return auth.uid(); };
    services.controller.userChanges = [this] { return auth.uidChanges(); };
    // The builder stores through the same preferences as the tab. A template saved or deleted
    // there is thus visible to local() at once and to the tab at its next load.
    services.builder.store = std::make_shared<HealthFormRepoBuilderStore>(std::make_shared<HealthFormTemplatesRepo>(local()));
    // Ids are counted up, new-1, new-2 and so on, so that they differ within a test and repeat
    // from run to run.
    services.builder.newId = [this] { return QStringLiteral("new-%1").arg(++ids); };
    page = new FormsPage(std::move(services), window.get());
    page->setGeometry(0, 0, 1280, 900);
    page->show();
    // The page was added to the window after the messenger and would cover it, so the messenger is
    // brought back to the top.
    messenger->raise();
    return page;
  }
  // Waits for the header as well as for the controller, because the tests read header() right
  // after this returns.
  bool loaded() { return spinUntil([&] { return !page->controller().isLoading() && page->header() != nullptr; }); }
  // The template in the user document, read past the rules.
  std::optional<HealthFormTemplate> published(const QString& uid = kAnna.uid) {
    // The owner client is not bound by the rules a test has set, so a refused read is not mistaken
    // for an unpublished form. A missing document and a document without the field both give
    // nullopt.
    const std::optional<DocMap> doc = runTask(owner->getDocument("users/" + uid));
    if (!doc || !doc->contains(QStringLiteral("healthDeclarationTemplate"))) return std::nullopt;
    UserSettingsData data = UserSettingsData::fromMap(*doc);
    return UsersRepo::healthDeclarationTemplateFromSettings(data);
  }
  // Opens the builder on the clinic's form and deletes it there, confirmed in the dialog.
  void deleteClinicFormInBuilder() {
    // The clinic's form must be the selected one already, since the builder opens on the
    // selection; otherwise the wait below fails.
    page->openBuilder();
    ASSERT_TRUE(spinUntil([&] {
      return page->builder() && page->builder()->state().templateId() == std::optional<QString>(QStringLiteral("clinic"));
    }));
    // Detached, because the deletion waits for the answer in the dialog. Running it to its end
    // here would block before the button could be pressed.
    detach(page->builder()->state().deleteCurrentTemplate(), "deleting in the test");
    QWidget* confirm = nullptr;
    ASSERT_TRUE(spinUntil([&] {
      // The dialog's button is found by its visible text; the widget to click is the parent of
      // that text.
      for (FbElidedText* t : window->findChildren<FbElidedText*>())
        if (t->text() == u"Delete" && t->isVisible()) confirm = t->parentWidget();
      return confirm != nullptr;
    }));
    // Returns right after the click. The deletion is still running then, so callers wait until the
    // id has left the stored list.
    tap(confirm);
  }
  // Signs the other user in as the facade does it: the previous one out first, the settings
  // forgotten by whoever follows the sign-in for them.
  void switchTo(const FakeSignedInUser::User& user) {
    // The cache is cleared between the two sign-ins. If Anna's settings were still cached when
    // Bo's load starts, her form could be taken for his.
    auth.signOut();
    settings->clear();
    auth.signIn(user);
  }

  // Answers for the current uid in the repositories and the controller alike, so one signOut() or
  // signIn() reaches them together.
  FakeSignedInUser auth;
  // Outlives the page within a test and can be made to fail with setFailing(), which stands for a
  // device that cannot store.
  MemoryPreferences prefs;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<QWidget> window;
  SnackMessenger* messenger = nullptr;
  // Owned by the window. A test that deletes the page itself has to null this pointer and may then
  // call open() again.
  FormsPage* page = nullptr;
  int ids = 0;
};

}  // namespace

TEST_F(FormsPageTest, TheSpinnerGivesWayToTheDefaultFormWhichIsPublished) {
  open();
  // Checked without a wait in between: the event loop has not been spun since open(), so the first
  // load is still pending.
  EXPECT_NE(page->spinner(), nullptr) << "before the first load has finished";
  EXPECT_EQ(page->header(), nullptr);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(page->spinner(), nullptr);
  EXPECT_EQ(page->controller().selectedId(), kDefaultEuHealthDeclarationId);
  auto* header = static_cast<KvPageHeader*>(page->header());
  EXPECT_EQ(header->title()->text(), buildDefaultEuHealthDeclarationTemplate().name);
  // Just the beginning is compared, since the end of the subtitle depends on how many languages
  // the form has on.
  EXPECT_TRUE(header->subtitle()->text().startsWith("Shown to patients via the waiting-room QR code · "));
  EXPECT_EQ(page->tabContent()->objectName(), "formsQuestionsTab");
  EXPECT_NE(page->languageStrip(), nullptr);
  // Publishing may end later than the load, so it needs a wait of its own after loaded().
  EXPECT_TRUE(spinUntil([&] { return published().has_value(); })) << "a user without a form gets the default";
  EXPECT_EQ(canonical(published()), canonical(buildDefaultEuHealthDeclarationTemplate()));
}

TEST_F(FormsPageTest, ANewComputerShowsTheClinicsFormInsteadOfPublishingTheDefaultOverIt) {
  // Published from another computer: this one has no templates of the user yet.
  ASSERT_TRUE(runTask(users().saveHealthDeclarationTemplateForCurrentUser(clinicForm())));
  open();
  ASSERT_TRUE(loaded());
  // The id comes from the user document, as nothing was stored in the preferences before open().
  EXPECT_EQ(page->controller().selectedId(), "clinic");
  EXPECT_EQ(static_cast<KvPageHeader*>(page->header())->title()->text(), "Clinic form");
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), "clinic");
  EXPECT_EQ(local().loadTemplatesForCurrentUser().size(), 2u) << "the default and the clinic's form, kept here";
  // Compared with the form as it was written, without the core questions. Had the load published
  // it again in its publish-ready form, the two texts would differ.
  EXPECT_EQ(canonical(published()), canonical(clinicForm())) << "the clinic's form stays published";
}

TEST_F(FormsPageTest, UnreadableUserSettingsPublishNothing) {
  // Reads are refused but writes are let through. A publish attempted by mistake would therefore
  // succeed and show up in published(), instead of being hidden by a refusal.
  runTask(emulator->setRules(
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents { match /{d=**} { allow read: if false; allow write: if "
      "true; } } }"));
  // Created before open() so that the message logged during the first load is captured.
  LogCapture log;
  open();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(page->controller().selectedId(), kDefaultEuHealthDeclarationId) << "the default is shown and selected";
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), kDefaultEuHealthDeclarationId);
  // No signal tells that nothing will happen, so the document is watched for a while after the
  // load.
  EXPECT_TRUE(holdsFor(300, [&] { return !published().has_value(); })) << "nothing published over what may be there";
  EXPECT_TRUE(log.messages().filter("Forms tab: user settings unavailable: ").size() == 1);
}

TEST_F(FormsPageTest, WithoutAnyTemplateTheEmptyCardOpensTheBuilderWithoutOne) {
  // Set before open(), since the first load is what tries to store the built-in form.
  prefs.setFailing(true);  // the built-in default cannot be kept on this device
  LogCapture log;
  open();
  // Waits for the card and not for loaded(), because the card is what this case ends in.
  ASSERT_TRUE(spinUntil([&] { return page->emptyCard() != nullptr; }));
  EXPECT_EQ(static_cast<KvPageHeader*>(page->header())->title()->text(), "Forms");
  EXPECT_TRUE(labelsOf(page->emptyCard()).contains("No health declaration forms yet."));
  // Storage works again before the builder opens; the wait below needs the builder's draft to be
  // stored.
  prefs.setFailing(false);
  tap(page->openBuilderButton());
  ASSERT_TRUE(spinUntil([&] { return page->builder() != nullptr && local().loadDraftForCurrentUser().has_value(); }));
  EXPECT_NE(page->builder()->state().templateId(), std::optional<QString>(QString(kDefaultEuHealthDeclarationId)))
      << "a blank form from the draft, not one handed over";
}

TEST_F(FormsPageTest, PublishingWritesThePublishReadyCopyOnceAndSaysSo) {
  local().saveTemplatesForCurrentUser({buildDefaultEuHealthDeclarationTemplate(), clinicForm()});
  // With a selection in place the load has no reason to publish the default, so the document stays
  // empty until the button is pressed.
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("clinic"));
  open();
  ASSERT_TRUE(loaded());
  ASSERT_EQ(page->controller().selectedId(), "clinic");
  EXPECT_FALSE(published().has_value()) << "a stored selection is not published by the load";
  QSignalSpy notices(&page->controller(), &FormsPageController::notice);

  tap(page->publishButton());
  // The flag is up as soon as the click returns. That closes the gap in which a second press could
  // start another publish.
  ASSERT_TRUE(page->controller().isPublishing());
  detach(page->controller().publish(), "second press");  // meanwhile: nothing
  // Rebuilt by hand to see the button while the publish is under way; waiting for the page to do
  // it would let the publish finish first.
  page->rebuild();
  EXPECT_FALSE(page->publishButton()->isEnabled());
  EXPECT_EQ(static_cast<KvButton*>(page->publishButton())->props().label, "Publishing…");

  ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == FormsPageController::publishedText(); }));
  EXPECT_EQ(FormsPageController::publishedText(), "Form published — patients get the latest version.");
  const std::optional<HealthFormTemplate> written = published();
  ASSERT_TRUE(written.has_value());
  // What is written is the completed copy, not the form as stored, so the expected value goes
  // through publishReadyCopy() as well.
  EXPECT_EQ(canonical(written), canonical(clinicForm().publishReadyCopy()));
  // The order of the questions is compared separately, key by key, because patients see them in
  // that order.
  QStringList keys;
  for (const HealthQuestion& q : *written->questionsByLang.find(QStringLiteral("sv"))) keys << q.key;
  QStringList sent;
  // Held in a variable so that it outlives the loop: the list behind find() belongs to it, and a
  // temporary would be gone before the first pass.
  const HealthFormTemplate ready = clinicForm().publishReadyCopy();
  for (const HealthQuestion& q : *ready.questionsByLang.find(QStringLiteral("sv"))) sent << q.key;
  EXPECT_EQ(keys, sent) << "read back in the order published";
  // Watched a little longer, so that a late second notice from the press during the publish would
  // be noticed.
  EXPECT_TRUE(holdsFor(200, [&] { return notices.size() == 1; })) << "one publish, one notice";
  ASSERT_TRUE(spinUntil([&] { return page->publishButton() && page->publishButton()->isEnabled(); }));
  // The clinic's form was stored second, so it is at index 1. It still lacks the core questions
  // that the published copy has.
  EXPECT_EQ(canonical(local().loadTemplatesForCurrentUser()[1]), canonical(clinicForm())) << "the stored list is untouched";
}

TEST_F(FormsPageTest, APublishThatWritesNothingSaysWhy) {
  for (const bool signedOut : {true, false}) {
    SCOPED_TRACE(signedOut ? "signed out" : "write refused");
    // The second pass would otherwise start with the document, the rules and the sign-in state the
    // first one left, so these are put back before the page opens.
    runTask(emulator->reset());
    runTask(emulator->setRules(kAllowAll));
    settings->clear();
    auth.signIn(kAnna);
    open();
    ASSERT_TRUE(loaded());
    if (signedOut) {
      auth.signOut();
      settings->clear();
      ASSERT_TRUE(spinUntil([&] {
        // Signing out counts as a change of user and starts another load. Generation 1 together
        // with a finished load shows that the button belongs to the signed-out state and not to
        // Anna's.
        return page->controller().generation() == 1 && !page->controller().isLoading() && page->publishButton();
      }));
    } else {
      // Refused only after the load has succeeded, so that the publish is the step that fails.
      runTask(emulator->setRules(kDenyAll));
    }
    // The capture and the spy start after the load, so they count what the button press causes and
    // nothing earlier.
    LogCapture log;
    QSignalSpy notices(&page->controller(), &FormsPageController::notice);
    tap(page->publishButton());
    ASSERT_TRUE(spinUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0][0].toString(),
              signedOut ? FormsPageController::signInToPublishText() : FormsPageController::publishFailedText());
    EXPECT_EQ(FormsPageController::publishFailedText(), "Publish failed — check your connection and try again.");
    EXPECT_EQ(FormsPageController::signInToPublishText(), "Not published — sign in to publish the form to patients.");
    // Being signed out is an expected answer and is shown without a log entry; a refused write is
    // logged once.
    EXPECT_EQ(log.messages().filter("Forms tab: publish failed: ").size(), signedOut ? 0 : 1);
    // Deleted inside the pass, so that the next one opens its page in an empty window. Qt takes a
    // deleted child out of its parent, so the window does not delete it again.
    delete page;
    page = nullptr;
  }
}

TEST_F(FormsPageTest, LeavingTheBuilderReloadsWithoutTheSpinnerAndSavingStoresPublishesAndSelects) {
  open();
  ASSERT_TRUE(loaded());
  // The first load's own publish has to be over, or it could be confused with the one that saving
  // causes further down.
  ASSERT_TRUE(spinUntil([&] { return published().has_value(); }));
  // Changed elsewhere meanwhile (the settings page): seen only after the next load.
  local().saveTemplatesForCurrentUser({buildDefaultEuHealthDeclarationTemplate(), clinicForm()});
  bool spinnerSeen = false;
  QObject::connect(&page->controller(), &FormsPageController::changed, page, [&] {
    // Collected over every signal with |=, because a spinner shown for a moment could fall between
    // two polls.
    spinnerSeen |= page->controller().isLoading();
  });

  tap(page->tabContent()->findChild<QWidget*>(QStringLiteral("formsDashedButton")));  // "Add question"
  ASSERT_TRUE(spinUntil([&] {
    return page->builder() && page->builder()->state().templateId() == std::optional<QString>(QString(kDefaultEuHealthDeclarationId));
  }));
  page->builder()->goBack();
  // Two templates instead of one prove that the reload read the stored list again.
  ASSERT_TRUE(spinUntil([&] { return page->controller().templates().size() == 2; }));
  EXPECT_FALSE(spinnerSeen);
  EXPECT_EQ(page->controller().selectedId(), kDefaultEuHealthDeclarationId);

  page->controller().selectTab(QStringLiteral("setup"));
  ASSERT_TRUE(spinUntil([&] { return page->tabContent() && page->tabContent()->objectName() == "formsSetupTab"; }));
  // The old builder must be gone before the next is opened; otherwise the wait after openBuilder()
  // could be met by the old one.
  ASSERT_TRUE(spinUntil([&] { return page->builder() == nullptr; }));
  page->openBuilder();
  ASSERT_TRUE(spinUntil([&] { return page->builder() && page->builder()->state().templateId().has_value(); }));
  // The name is set in the state and not typed into a field, so rebuild() is called for the
  // widgets to follow before the button is pressed.
  page->builder()->state().setName(QStringLiteral("Adults 2027"));
  page->builder()->rebuild();
  tap(page->builder()->bottomBar()->saveButton());  // "Save & close"
  ASSERT_TRUE(spinUntil([&] { return page->header() && static_cast<KvPageHeader*>(page->header())->title()->text() == "Adults 2027"; }));
  // No particular id is assumed for the saved form. The one the controller selected is taken and
  // looked up in the preferences.
  const std::optional<QString> savedId = page->controller().selectedId();
  ASSERT_TRUE(savedId.has_value());
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), savedId);
  const std::optional<HealthFormTemplate> stored = HealthFormTemplateSelection::byId(local().loadTemplatesForCurrentUser(), savedId);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "Adults 2027");
  ASSERT_TRUE(spinUntil([&] { return published() && published()->name == u"Adults 2027"; }));
  EXPECT_FALSE(spinnerSeen);
  EXPECT_EQ(page->tabContent()->objectName(), "formsSetupTab") << "the tab stays";
}

TEST_F(FormsPageTest, AChangeOfUserDropsThePreviousUsersFormsAndLoadsAnew) {
  local().saveTemplatesForCurrentUser({buildDefaultEuHealthDeclarationTemplate(), clinicForm("anna", "Anna's form")});
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("anna"));
  open();
  ASSERT_TRUE(loaded());
  ASSERT_EQ(page->controller().selectedId(), "anna");
  // The generation marks whose forms the controller holds; it is kept so that later signals and
  // the late builder result can be told apart from it.
  const quint64 annasGeneration = page->controller().generation();

  bool dropped = false;
  bool annasFormAfterTheChange = false;
  QObject::connect(&page->controller(), &FormsPageController::changed, page, [&] {
    // Signals from before the change still carry Anna's form rightly and must not count.
    if (page->controller().generation() == annasGeneration) return;
    // Both must hold in the same signal: loading with her list still there would keep her form on
    // the screen.
    dropped |= page->controller().isLoading() && page->controller().templates().empty();
    for (const HealthFormTemplate& t : page->controller().templates()) annasFormAfterTheChange |= t.id == u"anna";
  });
  switchTo(kBo);
  ASSERT_TRUE(spinUntil([&] {
    // Compared with > and not with a fixed step, since the switch passes through a signed-out
    // state and may raise the generation more than once.
    return page->controller().generation() > annasGeneration && !page->controller().isLoading() && page->header();
  }));
  EXPECT_TRUE(dropped) << "the spinner, not Anna's form, while Bo's load runs";
  EXPECT_FALSE(annasFormAfterTheChange);
  EXPECT_EQ(page->controller().selectedId(), kDefaultEuHealthDeclarationId);

  // What the builder returns for Anna after the change goes into nobody's list: it is Anna's draft
  // again, so that her edits are not lost.
  runTask(page->controller().builderClosed(clinicForm("late", "Anna's late form"), annasGeneration));
  EXPECT_FALSE(HealthFormTemplateSelection::byId(local().loadTemplatesForCurrentUser(), QStringLiteral("late")));
  EXPECT_FALSE(local().loadDraftForCurrentUser().has_value()) << "not Bo's draft";
  // local() answers for Bo by now, so Anna's draft is read through a repository fixed to her uid
  // over the same preferences.
  const std::optional<HealthFormDraft> annasDraft =
      HealthFormTemplatesRepo([] { return std::optional<QString>(kAnna.uid); }, &prefs).loadDraftForCurrentUser();
  ASSERT_TRUE(annasDraft.has_value());
  EXPECT_EQ(canonical(annasDraft->formTemplate), canonical(clinicForm("late", "Anna's late form")));

  tap(page->publishButton());
  ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == FormsPageController::publishedText(); }));
  EXPECT_EQ(canonical(published(kBo.uid)), canonical(buildDefaultEuHealthDeclarationTemplate().publishReadyCopy()));
  // Anna's form was already stored and selected here, so her own load had nothing to publish
  // either.
  EXPECT_FALSE(published(kAnna.uid).has_value()) << "Anna's document was never written";
}

TEST_F(FormsPageTest, ATemplateDeletedInTheBuilderStaysDeletedAfterANewerPublish) {
  // The clinic's form as another computer published it, and as this one keeps it.
  ASSERT_TRUE(runTask(users().saveHealthDeclarationTemplateForCurrentUser(clinicForm())));
  local().saveTemplatesForCurrentUser({buildDefaultEuHealthDeclarationTemplate(), clinicForm()});
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("clinic"));
  open();
  ASSERT_TRUE(loaded());
  ASSERT_EQ(page->controller().selectedId(), "clinic");

  // A newer version published here: the cached user settings follow it.
  const HealthFormTemplate newer = clinicForm(QStringLiteral("clinic"), QStringLiteral("Clinic form 2027"));
  // The current generation is passed, so the result is accepted as a save, unlike one carrying the
  // generation of an earlier user. runTask waits for the end, which is why the document can be
  // checked at once.
  runTask(page->controller().builderClosed(newer, page->controller().generation()));
  ASSERT_TRUE(published() && published()->name == u"Clinic form 2027");
  // The cache is a second place the deleted form could return from, so the test first makes sure
  // that it holds the newer version.
  ASSERT_TRUE(settings->cachedHealthDeclarationTemplate().has_value());
  EXPECT_EQ(settings->cachedHealthDeclarationTemplate()->name, "Clinic form 2027");

  // Deleted in the builder, then back on the tab.
  ASSERT_NO_FATAL_FAILURE(deleteClinicFormInBuilder());
  ASSERT_TRUE(spinUntil([&] {
    return !HealthFormTemplateSelection::byId(local().loadTemplatesForCurrentUser(), QStringLiteral("clinic"));
  }));
  // Noted to show below that leaving the builder is a reload for the same user and not a change of
  // user.
  const quint64 generation = page->controller().generation();
  // Started after the publish and the deletion, so that the single notice expected below can come
  // only from what follows.
  QSignalSpy notices(&page->controller(), &FormsPageController::notice);
  page->builder()->goBack();
  ASSERT_TRUE(spinUntil([&] { return page->builder() == nullptr && !page->controller().isLoading() && page->header(); }));
  ASSERT_EQ(page->controller().generation(), generation);
  // Also asks for a selection, so that an empty state in the middle of a load does not pass for
  // the finished reload.
  const auto gone = [&] {
    return !HealthFormTemplateSelection::byId(page->controller().templates(), QStringLiteral("clinic")) &&
           page->controller().selectedId().has_value();
  };
  ASSERT_TRUE(spinUntil(gone)) << "the reload leaves it out";
  // Reached once and then held: a form merged back by a later step would break the condition
  // within this time.
  EXPECT_TRUE(holdsFor(300, gone)) << "not brought back from the user document";
  EXPECT_FALSE(HealthFormTemplateSelection::byId(local().loadTemplatesForCurrentUser(), QStringLiteral("clinic")));
  EXPECT_NE(page->controller().selectedId(), std::optional<QString>(QStringLiteral("clinic")));
  // Nobody chose the built-in form: the deleted one stays published, and the tab says so, once.
  ASSERT_TRUE(spinUntil([&] { return notices.size() == 1; }));
  EXPECT_EQ(notices[0][0].toString(), FormsPageController::stillPublishedText(QStringLiteral("Clinic form 2027")));
  EXPECT_EQ(notices[0][0].toString(),
            "“Clinic form 2027” is still the published form — patients get it until you publish another.");
  EXPECT_TRUE(holdsFor(300, [&] { return published() && published()->name == u"Clinic form 2027"; }));
  // A further load finds the same situation, deleted here but still published, and must not repeat
  // the notice.
  page->controller().reload();
  EXPECT_TRUE(holdsFor(300, [&] { return notices.size() == 1; }));
}

// The builder, still open after deleting a template, saves another: the deleted one stays deleted
// (the save starts from the list stored then, not from the one the tab held when it opened).
TEST_F(FormsPageTest, ATemplateDeletedInTheBuilderStaysDeletedWhenTheSameBuilderSavesAnother) {
  const HealthFormTemplate other = clinicForm(QStringLiteral("other"), QStringLiteral("Other form"));
  local().saveTemplatesForCurrentUser({buildDefaultEuHealthDeclarationTemplate(), clinicForm(), other});
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("clinic"));
  // Joins the stored ids with spaces, so one comparison checks which templates are stored and in
  // what order. With the clinic's form deleted the result is the default id followed by "other".
  const auto storedIds = [&] {
    QStringList ids;
    for (const HealthFormTemplate& t : local().loadTemplatesForCurrentUser()) ids << t.id;
    return ids.join(u' ');
  };
  open();
  ASSERT_TRUE(loaded());
  // The tab holds three templates, the clinic's form among them. Saving from this list would write
  // the deleted one back.
  ASSERT_EQ(page->controller().templates().size(), 3u);

  ASSERT_NO_FATAL_FAILURE(deleteClinicFormInBuilder());
  const QString defaultId = QString(kDefaultEuHealthDeclarationId);
  // The deletion must have reached the preferences before the save, or the final check would not
  // show which list the save started from.
  ASSERT_TRUE(spinUntil([&] { return storedIds() == defaultId + QStringLiteral(" other"); }));

  // The same builder goes on with the other template and saves it.
  page->builder()->state().applyTemplate(other);
  page->builder()->state().setName(QStringLiteral("Other form 2027"));
  page->builder()->rebuild();
  ASSERT_TRUE(spinUntil([&] { return page->builder()->bottomBar() != nullptr; }));
  tap(page->builder()->bottomBar()->saveButton());  // "Save & close"
  ASSERT_TRUE(spinUntil([&] {
    return page->builder() == nullptr && page->header() &&
           static_cast<KvPageHeader*>(page->header())->title()->text() == "Other form 2027";
  }));
  EXPECT_EQ(storedIds(), defaultId + QStringLiteral(" other")) << "the deleted template is not written back";
  // The mark outlasts the save. It is what tells a form deleted here from one this computer has
  // not seen yet.
  EXPECT_TRUE(local().deletedIdsForCurrentUser().contains(QStringLiteral("clinic"))) << "and stays marked deleted";
  EXPECT_FALSE(HealthFormTemplateSelection::byId(page->controller().templates(), QStringLiteral("clinic")));
  EXPECT_EQ(page->controller().selectedId(), "other");
  ASSERT_TRUE(spinUntil([&] { return published() && published()->name == u"Other form 2027"; }));
}

// Save & close while the user document refuses writes: the form is kept and shown, and the page
// says that it was not published.
TEST_F(FormsPageTest, ASaveAndCloseWhosePublishIsRefusedSaysSo) {
  open();
  ASSERT_TRUE(loaded());
  // The default's first publish has to succeed before writes are refused. It also gives the last
  // line a published form to compare the name with.
  ASSERT_TRUE(spinUntil([&] { return published().has_value(); }));
  runTask(emulator->setRules(kDenyAll));
  QSignalSpy notices(&page->controller(), &FormsPageController::notice);
  LogCapture log;

  page->openBuilder();
  ASSERT_TRUE(spinUntil([&] { return page->builder() && page->builder()->state().templateId().has_value(); }));
  page->builder()->state().setName(QStringLiteral("Adults 2027"));
  page->builder()->rebuild();
  ASSERT_TRUE(spinUntil([&] { return page->builder()->bottomBar() != nullptr; }));
  tap(page->builder()->bottomBar()->saveButton());
  ASSERT_TRUE(spinUntil([&] { return messenger->currentText() == FormsPageController::publishFailedText(); }));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0][0].toString(), "Publish failed — check your connection and try again.");
  EXPECT_TRUE(spinUntil([&] {
    return page->header() && static_cast<KvPageHeader*>(page->header())->title()->text() == "Adults 2027";
  })) << "kept and shown";
  // Saving from the builder logs its own text, different from the one logged by the publish
  // button.
  EXPECT_EQ(log.messages().filter("Forms tab: remote template save failed: ").size(), 1);
  EXPECT_NE(published()->name, u"Adults 2027");
}

// A finished form this computer cannot store (a full disk) is said, not only logged.
TEST_F(FormsPageTest, ASaveAndCloseThatCannotBeStoredOnThisComputerSaysSo) {
  open();
  ASSERT_TRUE(loaded());
  QSignalSpy notices(&page->controller(), &FormsPageController::notice);
  page->openBuilder();
  ASSERT_TRUE(spinUntil([&] { return page->builder() && page->builder()->state().templateId().has_value(); }));
  page->builder()->state().setName(QStringLiteral("Adults 2027"));
  page->builder()->rebuild();
  ASSERT_TRUE(spinUntil([&] { return page->builder()->bottomBar() != nullptr; }));
  LogCapture log;
  // Turned on only once the builder is open and named, so that the load and the opening can still
  // use the preferences and the save is what fails.
  prefs.setFailing(true);
  tap(page->builder()->bottomBar()->saveButton());
  ASSERT_TRUE(spinUntil([&] { return notices.size() == 1; }));
  EXPECT_EQ(notices[0][0].toString(),
            "The form could not be saved on this computer — check that there is free disk space and try again.");
  EXPECT_EQ(log.messages().filter("Forms tab: storing the saved form failed: ").size(), 1);
  prefs.setFailing(false);
}

TEST_F(FormsPageTest, ThePreviewOpensThePublishReadyFormInThePageLanguage) {
  local().saveTemplatesForCurrentUser({buildDefaultEuHealthDeclarationTemplate(), clinicForm()});
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("clinic"));
  open();
  ASSERT_TRUE(loaded());
  EXPECT_EQ(canonical(page->controller().previewTemplate()), canonical(clinicForm().publishReadyCopy()));
  tap(page->languageStrip()->pills()[1]);  // English, which the form does not offer
  // Waits for the controller and for the rebuilt strip: the pills are made anew, so the old ones
  // would not show the new choice.
  ASSERT_TRUE(spinUntil([&] { return page->controller().language() == "en" && page->languageStrip() &&
                                     FormsLangStrip::pillSelected(page->languageStrip()->pills()[1]); }));
  // English is selected but not enabled in this form, so the tab shows the questions of the first
  // enabled language, Swedish.
  EXPECT_EQ(page->tabContent()->property("formsShownLanguage").toString(), "sv");
  tap(page->previewButton());
  EXPECT_TRUE(spinUntil([&] { return window->findChild<QWidget*>(QStringLiteral("healthPreviewDialogTitle")) != nullptr; }));
}

// Forms that could not be read in full are named above the form, with where their stored text is
// kept, and so are forms stored for an account that is not one of this computer; the built-in form
// the tab falls back on is not stored over them.
TEST_F(FormsPageTest, FormsThatCouldNotBeReadAreNamedWithWhereTheyAreKept) {
  // Valid JSON in which the form has "nXme" in place of "name", so the list can be parsed but the
  // form cannot be read in full.
  const QString unreadable = QStringLiteral("[{\"id\":\"clinic\",\"nXme\":\"Clinic form\"}]");
  prefs.setString(QStringLiteral("healthForms:uidAnna"), unreadable);
  // A draft under a uid that differs from Anna's in one letter and is missing from the knownOwners
  // list below, which makes it a form of an unknown account.
  prefs.setString(QStringLiteral("healthFormDraft:uidAnXa"), QStringLiteral("{\"id\":\"draft\"}"));
  prefs.setStringList(QStringLiteral("knownOwners"), {QStringLiteral("uidAnna")});
  open();
  ASSERT_TRUE(loaded());
  QWidget* notice = page->findChild<QWidget*>(QStringLiteral("formsKeptNotice"));
  ASSERT_NE(notice, nullptr);
  QStringList texts;
  // Direction controls are taken out first: they are invisible in the notice but would make the
  // comparison fail.
  for (const KvLabel* label : notice->findChildren<KvLabel*>()) texts << bidi_text::withoutControls(label->text());
  EXPECT_EQ(texts, QStringList({"Health forms stored on this computer could not be read in full. What could be read is "
                                "in use; as they stood, they were kept in: memory:1",
                                "Health forms are stored on this computer for an account that has not signed in on "
                                "it. They are kept as they are, in: healthFormDraft:uidAnXa"}));
  // The copy is compared byte for byte, so the text can still be recovered as it stood, including
  // the part that could not be read.
  EXPECT_EQ(prefs.keptBytes().value(QStringLiteral("memory:1")), unreadable.toUtf8());
  EXPECT_EQ(prefs.getString(QStringLiteral("healthForms:uidAnna")), unreadable) << "nothing stored over it";
  EXPECT_EQ(prefs.getString(QStringLiteral("healthFormDraft:uidAnXa")), "{\"id\":\"draft\"}");
}

}  // namespace forms_page_test
