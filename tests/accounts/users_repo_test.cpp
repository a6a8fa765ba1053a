/*
 * Checks how UsersRepo parses, merges and watches the user documents under users/, from plain maps
 * up to live watches that follow sign-in changes. The parsing and current-user tests need no
 * database; the others run on a fixture that starts a Firestore emulator and hands the repo a
 * database, a REST client and a fake signed-in user. Test data goes in through a second client and
 * stored documents are read back past the repo, so a wrong write can't be hidden by an equally
 * wrong read. Repos keep asking the shared fake user, so a test may change the sign-in after
 * building one.
 */
#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "cloud/firestore/fs_database.h"
#include "accounts/users_repo.h"
#include "support/async_test.h"
#include "support/fake_signed_in_user.h"
#include "support/fake_timers.h"
#include "support/firestore_emulator.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace users_repo_test {

using namespace std::chrono_literals;

namespace {

const FakeSignedInUser::User kAnna{"uidAnna", QStringLiteral(" anna@clinic.se "), QStringLiteral("Anna Berg")};
const FakeSignedInUser::User kBo{"uidBo", QStringLiteral("bo@clinic.se"), std::nullopt};

// gtest builds a new fixture for each test, so the sign-in state, the timers and the clients start
// afresh every time.
class UsersRepoEmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAIL() returns from SetUp at once and gtest then skips the test body, so no test runs with
    // the null pointers below.
    if (auto why = FirestoreEmulator::missingReason()) FAIL() << why->toStdString();
    emulator = std::make_unique<FirestoreEmulator>();
    rest = emulator->makeClient();
    otherWriter = emulator->makeClient();
    // The timers come from the fixture's FakeTimers, so a test counts them with activeCount() and
    // moves them with advance() instead of waiting out the 30 s. The database keeps a plain
    // pointer to the client, which must therefore outlive it.
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), 30s, timers.factory()});
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no emulator to reset.
    if (emulator) runTask(emulator->reset());
  }

  // The repo gets plain pointers to the fixture's database and client, so it may not outlive the
  // test. It can be built before or after the sign-in.
  UsersRepo repo() const { return UsersRepo(auth.usersRepoOptions(db.get(), rest.get())); }
  // Reads the document directly through the REST client. A missing document comes back as an empty
  // map, so this helper can't tell the two apart.
  DocMap stored(const QString& uid) { return runTask(rest->getDocument("users/" + uid)).value_or(DocMap()); }
  // Another writer of the user document (the server, the voice-profile storage), through its own client.
  void writeAsOther(const QString& uid, DocMap data) {
    // With merge on, keys that are not in the data keep their stored values, so several calls can
    // build up one document.
    runTask(otherWriter->setDocument("users/" + uid, std::move(data), /*merge=*/true));
  }

  // Members are destroyed in reverse order: the database goes first, then the clients it and the
  // tests use, then the emulator, and the timers and the fake user last. Keep the database below
  // everything it points to.
  FakeTimers timers;
  FakeSignedInUser auth;
  std::unique_ptr<FirestoreEmulator> emulator;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FirestoreRestClient> otherWriter;
  std::unique_ptr<FsDatabase> db;
};

}  // namespace

