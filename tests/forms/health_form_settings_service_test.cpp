// The settings service over the document-database emulator: what it keeps on the device and what
// it publishes to the signed-in user's document.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/prefs/preferences.h"
#include "forms/default_health_declaration.h"
#include "forms/health_form_settings_service.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_signed_in_user.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace health_form_settings_service_test {

namespace {

// The uid is part of the preference keys that some tests spell out, such as
// "healthForms:selectedId:uidAnna", and of the user document's path, so changing it means changing
// those strings too.
const FakeSignedInUser::User kAnna{"uidAnna", QStringLiteral("anna@clinic.se"), std::nullopt};

// Passes only the id and the name through fromJson, which leaves everything else as fromJson fills
// it. The list comparisons rely on two calls with equal arguments giving equal templates.
HealthFormTemplate named(const QString& id, const QString& name = QStringLiteral("Form")) {
  return HealthFormTemplate::fromJson({{"id", id.toStdString()}, {"name", name.toStdString()}});
}

// The same template, whatever order the document database gave the members of its maps; the
// question order of each language is kept (its list is part of the written form).
std::optional<std::string> canonical(const std::optional<HealthFormTemplate>& t) {
  // An absent template stays absent, so comparing it with an expected one is an ordinary mismatch
  // and not an access to an empty optional.
  if (!t) return std::nullopt;
  return HealthFormTemplate::_canonicalizeForId(t->toJson()).dump();
}

// Joins the emulator's clients with a signed-in user and preferences held in memory. A test
// arranges and inspects the device side through local() and prefs, runs the service, and reads the
// published side through userDocument() and published(). The services themselves are thrown away
// freely, since what must last is in prefs and in the database.
class HealthFormSettingsServiceTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A fatal failure in the base SetUp returns from that function only, so without this check the
    // setup would go on with clients that may not exist.
    if (HasFatalFailure()) return;
    auth.signIn(kAnna);
  }

  // Each call makes a new service over the same stores, which acts like opening the screen again.
  // The uid is asked for through a lambda, so a service made earlier follows a later sign-in or
  // sign-out. The lambda and the preferences pointer refer to the fixture, and the service must
  // not outlive it.
  HealthFormSettingsService service() {
    return HealthFormSettingsService(HealthFormTemplatesRepo([this] { return auth.uid(); }, &prefs),
                                     UsersRepo(auth.usersRepoOptions(db.get(), rest.get())));
  }
  // A second repository over the same preferences, so the tests check what was really stored and
  // not what the service returned.
  HealthFormTemplatesRepo local() { return HealthFormTemplatesRepo([this] { return auth.uid(); }, &prefs); }
  // A missing document and an empty one both come back as an empty map, which is enough for
  // checking that nothing was published.
  DocMap userDocument() { return runTask(owner->getDocument("users/" + kAnna.uid)).value_or(DocMap()); }
  // The published template as the app reads it back.
  std::optional<HealthFormTemplate> published() {
    UsersRepo users(auth.usersRepoOptions(db.get(), rest.get()));
    return UsersRepo::healthDeclarationTemplateFromSettings(runTask(users.fetchUserSettings(kAnna.uid)));
  }

  FakeSignedInUser auth;
  MemoryPreferences prefs;
};

}  // namespace

TEST_F(HealthFormSettingsServiceTest, AStoredSelectionThatExistsWritesNothing) {
  auto svc = service();
  const HealthFormTemplates list = svc.loadTemplates();
  local().saveTemplatesForCurrentUser({list.front(), named("mine")});
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("mine"));
  // Counted after the arranging writes, so that a difference can only come from restoreSelection.
  const int writes = prefs.writes();

  const auto state = runTask(svc.restoreSelection({list.front(), named("mine")}));
  EXPECT_EQ(state.selectedId, "mine");
  EXPECT_EQ(state.templates.size(), 2u);
  EXPECT_EQ(prefs.writes(), writes);
  EXPECT_TRUE(userDocument().isEmpty()) << "nothing is published";
}

