// The settings screen's journal integration and pilot tools, headless: a signed-in user's document
// in the document-database emulator, device preferences in memory, and the callable client's native
// side faked where a call is to succeed (this host has none, so without it every call fails).
#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <QTest>
#include <memory>

#include "../accounts/user_doc_fixture.h"
#include "accounts/user_settings_service.h"
#include "accounts/whisper_preferences_repo.h"
#include "cloud/functions/callable_functions.h"
#include "engine/channels.h"
#include "settings/settings_dialogs.h"
#include "settings/settings_journal_section.h"
#include "support/async_test.h"
#include "support/channel_fakes.h"
#include "support/log_capture.h"
#include "ui/kv/kv_button.h"
#include "ui/kv/kv_label.h"
#include "ui/kv/kv_modal.h"
#include "ui/kv/kv_text_field.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace settings_journal_section_test {

namespace {

// SetUp signs this user in and doc() reads this user's document back. The change-of-user test adds
// a second uid of its own.
const QString kUid = QStringLiteral("journal-u1");
// A string distinctive enough to search for, so that tests can check that no log line or snack
// text contains it.
const QString kKey = QStringLiteral("sk-live-123456");

// The callable client's native side: answers by function name and records the calls.
struct NativeSide {
  // QMap::value gives an invalid QVariant for a name without an entry, so a call with no prepared
  // answer still succeeds, with an empty result. Several tests rely on this and set no answers at
  // all.
  QMap<QString, QVariant> answers;
  QMap<QString, QString> failures;  // function name -> error message
  QStringList calls;
  // Holds the parameters of the latest call per function name, since a second call overwrites the
  // first, while the list of calls keeps every call in order.
  QMap<QString, QVariantMap> parameters;
  // The lambda captures this, so the object must stay where it was made. The handler is the last
  // member, so it is constructed after the maps that its lambda fills and destroyed before them.
  FakeMethodHandler handler{QString::fromLatin1(kCloudFunctionsChannel), [this](const QString&, const QVariant& args) {
                              const QVariantMap map = args.toMap();
                              const QString name = map.value(QStringLiteral("functionName")).toString();
                              calls << name;
                              parameters[name] = map.value(QStringLiteral("parameters")).toMap();
                              // Failures are looked up before answers, so a name present in both
                              // fails. Clearing the map lets the same function succeed on its next
                              // call.
                              if (failures.contains(name)) {
                                const QVariantMap details{{QStringLiteral("code"), QStringLiteral("internal")}};
                                return engine::MethodResult::error(QStringLiteral("firebase_functions"),
                                                                   failures.value(name), details);
                              }
                              return engine::MethodResult::success(answers.value(name));
                            }};
};

// Wraps the templates in the map that the section reads: a list under "templates", one map per
// entry. An empty list gives a map holding an empty list, which differs from a call with no
// prepared answer.
QVariantMap templatesAnswer(const QList<TolbekTemplate>& templates) {
  QVariantList list;
  for (const TolbekTemplate& t : templates)
    list << QVariantMap{{QStringLiteral("id"), t.id}, {QStringLiteral("name"), t.name}, {QStringLiteral("text"), t.text}};
  return QVariantMap{{QStringLiteral("templates"), list}};
}

QVariantMap clinicsAnswer(const QStringList& ids) {
  QVariantList list;
  // The name is derived from the id, so "c1" is named "c1 name". The explicit QString matters
  // where string concatenation yields a builder object, which would not convert to a QVariant.
  for (const QString& id : ids) list << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), QString(id + QStringLiteral(" name"))}};
  return QVariantMap{{QStringLiteral("clinics"), list}};
}

// The tests put A first in the list, so A is the one chosen when no usable default is stored. Each
// template has its own text, so the override box shows which template it was filled from.
const TolbekTemplate kA{QStringLiteral("A"), QStringLiteral("Alpha"), QStringLiteral("Alpha text")};
const TolbekTemplate kB{QStringLiteral("B"), QStringLiteral("Beta"), QStringLiteral("Beta text")};

}  // namespace

// The section under test reaches the user's document, the device preferences and the callable
// client through its services, and everything else through hooks that read or record members of
// this fixture. The hooks capture the fixture, so a section must not outlive it; the tests hold
// theirs in a local pointer, which is gone before the fixture is.
class JournalSection : public UserDocFixture {
 protected:
  void SetUp() override {
    UserDocFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so without this check the
    // lines below would go on with a base that is not ready.
    if (HasFatalFailure()) return;
    auth.signIn({kUid, QStringLiteral("a@example.com"), std::nullopt});
    // The settings service is built from the repo inside this optional, so the optional has to be
    // filled first; dereferencing an empty one is undefined.
    usersRepo.emplace(users());
    settings = std::make_unique<UserSettingsService>(*usersRepo, WhisperPreferencesRepo(prefs));
    catalogue = lookupAppLocalizations(QStringLiteral("en"));
  }