// The three readers differ on purpose: the journal integration is passed on as stored, blanks
// included, while the plan mode and the template id are trimmed.
TEST(UsersRepoParse, DocumentKeysAreReadAsTheyAreMeant) {
  // A missing document and a missing key both give the default. An empty string that is really
  // stored is not replaced by it, as the last of these four checks shows.
  EXPECT_EQ(UsersRepo::journalIntegrationFromData(std::nullopt), "DizoduRorari");
  EXPECT_EQ(UsersRepo::journalIntegrationFromData(DocMap{}), "DizoduRorari");
  EXPECT_EQ(UsersRepo::journalIntegrationFromData(DocMap{{"journalIntegration", " Tolbek "}}), " Tolbek ");
  EXPECT_EQ(UsersRepo::journalIntegrationFromData(DocMap{{"journalIntegration", ""}}), "");

  // Blanks and tabs are trimmed before the comparison, but case counts: " plus\t" is "plus",
  // whereas "Plus" falls back to "free". Null and unknown modes fall back too.
  const std::pair<DocValue, const char*> planModes[] = {
      {"plus", "plus"}, {" plus\t", "plus"}, {"Plus", "free"}, {"pro", "free"}, {nullptr, "free"}};
  for (const auto& [stored, expected] : planModes) {
    SCOPED_TRACE(stored.toDebugString().toStdString());
    EXPECT_EQ(UsersRepo::planModeFromData(DocMap{{"planMode", stored}}), expected);
  }
  // A template id of blanks alone counts as none.
  EXPECT_EQ(UsersRepo::tolbekDefaultTemplateIdFromData(DocMap{{"tolbekDefaultTemplateId", "  "}}), std::nullopt);
  EXPECT_EQ(UsersRepo::tolbekDefaultTemplateIdFromData(DocMap{{"tolbekDefaultTemplateId", " t1 "}}), "t1");

  // A value of the wrong type throws instead of falling back to the default, unlike null, which
  // the plan mode reads as "free". The watches turn this exception into an error event.
  EXPECT_THROW(UsersRepo::planModeFromData(DocMap{{"planMode", 1}}), TypeError);
  EXPECT_THROW(UsersRepo::journalIntegrationFromData(DocMap{{"journalIntegration", true}}), TypeError);
  EXPECT_THROW(UsersRepo::tolbekDefaultTemplateIdFromData(DocMap{{"tolbekDefaultTemplateId", 7}}), TypeError);

  EXPECT_EQ(UsersRepo::healthDeclarationTemplateFromSettings(std::nullopt), std::nullopt);
  EXPECT_EQ(UsersRepo::healthDeclarationTemplateFromJson(std::nullopt), std::nullopt);
  const auto tmpl = UsersRepo::healthDeclarationTemplateFromJson(DocMap{{"id", "t1"}, {"name", "Hälsa"}});
  ASSERT_TRUE(tmpl);
  EXPECT_EQ(tmpl->id, "t1");
  EXPECT_EQ(tmpl->name, "Hälsa");
}

TEST(UsersRepoCurrentUser, NamesAreTrimmedAndBlankOnesCountAsNone) {
  FakeSignedInUser auth;
  auth.signIn({"u1", QStringLiteral("  a@clinic.se "), QStringLiteral("   ")});
  // No database is given, since these getters answer from the signed-in user alone.
  UsersRepo repo(auth.usersRepoOptions(nullptr));
  EXPECT_EQ(repo.currentUserUid(), "u1");
  EXPECT_EQ(repo.currentUserEmail(), "a@clinic.se");
  EXPECT_EQ(repo.currentUserDisplayName(), std::nullopt);
  // The label is the display name if there is one, otherwise the email. Here the name is three
  // blanks, so the email steps in, and it fills both the first and the label field of the states
  // below.
  EXPECT_EQ(repo.currentUserLabel(), "a@clinic.se");
  EXPECT_EQ(repo.currentShellUserStateForUid(QStringLiteral("u1")), (ShellUserState{"a@clinic.se", true, "a@clinic.se"}));
  EXPECT_EQ(repo.currentSettingsUserState(), (SettingsUserState{"a@clinic.se", true, true, "a@clinic.se", true}));

  auth.signIn({"u2", std::nullopt, QStringLiteral(" Dr Bo ")});
  EXPECT_EQ(repo.currentUserLabel(), "Dr Bo");
  // Without a uid the label still comes from the signed-in user, and the email is none because u2
  // has none.
  EXPECT_EQ(repo.currentSettingsUserStateForUid(std::nullopt), (SettingsUserState{std::nullopt, false, false, "Dr Bo", true}));
}

TEST(UsersRepoCurrentUser, ModeIsPlusOnlyWithBackendFeatures) {
  FakeSignedInUser auth;
  for (bool supports : {true, false}) {
    auto options = auth.usersRepoOptions(nullptr);
    // Off in both passes, so that supportsBackend alone decides the outcome.
    options.useCloudSdk = [] { return false; };
    options.supportsBackend = [supports] { return supports; };
    const UsersRepo repo(options);
    EXPECT_EQ(repo.supportsFirebaseBackedFeatures(), supports);
    EXPECT_EQ(repo.normalizeSupportedPlanMode("plus"), supports ? "plus" : "free");
    // No trimming here, unlike planModeFromData: " plus" is not "plus" and becomes "free" even
    // when the backend is supported.
    for (const char* other : {"free", "Plus", " plus", ""}) EXPECT_EQ(repo.normalizeSupportedPlanMode(other), "free");
  }
}