TEST_F(HealthFormSettingsServiceTest, AStaleSelectionFallsBackToTheDefault) {
  for (const bool publish : {true, false}) {
    SCOPED_TRACE(publish ? "publish" : "no publish");
    // The publishing round comes first and leaves a template in the database. Without the reset,
    // the second round would find it and fail its check that nothing is published.
    runTask(emulator->reset());
    prefs.remove(QStringLiteral("healthForms:selectedId:uidAnna"));
    auto svc = service();
    local().saveSelectedFormIdForCurrentUser(QStringLiteral("gone"));
    // The default form stands second, so picking it shows that the fallback goes by id and not by
    // position.
    const HealthFormTemplates list{named("mine"), buildDefaultEuHealthDeclarationTemplate()};

    const auto state = runTask(svc.restoreSelection(list, std::nullopt, {}, publish));
    EXPECT_EQ(state, (HealthFormSettingsState{list, QString(kDefaultEuHealthDeclarationId),
                                              publish ? HealthFormPublish::published : HealthFormPublish::notAsked}));
    // The replacement is stored in both rounds; the publish flag governs the cloud write alone.
    EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), kDefaultEuHealthDeclarationId);
    if (publish) {
      EXPECT_EQ(canonical(published()), canonical(list[1]));
    } else {
      EXPECT_EQ(published(), std::nullopt);
    }
  }
}

TEST_F(HealthFormSettingsServiceTest, AnEmptyListWithoutCachedTemplateSelectsNothing) {
  auto svc = service();
  const auto state = runTask(svc.restoreSelection({}));
  EXPECT_EQ(state, HealthFormSettingsState{});
  // An empty result is not saved either, so the stored preferences stay untouched.
  EXPECT_EQ(prefs.writes(), 0);
}

TEST_F(HealthFormSettingsServiceTest, ACachedTemplateIsSelectedButNotPublished) {
  const auto builtIn = buildDefaultEuHealthDeclarationTemplate();
  {
    SCOPED_TRACE("not in the list: appended and saved");
    auto svc = service();
    local().saveTemplatesForCurrentUser({builtIn});
    // The second argument is a template known from the cloud. Its id is not in the list, so it is
    // added at the end, saved and selected, with the publish result left at its default.
    const auto state = runTask(svc.restoreSelection({builtIn}, named("cloud", "From cloud")));
    EXPECT_EQ(state, (HealthFormSettingsState{{builtIn, named("cloud", "From cloud")}, QStringLiteral("cloud")}));
    EXPECT_EQ(local().loadTemplatesForCurrentUser(), state.templates);
    EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), "cloud");
  }
  {
    SCOPED_TRACE("in the list: returned, list unsaved");
    auto svc = service();
    const HealthFormTemplates stored{builtIn, named("cloud", "Old")};
    local().saveTemplatesForCurrentUser(stored);
    // The first block left "cloud" as the stored selection. An id that doesn't exist is put in its
    // place so that the selection has to be worked out again.
    local().saveSelectedFormIdForCurrentUser(QStringLiteral("gone"));
    const auto state = runTask(svc.restoreSelection(stored, named("cloud", "New")));
    EXPECT_EQ(state, (HealthFormSettingsState{{builtIn, named("cloud", "New")}, QStringLiteral("cloud")}));
    // The returned list carries the new version under the same id, while the stored list keeps the
    // one named "Old": a replacement is shown but not saved, unlike the added template above.
    EXPECT_EQ(local().loadTemplatesForCurrentUser(), stored);
  }
  EXPECT_TRUE(userDocument().isEmpty());
}

// The published template deleted on this device: the built-in one is selected here, nobody chose
// to publish it, so the deleted one stays published and is named.
TEST_F(HealthFormSettingsServiceTest, APublishedTemplateDeletedHereStaysPublishedAndIsNamed) {
  const HealthFormTemplate builtIn = buildDefaultEuHealthDeclarationTemplate();
  const HealthFormTemplate clinic = named("clinic", "Clinic form");
  // Published first, because the test needs the cloud to hold a form that the device then loses.
  ASSERT_EQ(runTask(service().saveSelectedTemplateForCurrentUser(clinic)), HealthFormPublish::published);
  local().saveTemplatesForCurrentUser({builtIn, clinic});
  local().saveSelectedFormIdForCurrentUser(QStringLiteral("clinic"));
  // Saving a list without an id that the stored list had is what marks that id as deleted. That
  // mark separates this case from the unknown cloud template, which is added to the list.
  local().saveTemplatesForCurrentUser({builtIn});  // deleted in the builder
  // Read after the arranging calls, so publishing the clinic form above doesn't count.
  const int before = requests;

  const auto state = runTask(service().restoreSelection({builtIn}, clinic));
  // The fourth member carries the name of the form that is still published, so the caller can say
  // which one it is.
  EXPECT_EQ(state, (HealthFormSettingsState{{builtIn}, builtIn.id, HealthFormPublish::notAsked, QStringLiteral("Clinic form")}));
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), builtIn.id);
  EXPECT_EQ(local().loadTemplatesForCurrentUser(), HealthFormTemplates{builtIn}) << "not brought back";
  EXPECT_EQ(requests, before) << "nothing published";
  EXPECT_EQ(canonical(published()), canonical(clinic));

  // Said once: the next load finds its selection.
  EXPECT_EQ(runTask(service().restoreSelection({builtIn}, clinic)), (HealthFormSettingsState{{builtIn}, builtIn.id}));
}