  // The section with the key typed and the templates fetched with it.
  std::unique_ptr<SettingsJournalSection> sectionWithFetchedTemplates() {
    auto section = makeSection();
    section->apiKeyController()->setText(kKey);
    // Needs a native side alive at the time of the call. Without one the task still ends normally,
    // and the section comes back with templatesError set instead of a list.
    runTask(section->fetchTolbekTemplates());
    return section;
  }
  std::unique_ptr<SettingsJournalSection> makeSection() {
    SettingsJournalSection::Services services;
    services.users = &*usersRepo;
    services.settings = settings.get();
    services.overrides.emplace(&prefs);
    // The uid is read through a lambda at the time it is needed, so a sign-out or a change of user
    // after the section was made is seen.
    services.pilot.emplace(AdminFunctionsRepo([this] { return auth.uid(); }, [] { return true; }));
    SettingsJournalSection::Hooks hooks;
    hooks.texts = [this]() -> const AppLocalizations& { return *catalogue; };
    hooks.showSnack = [this](const QString& text) { snacks << text; };
    // Read through the fixture each time the section asks, so a test sets the flag with a plain
    // assignment.
    hooks.developerMode = [this] { return developerMode; };
    // Only counts, so a test can tell whether a pilot action asked for the settings to be loaded
    // again.
    hooks.reloadSettings = [this]() -> Task<void> {
      ++reloads;
      co_return;
    };
    // Records the force flag of every question in order and answers with confirmAnswer. No window
    // opens here; the real dialog has its own test at the end.
    hooks.confirmSeed = [this](bool force) -> Task<bool> {
      asked << force;
      co_return confirmAnswer;
    };
    // The answer decides whether a delivery switch keeps its new value: with false the section
    // turns the switch back.
    hooks.saveDeliverySettings = [this]() -> Task<bool> { co_return deliverySaves; };
    auto section = std::make_unique<SettingsJournalSection>(std::move(services), std::move(hooks));
    QObject::connect(section.get(), &SettingsJournalSection::changed, [this] { ++rebuilds; });
    return section;
  }

  // Reads the first user's document whoever is signed in now, so it can also show that nothing was
  // written there after a change of user.
  DocMap doc() { return stored(kUid); }

  // Declared before the settings service that is built from it: members are destroyed in reverse
  // order, so the service goes first.
  std::optional<UsersRepo> usersRepo;
  std::unique_ptr<UserSettingsService> settings;
  std::unique_ptr<AppLocalizations> catalogue;
  QStringList snacks;
  int rebuilds = 0;
  int reloads = 0;
  bool developerMode = false;
  bool confirmAnswer = true;
  bool deliverySaves = true;
  QList<bool> asked;
};

// The call count traces the cache: 0 after the blank key, 2 after the first real key (one call per
// list), still 2 after the same key with spaces around it, and 4 after a key that differs by one
// letter.
TEST_F(JournalSection, ListsAreFetchedOncePerKeyAndABlankKeyFetchesNothing) {
  NativeSide native;
  native.answers[QStringLiteral("getTolbekTemplates")] = templatesAnswer({kA, kB});
  native.answers[QStringLiteral("getTolbekClinics")] = clinicsAnswer({QStringLiteral("c1")});
  auto section = makeSection();

  section->apiKeyController()->setText(QStringLiteral("   "));
  runTask(section->fetchTolbekTemplates());
  runTask(section->fetchTolbekClinics());
  EXPECT_TRUE(native.calls.isEmpty()) << "a blank key fetches nothing";

  section->apiKeyController()->setText(kKey);
  runTask(section->fetchTolbekTemplates());
  runTask(section->fetchTolbekClinics());
  EXPECT_EQ(section->tolbekTemplates(), (QList<TolbekTemplate>{kA, kB}));
  ASSERT_EQ(section->tolbekClinics().size(), 1);
  EXPECT_EQ(native.calls.size(), 2);
  EXPECT_FALSE(section->loadingTemplates());
  EXPECT_FALSE(section->loadingClinics());

  section->apiKeyController()->setText(QStringLiteral("   "));
  runTask(section->fetchTolbekTemplates());
  EXPECT_EQ(section->tolbekTemplates(), (QList<TolbekTemplate>{kA, kB})) << "a blank key keeps the list";

  // The section compares trimmed keys. The blank key typed in between did not make it forget which
  // key its lists belong to, otherwise this would call again.
  section->apiKeyController()->setText(QStringLiteral(" ") + kKey + QStringLiteral(" "));
  runTask(section->fetchTolbekTemplates());
  runTask(section->fetchTolbekClinics());
  EXPECT_EQ(native.calls.size(), 2) << "the same trimmed key takes the cached lists";

  section->apiKeyController()->setText(kKey + QStringLiteral("x"));
  runTask(section->fetchTolbekTemplates());
  runTask(section->fetchTolbekClinics());
  EXPECT_EQ(native.calls.size(), 4) << "another key calls again";
}