TEST_F(UsersRepoEmulatorTest, SignedOutReadsWritesAndWatchesGiveTheFixedValues) {
  // Each stored value differs from its fixed answer: "plus" against "free", "Tolbek" against
  // "DizoduRorari", an organization against none. A repo that read the document after all would
  // give itself away.
  writeAsOther(kAnna.uid, DocMap{{"planMode", "plus"}, {"journalIntegration", "Tolbek"}, {"organizationId", "org1"}});

  // Signed out, and signed in on a build without backend features: the same fixed answers.
  auto noBackend = auth.usersRepoOptions(db.get(), rest.get());
  // Both switches have to be off. With only the cloud SDK off the repo still works over REST, as
  // the last test of this file shows.
  noBackend.useCloudSdk = [] { return false; };
  noBackend.supportsBackend = [] { return false; };
  struct Setup {
    const char* name;
    std::optional<FakeSignedInUser::User> user;
    UsersRepo repo;
  };
  // The repos are built before either sign-in state is set; the loop sets the state through the
  // shared fake user.
  const Setup setups[] = {{"signed out", std::nullopt, repo()}, {"no backend features", kAnna, UsersRepo(noBackend)}};
  for (const auto& s : setups) {
    SCOPED_TRACE(s.name);
    if (s.user)
      auth.signIn(*s.user);
    else
      auth.signOut();
    // The setups are const, so the test works on a copy. The write lambdas hold it by reference,
    // which is fine because each task is run to its end within this pass.
    UsersRepo repo = s.repo;
    EXPECT_EQ(runTask(repo.fetchUserSettingsForCurrentUser()), std::nullopt);
    EXPECT_EQ(runTask(repo.fetchTolbekDefaultTemplateIdForCurrentUser()), std::nullopt);

    // Wrapped in functions so that each write starts only when the loop below calls it, one after
    // the other.
    const std::function<Task<bool>()> writes[] = {
        [&] { return repo.saveSignatureNameForCurrentUser(QStringLiteral("X")); },
        [&] { return repo.savePlanModeForCurrentUser(QStringLiteral("free")); },
        [&] { return repo.saveJournalIntegrationForCurrentUser(QStringLiteral("DizoduRorari")); },
        [&] { return repo.saveTolbekSettingsForCurrentUser("k", "Tolbek", true); },
        [&] { return repo.saveDizoduRorariSettingsForCurrentUser("a@b.se", "DizoduRorari", true, true); },
        [&] { return repo.saveHelpImproveEnabledForCurrentUser(false); },
        [&] { return repo.saveTranscriptionLanguageForCurrentUser(std::nullopt); },
        [&] { return repo.saveHealthDeclarationTemplateForCurrentUser(HealthFormTemplate::fromJson({{"id", "t"}})); },
    };
    // A write that can't be made answers false; it doesn't throw.
    for (const auto& write : writes) EXPECT_FALSE(runTask(write()));
    // The whole document is compared, so an added key would fail the test just as a changed one
    // would.
    EXPECT_EQ(stored(kAnna.uid),
              (DocMap{{"planMode", "plus"}, {"journalIntegration", "Tolbek"}, {"organizationId", "org1"}}))
        << "nothing was written";

    StreamRecorder<QString> plan, journal;
    StreamRecorder<JournalIntegrationState> journalState;
    StreamRecorder<UserOrganizationAccess> access;
    plan.listen(repo.watchPlanStateForCurrentFirebaseUser());
    journal.listen(repo.watchJournalIntegrationForCurrentFirebaseUser());
    journalState.listen(repo.watchJournalIntegrationStateForCurrentUser());
    access.listen(repo.watchOrganizationAccessForCurrentUser());
    ASSERT_TRUE(spinUntil([&] { return !plan.values.empty() && !journal.values.empty() && !journalState.values.empty() && !access.values.empty(); }));
    // Leaves time for a second, unwanted event. The comparisons below take the whole list of
    // values, so they prove that exactly one came.
    spinFor(50);
    EXPECT_EQ(plan.values, std::vector<QString>{"free"});
    EXPECT_EQ(journal.values, std::vector<QString>{"DizoduRorari"});
    EXPECT_EQ(journalState.values, (std::vector<JournalIntegrationState>{{false, "DizoduRorari"}}));
    EXPECT_EQ(access.values, std::vector<UserOrganizationAccess>{UserOrganizationAccess::empty()});
  }
}