TEST_F(HealthFormSettingsServiceTest, SelectingPublishesOnlyATemplateOfTheList) {
  auto svc = service();
  const HealthFormTemplates list{named("a", "A"), named("b", "B")};
  EXPECT_EQ(runTask(svc.selectTemplate(QStringLiteral("b"), list)), HealthFormPublish::published);
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), "b");
  EXPECT_EQ(canonical(published()), canonical(list[1]));

  // Without merge the whole document is replaced, which removes the template published a moment
  // ago. The comparison below would then reveal any new write by the deselection.
  runTask(owner->setDocument("users/" + kAnna.uid, DocMap{{"signatureName", "Dr. Berg"}}, /*merge=*/false));
  EXPECT_EQ(runTask(svc.selectTemplate(std::nullopt, list)), HealthFormPublish::notAsked);
  // Selecting nothing removes the key; it doesn't store an empty id.
  EXPECT_FALSE(prefs.contains(QStringLiteral("healthForms:selectedId:uidAnna")));
  EXPECT_EQ(userDocument(), (DocMap{{"signatureName", "Dr. Berg"}})) << "nothing is published";
}

TEST_F(HealthFormSettingsServiceTest, SavingAnEditedTemplateStoresSelectsAndPublishes) {
  // Two unrelated keys are put in beforehand, to show that publishing merges its one key into the
  // document.
  runTask(owner->setDocument("users/" + kAnna.uid, DocMap{{"signatureName", "Dr. Berg"}, {"planMode", "plus"}},
                             /*merge=*/false));
  auto svc = service();
  const HealthFormTemplates list = svc.loadTemplates();
  const auto edited = named("new-id", "Edited");
  const auto state = runTask(svc.saveEditedTemplate(edited));

  // "new-id" is not in the list yet, so the form is added after the built-in one.
  EXPECT_EQ(state, (HealthFormSettingsState{{list.front(), edited}, QStringLiteral("new-id"), HealthFormPublish::published}));
  EXPECT_EQ(local().loadTemplatesForCurrentUser(), state.templates);
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), "new-id");
  const DocMap doc = userDocument();
  QStringList keys = doc.keys();
  // Sorted because the order of a document's members is not something to rely on, and QStringList
  // compares by position.
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"healthDeclarationTemplate", "planMode", "signatureName"}))
      << "the other keys of the user document are untouched";
  EXPECT_EQ(doc.value("signatureName"), DocValue("Dr. Berg"));
  EXPECT_EQ(canonical(published()), canonical(edited));
}

// The edited template goes into the list stored at the save: one deleted since the screen read its
// list is not written back, and stays marked deleted.
TEST_F(HealthFormSettingsServiceTest, SavingAnEditedTemplateStartsFromTheListStoredThen) {
  auto svc = service();
  local().saveTemplatesForCurrentUser({named("a"), named("b"), named("c")});
  // The second save lacks "b", which records it as deleted; the last check reads that record back.
  local().saveTemplatesForCurrentUser({named("a"), named("c")});  // "b" deleted elsewhere (the builder)
  // The id exists already, so the edited form takes the old one's place: {a, c} becomes {a,
  // edited} and does not grow to three.
  const auto edited = named("c", "Edited");
  const auto state = runTask(svc.saveEditedTemplate(edited));
  EXPECT_EQ(state, (HealthFormSettingsState{{named("a"), edited}, QStringLiteral("c"), HealthFormPublish::published}));
  EXPECT_EQ(local().loadTemplatesForCurrentUser(), state.templates);
  EXPECT_EQ(local().deletedIdsForCurrentUser(), QStringList{QStringLiteral("b")});
}