// The loaded default "gone" is not among A and B, so A takes its place in three spots: the
// section's default, the user's document and the text of the override box.
TEST_F(JournalSection, AStoredDefaultThatIsNotListedGivesWayToTheFirstTemplate) {
  NativeSide native;
  native.answers[QStringLiteral("getTolbekTemplates")] = templatesAnswer({kA, kB});
  auto section = makeSection();
  SettingsJournalSection::Loaded loaded;
  loaded.apiKey = kKey;
  loaded.defaultTemplateId = QStringLiteral("gone");
  section->applyLoaded(loaded);
  // The default is settled inside the fetch task itself, so once runTask returns, the document
  // already holds it and can be read without waiting.
  runTask(section->fetchTolbekTemplates());
  EXPECT_EQ(section->defaultTemplateId(), std::optional<QString>(QStringLiteral("A")));
  EXPECT_EQ(doc().value(QStringLiteral("tolbekDefaultTemplateId")).toString(), QStringLiteral("A"));
  EXPECT_EQ(section->overrideController()->text(), kA.text);

  // Another key whose list is empty: no default.
  native.answers[QStringLiteral("getTolbekTemplates")] = templatesAnswer({});
  // The key has to change here: with the old one the cached list of two would be taken and the
  // empty answer never asked for.
  section->apiKeyController()->setText(kKey + QStringLiteral("2"));
  runTask(section->fetchTolbekTemplates());
  // An empty list leaves nothing to fall back on, so the default is cleared in the section and in
  // the document, and the box is emptied with it.
  EXPECT_EQ(section->defaultTemplateId(), std::nullopt);
  EXPECT_TRUE(doc().value(QStringLiteral("tolbekDefaultTemplateId")).isNull());
  EXPECT_EQ(section->overrideController()->text(), QString());
}

TEST_F(JournalSection, TheDeviceKeepsOneOverrideForTheDefaultTemplateOnly) {
  NativeSide native;
  native.answers[QStringLiteral("getTolbekTemplates")] = templatesAnswer({kA, kB});
  auto section = sectionWithFetchedTemplates();
  ASSERT_EQ(section->defaultTemplateId(), std::optional<QString>(QStringLiteral("A")));

  section->overrideController()->setText(QStringLiteral("My own alpha"));
  section->saveOverride();
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Form saved")});
  // Choosing the template that is already the default reads the device again, so it tells whether
  // the saved text was really stored: the box would otherwise show the list's "Alpha text".
  runTask(section->applyTemplateSelection(QStringLiteral("A")));
  EXPECT_EQ(section->overrideController()->text(), QStringLiteral("My own alpha")) << "A's override is read back";

  // There is room for one override only, so moving to B discards the one for A. Going back to A
  // below therefore gives the list's text and not "My own alpha".
  runTask(section->applyTemplateSelection(QStringLiteral("B")));
  EXPECT_EQ(section->overrideController()->text(), kB.text);
  EXPECT_EQ(section->loadLocalOverrideFor(QStringLiteral("A")), std::nullopt) << "choosing B removed A's override";
  runTask(section->applyTemplateSelection(QStringLiteral("A")));
  EXPECT_EQ(section->overrideController()->text(), kA.text);

  section->overrideController()->setText(QStringLiteral("  \n "));
  section->saveOverride();
  runTask(section->applyTemplateSelection(QStringLiteral("A")));
  EXPECT_EQ(section->overrideController()->text(), kA.text) << "an override of blanks counts as none";

  section->overrideController()->setText(QStringLiteral("Edited"));
  section->saveOverride();
  // Each save above added its own message, so the list is emptied for the comparison below to see
  // the reset's message alone.
  snacks.clear();
  section->resetOverride();
  EXPECT_EQ(section->overrideController()->text(), kA.text);
  EXPECT_EQ(section->loadLocalOverrideFor(QStringLiteral("A")), std::nullopt);
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Reset to Tolbek template text")});
}