TEST_F(UsersRepoEmulatorTest, WritersMergeOnlyTheirOwnKeys) {
  auth.signIn(kAnna);
  UsersRepo users = repo();
  // Keys that belong to other writers, and a nested map holding one key that our save changes and
  // one that it doesn't know.
  writeAsOther(kAnna.uid, DocMap{{"voiceProfile", DocMap{{"enrolled", true}, {"modelId", "spk1"}}},
                                 {"organizationId", "org1"},
                                 {"dizoduRorari", DocMap{{"sendSummariesToEmail", true}, {"legacyFlag", "kept"}}}});

  EXPECT_TRUE(runTask(users.saveSignatureNameForCurrentUser(QStringLiteral("Dr. Berg"))));
  EXPECT_TRUE(runTask(users.savePlanModeForCurrentUser(QStringLiteral("plus"))));
  // This save and the next both set journalIntegration, so their order matters: the later one wins
  // with "DizoduRorari", while the API key saved here stays.
  EXPECT_TRUE(runTask(users.saveTolbekSettingsForCurrentUser("api-key", "Tolbek", true)));
  EXPECT_TRUE(runTask(users.saveDizoduRorariSettingsForCurrentUser("post@clinic.se", "DizoduRorari", false, true)));
  EXPECT_TRUE(runTask(users.saveTolbekClinicIdForCurrentUser(QStringLiteral("c7"))));
  EXPECT_TRUE(runTask(users.saveTolbekDefaultTemplateIdForCurrentUser(QStringLiteral("tpl"))));
  EXPECT_TRUE(runTask(users.savePreferredSummaryLanguageForCurrentUser(QStringLiteral("en"))));
  EXPECT_TRUE(runTask(users.saveHelpImproveEnabledForCurrentUser(false)));
  // Saving no language still writes the key. Its mere presence is what makes the setting count as
  // configured further down.
  EXPECT_TRUE(runTask(users.saveTranscriptionLanguageForCurrentUser(std::nullopt)));
  // Someone else writes in between; the next merge of ours leaves that key alone.
  writeAsOther(kAnna.uid, DocMap{{"organizationRole", "admin"}});
  // Clears the "Dr. Berg" saved above: the key has to stay with null in it rather than disappear.
  EXPECT_TRUE(runTask(users.saveSignatureNameForCurrentUser(std::nullopt)));

  const DocMap doc = stored(kAnna.uid);
  EXPECT_EQ(doc.value("voiceProfile"), DocValue(DocMap{{"enrolled", true}, {"modelId", "spk1"}}));
  EXPECT_EQ(doc.value("organizationId"), DocValue("org1"));
  EXPECT_EQ(doc.value("organizationRole"), DocValue("admin"));
  // The nested map is merged key by key. The stored summaries flag goes from true to false, the
  // transcripts flag and the address are added, and legacyFlag survives; replacing the map as a
  // whole would lose it.
  EXPECT_EQ(doc.value("dizoduRorari"), DocValue(DocMap{{"sendSummariesToEmail", false},
                                                       {"legacyFlag", "kept"},
                                                       {"sendTranscriptsToEmail", true},
                                                       {"deliveryEmail", "post@clinic.se"}}));
  EXPECT_TRUE(doc.contains("signatureName"));
  EXPECT_TRUE(doc.value("signatureName").isNull()) << "none is stored as null";
  EXPECT_TRUE(doc.contains("transcriptionLanguage"));
  EXPECT_EQ(doc.value("journalIntegration"), DocValue("DizoduRorari"));
  EXPECT_EQ(doc.value("tolbekApiKey"), DocValue("api-key"));

  // The same document through the typed reader. The result is optional because a signed-out user
  // has no settings, and value() throws if it is empty.
  const UserSettingsData settings = runTask(users.fetchUserSettingsForCurrentUser()).value();
  EXPECT_EQ(settings.planMode, "plus");
  EXPECT_EQ(settings.tolbekReadOnly, true);
  EXPECT_EQ(settings.tolbekClinicId, "c7");
  EXPECT_EQ(settings.preferredSummaryLanguage, "en");
  EXPECT_FALSE(settings.helpImproveEnabled);
  EXPECT_TRUE(settings.transcriptionLanguageConfigured);
  EXPECT_EQ(settings.signatureName, std::nullopt);
  EXPECT_EQ(runTask(users.fetchTolbekDefaultTemplateIdForCurrentUser()), "tpl");
  // The keys are compared as a list, so their order in the payload is checked too.
  EXPECT_EQ(UsersRepo::dizoduRorariSettingsPayload("e", "DizoduRorari", true, false).value("dizoduRorari").toMap().keys(),
            (QStringList{"sendTranscriptsToEmail", "sendSummariesToEmail", "deliveryEmail"}));
}