// A builder opened for one user and finished after another signed in: nothing goes into the
// second user's list or user document; the form becomes the first user's draft.
TEST_F(HealthFormSettingsServiceTest, AFormFinishedAfterAChangeOfUserBecomesTheDraftOfTheUserItWasMadeFor) {
  auto svc = service();
  // Taken before the other sign-in. Asked for later, it would name the second user and the change
  // would go unnoticed.
  const std::optional<QString> openedFor = svc.currentUid();
  const auto edited = named("c", "Anna's form");
  const FakeSignedInUser::User bo{"uidBo", QStringLiteral("bo@clinic.se"), std::nullopt};
  auth.signIn(bo);
  const int before = requests;
  // An empty result means that the form was not saved as a selection. It is not an error, and the
  // caller has to handle it apart from a state.
  EXPECT_EQ(runTask(svc.saveEditedTemplateFor(openedFor, edited)), std::nullopt);
  EXPECT_EQ(requests, before) << "nothing published for Bo";
  EXPECT_FALSE(prefs.contains(QStringLiteral("healthForms:selectedId:uidBo")));
  // The repository reads for whoever is signed in now, so this looks in the second user's store.
  EXPECT_FALSE(local().loadDraftForCurrentUser()) << "not Bo's draft";

  // The draft can only be read back as the user it belongs to, hence the second sign-in.
  auth.signIn(kAnna);
  const std::optional<HealthFormDraft> draft = local().loadDraftForCurrentUser();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->formTemplate, edited);

  // Still the same user: saved as the builder's result.
  const auto saved = runTask(svc.saveEditedTemplateFor(svc.currentUid(), edited));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->selectedId, QStringLiteral("c"));
}

TEST_F(HealthFormSettingsServiceTest, AFailedPublishIsReportedAndKeepsTheLocalWrites) {
  // With these rules the database refuses the publishing write, while the preferences on the
  // device go on working.
  runTask(emulator->setRules(kDenyAll));
  auto svc = service();
  int errors = 0;
  const auto edited = named("new-id", "Edited");
  const auto state = runTask(svc.saveEditedTemplate(edited, [&](std::exception_ptr) { ++errors; }));
  // The failure reaches the callback once and also shows in the returned state. The task completes
  // normally, so a caller who passes no callback still has the state to look at.
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(state.publish, HealthFormPublish::failed);
  EXPECT_EQ(state.selectedId, "new-id");
  // The edited form is alone in the list here. In the earlier save test, where loadTemplates ran
  // first, the built-in form stands ahead of it.
  EXPECT_EQ(local().loadTemplatesForCurrentUser(), HealthFormTemplates{edited});
  EXPECT_EQ(local().readSelectedFormIdForCurrentUser(), "new-id");

  // Starts the count again, so the second route is checked for its own single report.
  errors = 0;
  EXPECT_EQ(runTask(svc.saveSelectedTemplateForCurrentUser(edited, [&](std::exception_ptr) { ++errors; })),
            HealthFormPublish::failed);
  EXPECT_EQ(errors, 1);
}

// Signed out nothing is published, and each way of publishing says why, so that its screen can.
TEST_F(HealthFormSettingsServiceTest, SignedOutNothingIsPublished) {
  auth.signOut();
  auto svc = service();
  int errors = 0;
  const HealthFormErrorCallback onError = [&](std::exception_ptr) { ++errors; };
  // The three calls are three separate routes to publishing, and each has to give signedOut and
  // not failed, so the two can be shown differently.
  EXPECT_EQ(runTask(svc.saveSelectedTemplateForCurrentUser(named("a"), onError)), HealthFormPublish::signedOut);
  EXPECT_EQ(runTask(svc.selectTemplate(QStringLiteral("a"), {named("a")}, onError)), HealthFormPublish::signedOut);
  EXPECT_EQ(runTask(svc.saveEditedTemplate(named("b"), onError)).publish, HealthFormPublish::signedOut);
  // Being signed out is an expected state: it is reported through the result and doesn't reach the
  // error callback.
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(requests, 0);
  // Form "a" was selected twice but is not counted, because selecting doesn't add to the list;
  // only the save of "b" did.
  EXPECT_EQ(svc.loadTemplates().size(), 2u) << "the built-in form and the saved one, kept on this device";
  // Signed out, the list is kept under a key of its own, apart from the keys that carry a uid.
  EXPECT_TRUE(prefs.contains(QStringLiteral("healthForms:local")));
}