// An override is filed under the id of the default template. With no default there is no id to
// file it under, so save and reset both end without storing or saying anything.
TEST_F(JournalSection, WithoutADefaultTemplateSavingTheOverrideStoresAndSaysNothing) {
  auto section = makeSection();
  section->overrideController()->setText(QStringLiteral("Text"));
  section->saveOverride();
  EXPECT_TRUE(snacks.isEmpty());
  EXPECT_FALSE(prefs.contains(QStringLiteral("tolbekLocalTemplateId")));
  section->resetOverride();
  EXPECT_TRUE(snacks.isEmpty()) << "reset needs a default template too";
}

TEST_F(JournalSection, TheIntegrationSwitchWritesOnlyTheModeAndSaveWritesKeyAndReadOnly) {
  auto section = makeSection();
  section->apiKeyController()->setText(QStringLiteral("  ") + kKey);
  runTask(section->changeIntegration(QStringLiteral("Tolbek")));
  // Compares all the keys of the document, so any further field written by the switch would fail
  // here, the typed API key among them.
  EXPECT_EQ(doc().keys(), QStringList{QStringLiteral("journalIntegration")});
  EXPECT_EQ(doc().value(QStringLiteral("journalIntegration")).toString(), QStringLiteral("Tolbek"));

  // Made after the switch has been changed, so its record holds only the calls that the read-only
  // save makes.
  NativeSide native;  // the lists that the save fetches
  runTask(section->changeReadOnly(true));
  EXPECT_EQ(doc().value(QStringLiteral("tolbekApiKey")).toString(), kKey) << "stored trimmed";
  EXPECT_TRUE(doc().value(QStringLiteral("tolbekReadOnly")).toBool());
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Tolbek settings saved")});
  // The comparison is ordered: a save asks for the clinics first and the templates second.
  EXPECT_EQ(native.calls, (QStringList{QStringLiteral("getTolbekClinics"), QStringLiteral("getTolbekTemplates")}));
  EXPECT_FALSE(section->savingJournalSettings());
}

TEST_F(JournalSection, OnThisHostTheListsShowTheCallablesMessage) {
  auto section = sectionWithFetchedTemplates();
  runTask(section->fetchTolbekClinics());
  // Both fetches end without throwing and leave the channel's message in their own error field,
  // each list having one of its own.
  const QString missing = QStringLiteral("Unable to establish connection on channel: \"plugins/cloud_functions\".");
  EXPECT_EQ(section->templatesError(), std::optional<QString>(missing));
  EXPECT_EQ(section->clinicsError(), std::optional<QString>(missing));

  // A backend message that repeats the key shows it cut out.
  NativeSide native;
  // The same string is typed as the key and repeated in the backend's message, so a search for it
  // in the shown error and in the log finds every place where it got through.
  const QString other = QStringLiteral("sk-other-987654");
  native.failures[QStringLiteral("getTolbekClinics")] = QStringLiteral("Key ") + other + QStringLiteral(" refused");
  section->apiKeyController()->setText(other);
  LogCapture log;
  runTask(section->fetchTolbekClinics());
  // Must be fatal, because the next line dereferences the optional.
  ASSERT_TRUE(section->clinicsError().has_value());
  EXPECT_FALSE(section->clinicsError()->contains(other)) << section->clinicsError()->toStdString();
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains(other)) << line.toStdString();
}

// A fetched list whose default must be written while writes are refused: the list is shown (its
// fetch did not fail), the write failure is said, and the stored default (none) stays.
TEST_F(JournalSection, AFetchedListWhoseDefaultCannotBeWrittenIsShownAndTheFailureSaid) {
  NativeSide native;
  native.answers[QStringLiteral("getTolbekTemplates")] = templatesAnswer({kA});
  runTask(emulator->setRules(kDenyAll));  // the default template cannot be written
  auto section = sectionWithFetchedTemplates();
  EXPECT_EQ(section->tolbekTemplates(), QList<TolbekTemplate>{kA});
  // The fetch and the write of the default are judged separately: the list arrives with no error
  // and loading ends, while the refused write is told by the snack alone.
  EXPECT_EQ(section->templatesError(), std::nullopt);
  EXPECT_FALSE(section->loadingTemplates());
  EXPECT_EQ(section->defaultTemplateId(), std::nullopt) << "what is stored";
  EXPECT_EQ(section->overrideController()->text(), QString());
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Could not save the default template. The previous one is still used.")});
}