// Consent is the user's own: a sign-in never writes it, not even for a new account.
TEST_F(UsersRepoEmulatorTest, SignInProfileKeepsAnExistingModeAndNeverWritesConsent) {
  struct Case {
    const char* name;
    // What the document holds before the sign-in. The two fields after it are what it must hold
    // afterwards.
    DocMap before;
    DocValue planMode;
    std::optional<DocValue> helpImprove;  // none: no such key
  };
  // Presence decides, not validity: a missing planMode is filled with "free", but a stored null
  // stays null and the "odd" consent value stays as it is.
  const Case cases[] = {
      {"new account", DocMap{}, "free", std::nullopt},
      {"chosen values stay", DocMap{{"planMode", "plus"}, {"helpImproveEnabled", false}}, "plus", false},
      {"present keys stay whatever they hold", DocMap{{"planMode", nullptr}, {"helpImproveEnabled", "odd"}}, nullptr, "odd"},
  };
  UsersRepo users = repo();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A document of its own for each case, u1 to u3, so nothing carries over from the case before.
    const QString uid = QStringLiteral("u%1").arg(++n);
    DocMap before = c.before;
    // Even the "new account" document exists already because of this key, so new means here that
    // there is no planMode yet.
    before.insert("voiceProfile", DocMap{{"enrolled", true}});
    writeAsOther(uid, before);
    // The uid is passed in, so nobody has to be signed in. The missing photo must end up as a
    // stored null.
    runTask(users.persistSignInProfile(QStringLiteral("Anna"), QStringLiteral("a@clinic.se"), std::nullopt, uid));
    const DocMap doc = stored(uid);
    EXPECT_EQ(doc.value("planMode"), c.planMode);
    EXPECT_EQ(doc.contains("helpImproveEnabled"), c.helpImprove.has_value());
    if (c.helpImprove) {
      EXPECT_EQ(doc.value("helpImproveEnabled"), *c.helpImprove);
    }
    EXPECT_EQ(doc.value("displayName"), DocValue("Anna"));
    EXPECT_EQ(doc.value("email"), DocValue("a@clinic.se"));
    EXPECT_TRUE(doc.contains("photoURL") && doc.value("photoURL").isNull());
    EXPECT_TRUE(doc.value("lastSignIn").isTimestamp()) << "the server's time";
    EXPECT_EQ(doc.value("voiceProfile"), DocValue(DocMap{{"enrolled", true}}));
  }
}

TEST_F(UsersRepoEmulatorTest, SavingTheHealthTemplateReplacesTheStoredOneWhole) {
  auth.signIn(kAnna);
  UsersRepo users = repo();
  // A neighbouring key, to show that only the template is replaced whole and the rest of the
  // document is still merged.
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Berg"}});
  const auto first = HealthFormTemplate::fromJson(nlohmann::ordered_json::parse(
      R"({"id":"t1","name":"Full","titles":{"sv":"S","en":"E"},"enabledLangs":{"sv":true,"en":true},
          "langs":{"sv":{"questions":{"q1":{"type":"string","label":"A"},"q2":{"type":"choice","label":"B","options":["x"]}}},
                   "en":{"questions":{"q1":{"type":"string","label":"A"}}}}})"));
  // Smaller than the first template on purpose: no "en" and no "q2". A key-by-key merge would
  // leave both behind, and the comparison with this template would fail.
  const auto second = HealthFormTemplate::fromJson(nlohmann::ordered_json::parse(
      R"({"id":"t2","name":"Short","titles":{"sv":"S2"},"enabledLangs":{"sv":true},
          "langs":{"sv":{"questions":{"q1":{"type":"longstring","label":"A2"}}}}})"));
  ASSERT_TRUE(runTask(users.saveHealthDeclarationTemplateForCurrentUser(first)));
  ASSERT_TRUE(runTask(users.saveHealthDeclarationTemplateForCurrentUser(second)));

  const auto settings = runTask(users.fetchUserSettings(kAnna.uid));
  EXPECT_EQ(UsersRepo::healthDeclarationTemplateFromSettings(settings), second)
      << "no question or language of the earlier template lingers";
  EXPECT_EQ(settings.signatureName, "Dr. Berg");
}