TEST_F(HealthFormSettingsServiceTest, TheQuestionOrderSurvivesPublishingReadingOnAnotherDeviceAndPublishingAgain) {
  // Collects the question keys per language in their order. A language without questions gets no
  // entry, and an absent template gives an empty map, so a failed read differs from the expected
  // one without crashing.
  const auto keysOf = [](const std::optional<HealthFormTemplate>& t) {
    std::map<QString, QStringList> keys;
    if (t)
      for (const auto& [code, questions] : t->questionsByLang)
        for (const HealthQuestion& q : questions) keys[code] << q.key;
    return keys;
  };
  // The first device publishes the built-in form as the Forms tab does: its publish-ready copy.
  const HealthFormTemplate ready = service().loadTemplates().front().publishReadyCopy();
  // Makes sure there is a real sequence to compare; with no questions or just one, the order
  // checks below would prove nothing.
  ASSERT_EQ(ready.questionsByLang.find(QStringLiteral("sv"))->size(), 21u);
  ASSERT_EQ(runTask(service().saveSelectedTemplateForCurrentUser(ready)), HealthFormPublish::published);
  EXPECT_EQ(keysOf(published()), keysOf(ready));
  EXPECT_EQ(canonical(published()), canonical(ready));

  // A second device takes the published copy, stores it and publishes it again.
  MemoryPreferences otherPrefs;
  // Shares the signed-in user and the database but not the preferences, so the question order can
  // reach this device only through the published document.
  HealthFormSettingsService other(HealthFormTemplatesRepo([this] { return auth.uid(); }, &otherPrefs),
                                  UsersRepo(auth.usersRepoOptions(db.get(), rest.get())));
  const auto state = runTask(other.restoreSelection(other.loadTemplates(), published()));
  // Picks the template as a screen would, from the returned list and selection, so the order is
  // checked on what the user sees there.
  const auto shown = HealthFormTemplateSelection::preferred(state.templates, state.selectedId);
  ASSERT_TRUE(shown);
  EXPECT_EQ(keysOf(shown), keysOf(ready));
  // The template was already a publish-ready copy before its first trip. Making another must not
  // add core questions again or move them, which the last two checks would show.
  ASSERT_EQ(runTask(other.saveSelectedTemplateForCurrentUser(shown->publishReadyCopy())), HealthFormPublish::published);
  EXPECT_EQ(keysOf(published()), keysOf(ready));
  EXPECT_EQ(canonical(published()), canonical(ready));
}

TEST_F(HealthFormSettingsServiceTest, TheDevicesCopyStaysWhenTheCloudCopyDiffersOnlyInQuestionOrder) {
  HealthFormTemplate own = buildDefaultEuHealthDeclarationTemplate();
  HealthFormTemplate cloud = own;
  auto& questions = *cloud.questionsByLang.find(QStringLiteral("en"));
  // Only the English questions are turned round, in the cloud copy; ids, texts and the other
  // languages stay equal to the device's own.
  std::reverse(questions.begin(), questions.end());
  local().saveTemplatesForCurrentUser({own});
  const auto state = runTask(service().restoreSelection({own}, cloud));
  // A cloud copy under a known id normally replaces the entry in the returned list, as "cloud" did
  // above. Here the order of questions is the sole difference, so the device's own arrangement
  // wins.
  EXPECT_EQ(state, (HealthFormSettingsState{{own}, own.id}));
  EXPECT_EQ(local().loadTemplatesForCurrentUser(), HealthFormTemplates{own});
}

// A plain TEST, since both functions are static and work on their arguments alone, without the
// emulator or a signed-in user.
TEST(HealthFormSettingsServicePreview, PreviewAndEditingPickThePreferredTemplate) {
  const auto builtIn = buildDefaultEuHealthDeclarationTemplate();
  EXPECT_EQ(HealthFormSettingsService::previewTemplate(std::nullopt, {}), std::nullopt);
  // With an empty list the two part ways: there is nothing to preview, but editing needs a form to
  // start from and gets the built-in one.
  EXPECT_EQ(HealthFormSettingsService::templateForEditing(std::nullopt, {}), builtIn);

  const HealthFormTemplates list{named("a"), builtIn};
  EXPECT_EQ(HealthFormSettingsService::templateForEditing(QStringLiteral("a"), list), list[0]);
  // An unknown id leads to the built-in form although "a" stands first, the same fallback as for a
  // stale stored selection.
  EXPECT_EQ(HealthFormSettingsService::templateForEditing(QStringLiteral("x"), list), builtIn);
  EXPECT_EQ(HealthFormSettingsService::previewTemplate(QStringLiteral("x"), list), builtIn.publishReadyCopy())
      << "the preview shows the core questions too";
}

}  // namespace health_form_settings_service_test