// Choosing another default template while writes are refused: the failure is said, the stored
// template is shown again with its own text in the box, and a Save then files that text under
// the template it belongs to, never under the one that was not stored.
TEST_F(JournalSection, AChosenDefaultThatIsNotStoredSaysSoAndSaveKeepsTheTextWithItsTemplate) {
  NativeSide native;
  native.answers[QStringLiteral("getTolbekTemplates")] = templatesAnswer({kA, kB});
  // Runs while writes are still allowed, so that A is stored and there is a previous default to
  // return to when B is refused.
  auto section = sectionWithFetchedTemplates();
  ASSERT_EQ(section->defaultTemplateId(), std::optional<QString>(QStringLiteral("A")));
  ASSERT_EQ(section->overrideController()->text(), kA.text);

  runTask(emulator->setRules(kDenyAll));
  LogCapture log;
  runTask(section->applyTemplateSelection(QStringLiteral("B")));
  // The list was not cleared since the section was made, so this also shows that the first,
  // successful write of A said nothing.
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Could not save the default template. The previous one is still used.")});
  EXPECT_EQ(section->defaultTemplateId(), std::optional<QString>(QStringLiteral("A")));
  EXPECT_EQ(section->overrideController()->text(), kA.text);
  EXPECT_EQ(log.startingWith(QStringLiteral("Save default template failed:")).size(), 1);
  EXPECT_EQ(doc().value(QStringLiteral("tolbekDefaultTemplateId")).toString(), QStringLiteral("A"));

  section->overrideController()->setText(QStringLiteral("My own alpha"));
  section->saveOverride();
  EXPECT_EQ(section->loadLocalOverrideFor(QStringLiteral("A")), std::optional<QString>(QStringLiteral("My own alpha")));
  EXPECT_EQ(section->loadLocalOverrideFor(QStringLiteral("B")), std::nullopt);
}

namespace {

// The callable client's native side holding its answers until the test gives them.
struct HeldNativeSide {
  // One waiting reply per function name; a second call of the same function before its answer
  // would replace the first reply.
  QMap<QString, engine::MethodReply> held;
  HeldNativeSide() {
    engine::ChannelRegistry::instance().setMethodHandler(
        QString::fromLatin1(kCloudFunctionsChannel), [this](const QString&, const QVariant& args, engine::MethodReply reply) {
          // Keeping the reply without calling it leaves the fetch pending, which gives the test
          // time to change the user in the middle of it.
          held[args.toMap().value(QStringLiteral("functionName")).toString()] = std::move(reply);
        });
  }
  // The handler captures this, so it must leave the registry before the object dies. Afterwards
  // the host has no native side again, as the other tests expect.
  ~HeldNativeSide() { engine::ChannelRegistry::instance().setMethodHandler(QString::fromLatin1(kCloudFunctionsChannel), nullptr); }
  // Taking the reply out of the map means it is used once. The function must have been called
  // already, since take() on a missing name returns a default-made reply.
  void answer(const QString& function, const QVariant& value) { held.take(function)(engine::MethodResult::success(value)); }
};

// Lets a test start a task without waiting for it and see its end by the flag. The task is taken
// by value so that it lives in this coroutine's frame; the flag must outlive it. If the task
// throws, the assignment is skipped and the flag stays false.
Task<void> markDone(Task<void> task, bool* done) {
  co_await std::move(task);
  *done = true;
}

}  // namespace