TEST_F(UsersRepoEmulatorTest, MissingDocumentReadsAsDefaults) {
  UsersRepo users = repo();
  // The raw read tells a missing document by nullopt, while the settings read gives the defaults.
  // These calls name the uid themselves, so no sign-in is needed.
  EXPECT_EQ(runTask(users.fetchUserData("nobody")), std::nullopt);
  EXPECT_EQ(runTask(users.fetchUserSettings("nobody")), UserSettingsData::defaults());
  EXPECT_EQ(runTask(users.fetchTolbekDefaultTemplateId("nobody")), std::nullopt);
  StreamRecorder<QString> plan, journal;
  StreamRecorder<UserOrganizationAccess> access;
  plan.listen(users.watchPlanState("nobody"));
  journal.listen(users.watchJournalIntegration("nobody"));
  access.listen(users.watchOrganizationAccess("nobody"));
  ASSERT_TRUE(spinUntil([&] { return !plan.values.empty() && !journal.values.empty() && !access.values.empty(); }));
  EXPECT_EQ(plan.last(), "free");
  EXPECT_EQ(journal.last(), "DizoduRorari");
  EXPECT_EQ(access.last(), UserOrganizationAccess::empty());
}

TEST_F(UsersRepoEmulatorTest, CurrentUserWatchesFollowEverySignInChange) {
  writeAsOther(kAnna.uid, DocMap{{"planMode", "plus"}, {"journalIntegration", "Tolbek"}, {"organizationId", "orgA"}});
  // This document has no planMode and no organizationId, so Anna's "plus" or "orgA" showing up
  // after the switch would be easy to spot.
  writeAsOther(kBo.uid, DocMap{{"journalIntegration", " Tolbek "},
                               {"organizationJoinRequests", DocMap{{"uX", DocMap{{"status", "pending"}}}}}});
  // Signed in before anyone listens; otherwise the signed-out values would come first and shift
  // the counts below.
  auth.signIn(kAnna);
  UsersRepo users = repo();
  StreamRecorder<QString> plan, journal;
  StreamRecorder<JournalIntegrationState> journalState;
  StreamRecorder<UserOrganizationAccess> access;
  StreamRecorder<ShellUserState> shell;
  plan.listen(users.watchPlanStateForCurrentFirebaseUser());
  journal.listen(users.watchJournalIntegrationForCurrentFirebaseUser());
  journalState.listen(users.watchJournalIntegrationStateForCurrentUser());
  access.listen(users.watchOrganizationAccessForCurrentUser());
  shell.listen(users.watchCurrentShellUserState());

  // Starts with the current user's values.
  ASSERT_TRUE(spinUntil([&] { return !plan.values.empty() && !journal.values.empty() && !journalState.values.empty() && !access.values.empty(); }));
  EXPECT_EQ(plan.values, std::vector<QString>{"plus"});
  EXPECT_EQ(journal.values, std::vector<QString>{"Tolbek"});
  EXPECT_EQ(journalState.values, (std::vector<JournalIntegrationState>{{true, "Tolbek"}}));
  EXPECT_EQ(access.last().organizationId, "orgA");
  EXPECT_EQ(shell.last(), (ShellUserState{"anna@clinic.se", true, "Anna Berg"}));
  // Five streams are listened to but only four timers run: the shell state comes from the sign-in
  // alone and watches no document.
  EXPECT_EQ(timers.activeCount(), 4) << "one document watch per stream";

  // Signing out: the signed-out values come at once, without waiting for the database.
  auth.signOut();
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 2; }));
  EXPECT_EQ(plan.last(), "free");
  EXPECT_EQ(journal.last(), "DizoduRorari");
  EXPECT_EQ(journalState.last(), (JournalIntegrationState{false, "DizoduRorari"}));
  EXPECT_EQ(access.last(), UserOrganizationAccess::empty());
  EXPECT_EQ(shell.last(), (ShellUserState{std::nullopt, false, std::nullopt}));
  EXPECT_EQ(timers.activeCount(), 0) << "the previous user's document is no longer watched";

  // The previous user's document changes: nothing reaches the listeners.
  writeAsOther(kAnna.uid, DocMap{{"planMode", "free"}});
  // The write before this came from the other client. This one goes through the client that the
  // database itself uses, where a write can refresh a watch at once, so both routes are tried.
  runTask(rest->setDocument("users/" + kAnna.uid, DocMap{{"journalIntegration", "DizoduRorari"}}, true));
  // Twice the 30 s given to the database, so a timer left behind would have fired. The real wait
  // after it lets a late answer arrive.
  timers.advance(60s);
  spinFor(200);
  EXPECT_EQ(plan.values.size(), 2u);
  EXPECT_EQ(journal.values.size(), 2u);

  // Another user signs in: that user's values, never the previous user's.
  auth.signIn(kBo);
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 3 && journal.values.size() == 3 && access.values.size() == 3; }));
  // The second value is from signing out, the third from Bo's document, which has no planMode. It
  // is delivered although it equals the one before.
  EXPECT_EQ(plan.values, (std::vector<QString>{"plus", "free", "free"}));
  EXPECT_EQ(journal.last(), " Tolbek ") << "passed on as stored";
  // Each watch reads the document on its own: wait for this one's value too.
  ASSERT_TRUE(spinUntil([&] { return journalState.last() == JournalIntegrationState{true, " Tolbek "}; }));
  EXPECT_EQ(access.last().organizationId, std::nullopt);
  ASSERT_EQ(access.last().pendingRequests.size(), 1u);
  EXPECT_EQ(access.last().pendingRequests[0].uid, "uX");

  // A stored value of the wrong kind is an error event; the watch goes on.
  runTask(rest->setDocument("users/" + kBo.uid, DocMap{{"planMode", 5}}, true));
  // The number 5 makes the plan parser throw. The valid write that follows must still arrive as
  // the fourth value, which shows the subscription outlived the error.
  ASSERT_TRUE(spinUntil([&] { return plan.errors.size() == 1; }));
  runTask(rest->setDocument("users/" + kBo.uid, DocMap{{"planMode", "plus"}}, true));
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 4; }));
  EXPECT_EQ(plan.last(), "plus");

  // An error of the sign-in stream is passed on too, and the stream goes on.
  auth.failChanges(std::make_exception_ptr(std::runtime_error("auth stream hiccup")));
  ASSERT_TRUE(spinUntil([&] { return journal.errors.size() == 1; }));
  auth.signOut();
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 5; }));
  EXPECT_EQ(plan.last(), "free");
  EXPECT_FALSE(plan.done);

  // Cancelling ends the listening to the sign-in changes and the document.
  auth.signIn(kAnna);
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 6; }));
  // The shell recorder is left out, as it holds no document watch and doesn't affect the timer
  // count.
  plan.subscription.cancel();
  journal.subscription.cancel();
  journalState.subscription.cancel();
  access.subscription.cancel();
  EXPECT_EQ(timers.activeCount(), 0);
}