// Both lists were asked for one user; another signs in before they arrive. Whether or not the page
// has reset the section yet, nothing of the answers is shown, and nothing is written into either
// user's document.
TEST_F(JournalSection, ListsThatArriveAfterAChangeOfUserAreDropped) {
  const QString next = QStringLiteral("journal-u2");
  // With the reset first, the answers meet an emptied section; without it, the section still holds
  // the first user's values and has to notice the change of user by itself.
  for (const bool resetFirst : {true, false}) {
    SCOPED_TRACE(resetFirst ? "section reset before the answers" : "answers before the reset");
    // The round before this one left the second user signed in, so the first user is signed in
    // again.
    auth.signIn({kUid, QStringLiteral("a@example.com"), std::nullopt});
    settings->clear();
    HeldNativeSide native;
    auto section = makeSection();
    SettingsJournalSection::Loaded loaded;
    loaded.apiKey = kKey;
    section->applyLoaded(loaded);
    bool templatesDone = false;
    bool clinicsDone = false;
    markDone(section->fetchTolbekTemplates(), &templatesDone);
    markDone(section->fetchTolbekClinics(), &clinicsDone);
    // Both calls must have gone out under the first user before the change; otherwise the answers
    // would not belong to the wrong user.
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 2; }));

    auth.signIn({next, QStringLiteral("b@example.com"), std::nullopt});
    if (resetFirst) section->resetUserValues();
    // With the user unchanged this answer would fill the list, make A the default and write it to
    // the document, so each check below has something to catch.
    native.answer(QStringLiteral("getTolbekTemplates"), templatesAnswer({kA, kB}));
    native.answer(QStringLiteral("getTolbekClinics"), clinicsAnswer({QStringLiteral("c1")}));
    ASSERT_TRUE(spinUntil([&] { return templatesDone && clinicsDone; }));
    // That something does not happen cannot be waited for with a condition, so the event loop gets
    // a little more time for a late write to show.
    pumpEvents(50);

    EXPECT_TRUE(section->tolbekTemplates().isEmpty());
    EXPECT_TRUE(section->tolbekClinics().isEmpty());
    EXPECT_EQ(section->defaultTemplateId(), std::nullopt);
    EXPECT_EQ(section->overrideController()->text(), QString());
    EXPECT_FALSE(stored(next).contains(QStringLiteral("tolbekDefaultTemplateId"))) << "the next user's document";
    EXPECT_FALSE(doc().contains(QStringLiteral("tolbekDefaultTemplateId")));
    // The loading flags are checked only for the round that reset the section; the other round
    // leaves their state open.
    if (resetFirst) {
      EXPECT_FALSE(section->loadingTemplates());
      EXPECT_FALSE(section->loadingClinics());
    }
  }
}

TEST_F(JournalSection, ClinicAndSettingsSavesSayWhatHappenedAndNeverLogTheKey) {
  auto section = makeSection();
  section->apiKeyController()->setText(kKey);
  runTask(section->saveSelectedClinic(QStringLiteral("c7")));
  EXPECT_EQ(doc().value(QStringLiteral("tolbekClinicId")).toString(), QStringLiteral("c7"));
  EXPECT_EQ(snacks, QStringList{QStringLiteral("Clinic saved")});

  runTask(emulator->setRules(kDenyAll));
  snacks.clear();
  LogCapture log;
  // Neither of these two failing saves throws: each ends normally, with one snack and one log
  // line.
  runTask(section->saveSelectedClinic(QStringLiteral("c8")));
  runTask(section->saveTolbekSettings());
  EXPECT_EQ(snacks, (QStringList{QStringLiteral("Could not save clinic"), QStringLiteral("Could not save Tolbek settings")}));
  EXPECT_EQ(section->selectedClinicId(), std::optional<QString>(QStringLiteral("c8"))) << "the choice stays";
  EXPECT_EQ(log.startingWith(QStringLiteral("Save clinic failed:")).size(), 1);
  EXPECT_EQ(log.startingWith(QStringLiteral("Save Tolbek settings failed:")).size(), 1);
  for (const QString& line : log.messages()) EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
  for (const QString& text : snacks) EXPECT_FALSE(text.contains(kKey));
  EXPECT_FALSE(section->savingJournalSettings());

  // Signed out the writes are refused without a message.
  runTask(emulator->setRules(kAllowAll));
  // Writes are allowed again by now, so the silence below comes from the missing user and not from
  // the rules.
  auth.signOut();
  snacks.clear();
  runTask(section->saveSelectedClinic(QStringLiteral("c9")));
  runTask(section->saveTolbekSettings());
  EXPECT_TRUE(snacks.isEmpty());
}

TEST_F(JournalSection, AFailedSwitchWriteShowsTheStoredStateAgain) {
  auto section = makeSection();
  runTask(emulator->setRules(kDenyAll));
  // Unlike the clinic and settings saves, this one passes the failure on to its caller, and it has
  // already put the old mode back when the exception arrives.
  EXPECT_ANY_THROW(runTask(section->changeIntegration(QStringLiteral("Tolbek"))));
  EXPECT_EQ(section->journalIntegration(), QStringLiteral("DizoduRorari"));

  // The delivery switches learn of a failure from the hook's false answer, not from an exception,
  // and go back to off. Once the hook answers true, the same change stays.
  deliverySaves = false;
  runTask(section->changeSendTranscripts(true));
  runTask(section->changeSendSummaries(true));
  EXPECT_FALSE(section->sendTranscriptsToEmail());
  EXPECT_FALSE(section->sendSummariesToEmail());
  deliverySaves = true;
  runTask(section->changeSendSummaries(true));
  EXPECT_TRUE(section->sendSummariesToEmail());
}

// ---- Pilot tools ----