TEST_F(UsersRepoEmulatorTest, RestBranchReadsMergesAndWatchesTheSameDocument) {
  auto options = auth.usersRepoOptions(db.get(), rest.get());
  // Only the cloud SDK is switched off; supportsBackend stays as the options set it, so reads and
  // writes really happen.
  options.useCloudSdk = [] { return false; };
  UsersRepo users(options);
  auth.signIn(kAnna);
  writeAsOther(kAnna.uid, DocMap{{"organizationId", "org1"}});
  // The document has no planMode yet, so this stores "free", the first value the watch gives.
  runTask(users.persistSignInProfile(std::nullopt, QStringLiteral("a@clinic.se"), std::nullopt, kAnna.uid));
  StreamRecorder<QString> plan;
  plan.listen(users.watchPlanStateForCurrentFirebaseUser());
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 1; }));
  EXPECT_TRUE(runTask(users.savePlanModeForCurrentUser(QStringLiteral("plus"))));
  // The fake timers are not advanced, so the second value can only come from the write itself.
  ASSERT_TRUE(spinUntil([&] { return plan.values.size() == 2; })) << "a write through the client refreshes the watch";
  EXPECT_EQ(plan.values, (std::vector<QString>{"free", "plus"}));
  const DocMap doc = stored(kAnna.uid);
  EXPECT_EQ(doc.value("organizationId"), DocValue("org1"));
  EXPECT_TRUE(doc.value("lastSignIn").isTimestamp());
  EXPECT_EQ(runTask(users.fetchUserSettingsForCurrentUser())->planMode, "plus");
}

}  // namespace users_repo_test