TEST_F(JournalSection, PilotToolsNeedTheJournalSystemAKeyAndAClinic) {
  // The loaded values are changed one condition at a time: a clinic id of two spaces gives no,
  // "c1" gives yes, the other journal mode gives no, and so does signing out with everything else
  // in order.
  auto section = makeSection();
  SettingsJournalSection::Loaded loaded;
  loaded.journalIntegration = QStringLiteral("Tolbek");
  loaded.apiKey = kKey;
  loaded.clinicId = QStringLiteral("  ");
  section->applyLoaded(loaded);
  EXPECT_FALSE(section->canUseTolbekPilotTools()) << "a blank clinic id";
  loaded.clinicId = QStringLiteral("c1");
  section->applyLoaded(loaded);
  EXPECT_TRUE(section->canUseTolbekPilotTools());
  loaded.journalIntegration = QStringLiteral("DizoduRorari");
  section->applyLoaded(loaded);
  EXPECT_FALSE(section->canUseTolbekPilotTools());
  auth.signOut();
  // Put back so that the missing user is the only condition left unmet; otherwise the answer would
  // be no for the earlier reason.
  loaded.journalIntegration = QStringLiteral("Tolbek");
  section->applyLoaded(loaded);
  EXPECT_FALSE(section->canUseTolbekPilotTools());
}

TEST_F(JournalSection, OutsideDeveloperModeNoPilotActionRuns) {
  NativeSide native;
  auto section = makeSection();
  runTask(section->initializeProvision());
  runTask(section->refreshTolbekPilotContext());
  // The arguments are the dry run flag, the force flag and the seed version. This seed would ask
  // for confirmation in developer mode, so the empty list of questions shows that the mode is
  // checked before the question.
  runTask(section->seedTolbekPilotData(false, false, 1));
  EXPECT_TRUE(native.calls.isEmpty());
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_TRUE(section->pilotStatus().isEmpty());
}

TEST_F(JournalSection, SeedsAskFirstExceptTheDryRunAndSendTheirVersions) {
  NativeSide native;
  developerMode = true;
  auto section = makeSection();

  runTask(section->seedTolbekPilotData(true, false, 1));
  EXPECT_TRUE(asked.isEmpty()) << "the dry run asks nothing";
  EXPECT_TRUE(native.parameters.value(QStringLiteral("seedTolbekPilotData")).value(QStringLiteral("dryRun")).toBool());

  confirmAnswer = false;
  // Removes the dry run's call, so that an empty list means the declined seeds called nothing.
  native.calls.clear();
  bool sawBusy = false;
  // The busy flag is down again by the time runTask returns, so it is sampled at every change
  // signal and remembered once seen. The same variable shows that declined seeds never raised it
  // and that accepted ones did.
  QObject::connect(section.get(), &SettingsJournalSection::changed, [&] { sawBusy = sawBusy || section->pilotBusy(); });
  runTask(section->seedTolbekPilotData(false, false, 1));
  runTask(section->seedTolbekPilotData(false, true, 2));
  EXPECT_EQ(asked, (QList<bool>{false, true}));
  EXPECT_TRUE(native.calls.isEmpty()) << "a declined seed starts nothing";
  EXPECT_FALSE(sawBusy);

  confirmAnswer = true;
  runTask(section->seedTolbekPilotData(false, false, 1));
  // Read before the next seed runs, because that call overwrites the parameters kept under the
  // same function name.
  EXPECT_EQ(native.parameters.value(QStringLiteral("seedTolbekPilotData")).value(QStringLiteral("seedVersion")).toInt(), 1);
  runTask(section->seedTolbekPilotData(false, true, 2));
  const QVariantMap sent = native.parameters.value(QStringLiteral("seedTolbekPilotData"));
  EXPECT_EQ(sent.value(QStringLiteral("seedVersion")).toInt(), 2);
  EXPECT_TRUE(sent.value(QStringLiteral("force")).toBool());
  EXPECT_TRUE(sawBusy);
  EXPECT_FALSE(section->pilotBusy());
  EXPECT_EQ(snacks.last(), QStringLiteral("Tolbek pilot data created successfully."));
}

TEST_F(JournalSection, OnlyASuccessfulRefreshReloadsTheSettings) {
  developerMode = true;
  auto section = makeSection();
  {
    NativeSide native;
    native.failures[QStringLiteral("refreshTolbekPilotContext")] = QStringLiteral("No tenant");
    runTask(section->refreshTolbekPilotContext());
    EXPECT_EQ(reloads, 0);
    // With the failure removed and no answer prepared, the same function succeeds with an empty
    // result, which is enough for the refresh to count as successful.
    native.failures.clear();
    runTask(section->refreshTolbekPilotContext());
    EXPECT_EQ(reloads, 1);
  }
  EXPECT_FALSE(section->pilotBusy());
}

TEST_F(JournalSection, OnThisHostEveryPilotActionEndsInAFailureShownLikeAnOutcome) {
  developerMode = true;
  auto section = makeSection();
  // Pilot failures show the error code, here "unknown", in front of the message; the errors of the
  // two lists show the message alone.
  const QString missing = QStringLiteral("unknown Unable to establish connection on channel: \"plugins/cloud_functions\".");
  runTask(section->initializeProvision());
  EXPECT_EQ(snacks.last(), QStringLiteral("Provision failed: ") + missing);
  // The status text names the called function where the snack uses a readable label, and each
  // entry ends with a line break. The exact comparison also shows that the status started empty.
  EXPECT_EQ(section->pilotStatus(), QStringLiteral("provisionClinicAnalytics failed: ") + missing + u'\n');
  runTask(section->refreshTolbekPilotContext());
  EXPECT_EQ(snacks.last(), QStringLiteral("Context refresh failed: ") + missing);
  runTask(section->seedTolbekPilotData(true, false, 1));
  EXPECT_EQ(snacks.last(), QStringLiteral("Pilot seed failed: ") + missing);
  EXPECT_EQ(reloads, 0);
  EXPECT_FALSE(section->pilotBusy());
}

TEST_F(JournalSection, SavingWithAKeyInDeveloperModeProvisions) {
  NativeSide native;
  developerMode = true;
  auto section = makeSection();
  section->apiKeyController()->setText(kKey);
  runTask(section->saveTolbekSettings());
  EXPECT_TRUE(native.calls.contains(QStringLiteral("provisionClinicAnalytics")));
  // Whatever else is said along the way, the save's own message comes last.
  EXPECT_EQ(snacks.last(), QStringLiteral("Tolbek settings saved"));
}

// The seed's confirmation as the user sees it.
class PilotSeedDialog : public testing::TestWithParam<bool> {};

TEST_P(PilotSeedDialog, AsksWithTheTextsOfItsKindAndOnlyItsButtonConfirms) {
  const bool force = GetParam();
  QWidget window;
  window.resize(900, 700);
  theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
  AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
  window.show();
  enum class How { confirm, cancel, outside };
  // All three ways run in one window, so each round depends on the one before having removed its
  // dialog.
  for (How how : {How::cancel, How::outside, How::confirm}) {
    auto outcome = start(showTolbekPilotSeedConfirmationDialog(&window, force));
    KvModalPage* page = nullptr;
    // The pointer is assigned inside the condition and used for the rest of the round. Waiting
    // until the page is visible makes sure that the click below has something to land on.
    ASSERT_TRUE(spinUntil([&] { return (page = KvModalPage::find(&window)) != nullptr && page->isVisible(); }));
    EXPECT_EQ(page->titleView()->text(), QStringLiteral("Create Tolbek pilot data?"));
    auto* body = page->findChild<KvLabel*>(QString::fromLatin1(settings_dialogs::kBodyText));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->text(), force ? QStringLiteral("This will force a reseed of demo data in the Tolbek test tenant.")
                                  : QStringLiteral("This will create demo patients, bookings, invoices, and payments "
                                                   "in the Tolbek test tenant."));
    auto* confirm = page->findChild<KvButton*>(QString::fromLatin1(settings_dialogs::kConfirmButton));
    auto* cancel = page->findChild<KvButton*>(QString::fromLatin1(settings_dialogs::kCancelButton));
    ASSERT_TRUE(confirm && cancel);
    EXPECT_EQ(confirm->props().label, force ? QStringLiteral("Force reseed") : QStringLiteral("Create data"));
    EXPECT_EQ(cancel->props().label, QStringLiteral("Cancel"));
    switch (how) {
      case How::confirm:
        QTest::mouseClick(confirm, Qt::LeftButton);
        break;
      case How::cancel:
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
      case How::outside:
        // A point near the corner of the page, which covers the window around the dialog's panel,
        // counts as a click outside it.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5));
        break;
    }
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    // Cancelling and clicking outside both give an explicit false, not an empty result, so a
    // caller sees the two alike.
    EXPECT_EQ(outcome->value, std::optional<bool>(how == How::confirm));
    // The result can arrive before the page is gone. Without this wait the next round could find
    // the old page and click its buttons.
    ASSERT_TRUE(spinUntil([&] { return KvModalPage::find(&window) == nullptr; }));
  }
}

// False runs the plain creation texts and true the forced reseed.
INSTANTIATE_TEST_SUITE_P(Kinds, PilotSeedDialog, testing::Values(false, true));

}  // namespace settings_journal_section_test
