// The voice-profile service over real stores (the document-database emulator, the storage fake, a
// temporary documents folder) with a scripted speaker-embedding extractor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/errors/app_exception.h"
#include "base/prefs/prefs_keys.h"
#include "base/time/app_clock.h"
#include "platform/speech/sherpa_onnx_library.h"
#include "recording/enrollment_fakes.h"
#include "recording/map_worker.h"
#include "recording/scripted_speech.h"
#include "recording/voice_profile_fixture.h"
#include "recording/views/voice_enrollment_steps.h"
#include "recording/views/voice_profile_card.h"
#include "recording/voice_profile_service.h"
#include "support/log_capture.h"
#include "support/test_paths.h"
#include "ui/kv/kv_button.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_profile_service_test {

using namespace scripted_speech;

namespace {

// An acquisition started without awaiting it.
struct Acquisition {
  // Set after a failure as well, so a test waits for done first and reads failed afterwards.
  bool done = false;
  bool failed = false;
};
// Starts an acquisition and returns at once, so that a test can have two under way together. The
// outcome is shared between the caller and the running coroutine, so neither has to outlive the
// other.
std::shared_ptr<Acquisition> acquireLater(VoiceProfileService& service) {
  auto out = std::make_shared<Acquisition>();
  // The task and the outcome are parameters and not captures: a coroutine keeps its parameters in
  // its own frame, while captures live in the lambda object, which is gone once acquireLater
  // returns.
  auto runner = [](Task<void> t, std::shared_ptr<Acquisition> o) -> Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      // Nobody awaits the runner, so an exception that left it would reach no test. It is turned
      // into a flag here.
      o->failed = true;
    }
    o->done = true;
  };
  // The returned task is not kept; what became of the acquisition is read from the shared outcome
  // alone.
  runner(service.acquireEmbedder(), out);
  return out;
}

// Gives each test a service over the fixture's stores, with a held clock, preferences in memory,
// and a folder for the models apart from the documents folder.
class VoiceProfileServiceTest : public VoiceProfileStoresFixture {
 protected:
  void SetUp() override {
    VoiceProfileStoresFixture::SetUp();
    if (HasFatalFailure()) return;
    AppClock::setPreciseNowForTesting([] {
      return PreciseDateTime(QDateTime(QDate(2024, 6, 2), QTime(10, 30, 0, 250), Qt::LocalTime));
    });
    // Built only after the clock is held and the stores are up, since makeService takes the
    // database and storage pointers from the fixture.
    service = makeService();
  }
  void TearDown() override {
    // The order counts: the service goes first, then a creation the script may still be holding is
    // let go, and only then can the wait for the worker threads come to an end.
    service.reset();
    script->open();
    // The count covers the threads of the process, so one left running would disturb the next test
    // that waits for 0.
    EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
    AppClock::setPreciseNowForTesting({});
    VoiceProfileStoresFixture::TearDown();
  }

  // Without an argument the service gets the scripted extractor. Calling it again within a test
  // stands for a restart: the new service shares folders, preferences and cloud with the old one
  // but none of its memory.
  std::unique_ptr<VoiceProfileService> makeService(SpeakerEmbeddingIsolate::ExtractorFactory extractors = {}) {
    VoiceProfileService::Options o;
    o.repo = repoOptions();
    o.preferences = &prefs;
    o.models = SpeakerModelRepo(ModelDownloadRepo(), [this]() -> Task<QString> { co_return support.path(); });
    // Reads uid at each call, so a test that resets uid also takes away the account that deletion
    // events would name.
    o.actors = ActorRepo([this]() -> std::optional<ActorRepo::Account> {
                           if (!uid) return std::nullopt;
                           return ActorRepo::Account{*uid, std::nullopt, QStringLiteral("Anna Berg")};
                         },
                         []() -> Task<std::optional<QString>> { co_return std::nullopt; });
    o.signing.database = db.get();
    o.extractors = extractors ? std::move(extractors) : scripted_speech::extractors(script);
    // The counter belongs to the fixture and not to the service, so the ids go on after a restart:
    // profile-1, then profile-2.
    o.newId = [this] { return QStringLiteral("profile-%1").arg(++ids); };
    return std::make_unique<VoiceProfileService>(std::move(o));
  }

  // A profile as an enrolment builds it.
  VoiceProfile enrolled(bool cloudBackup, double threshold = 0.42) {
    // Builds a profile only; the service does not hold it until it is saved or set. Each call uses
    // up an id, and the version depends on the profile loaded at that moment.
    return service->buildProfile(cloudBackup, 2, {0.6f, 0.8f}, QStringLiteral("titanet_small"),
                                 {{0.6f, 0.8f}, {0.8f, 0.6f}}, threshold, 0.9);
  }
  void saved(const VoiceProfile& p) { runTask(service->save(p, QByteArray("RIFF-take"))); }
  QString profileFolder() const { return documents.path() + QStringLiteral("/voice_profile"); }
  // Reads the events straight from the database, so the tests check what was stored and not what
  // the service reports.
  std::vector<FsDocumentSnapshot> deletionEvents() {
    return runTask(FsPaths::deletionEvents(QString::fromLatin1(kUid), *db).get()).docs;
  }

  MemoryPreferences prefs;
  QTemporaryDir support;
  std::shared_ptr<Script> script = std::make_shared<Script>();
  int ids = 0;
  std::unique_ptr<VoiceProfileService> service;
};

}  // namespace

TEST_F(VoiceProfileServiceTest, TheDiskIsReadOnceAlsoAfterAFailedRead) {
  ASSERT_TRUE(QDir().mkpath(profileFolder()));
  QFile broken(profileFolder() + QStringLiteral("/profile.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("{not json");
  broken.close();

  LogCapture log;
  // A file that cannot be read gives an empty profile and a line in the log, not an exception.
  EXPECT_EQ(runTask(service->ensureLoaded()), std::nullopt);
  EXPECT_EQ(documentsAsked, 1);
  EXPECT_TRUE(log.messages().filter(QStringLiteral("🗣️  Voice profile load failed: ")).size() == 1);

  // A good file written later is not read by this process.
  runTask(VoiceProfileRepo(repoOptions()).saveLocalProfile(QByteArray("RIFF"), enrolled(false)));
  // Taken after the save, because the separate repository uses the same options and so raises the
  // same counter.
  const int asked = documentsAsked;
  EXPECT_EQ(runTask(service->ensureLoaded()), std::nullopt);
  EXPECT_EQ(documentsAsked, asked);

  // A new service reads it, once.
  service = makeService();
  // The good file has been on disk since before this service was made, so only the earlier
  // service's memory of its failed read kept it from being seen.
  const auto loaded = runTask(service->ensureLoaded());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(service->profile.value(), loaded);
  EXPECT_TRUE(log.messages().contains(QStringLiteral("🗣️  Voice profile loaded (model=titanet_small, thr=0.42)")));
  runTask(service->ensureLoaded());
  // Two calls of ensureLoaded on the new service add one to the counter, so the second was
  // answered from memory.
  EXPECT_EQ(documentsAsked, asked + 1);
}

TEST_F(VoiceProfileServiceTest, EffectiveThresholdPrefersTheOverrideThenTheProfile) {
  struct Case {
    const char* name;
    // What lies in the preferences, as any type, so that a value that is no number can be tried.
    std::optional<QVariant> stored;
    std::optional<double> profileThreshold;
    double expected;
  };
  const Case cases[] = {
      {"override over profile", QVariant(0.5), 0.42, 0.5},
      {"profile without override", std::nullopt, 0.42, 0.42},
      {"neither", std::nullopt, std::nullopt, 0.45},
      {"unreadable override", QVariant(QStringLiteral("high")), 0.42, 0.42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one service and one set of preferences, so both the override and the profile
    // are cleared before each.
    prefs.erase(PrefsKeys::speakerThresholdOverride);
    if (c.stored) prefs.setValue(PrefsKeys::speakerThresholdOverride, *c.stored);
    service->profile.set(std::nullopt);
    if (c.profileThreshold) service->profile.set(enrolled(false, *c.profileThreshold));
    // With an override of 0.5 over a profile of 0.42 the answer is 0.5. The text "high" counts as
    // no override, which leaves 0.42, and with neither the answer is 0.45.
    EXPECT_EQ(runTask(service->effectiveThreshold()), c.expected);
  }
  runTask(service->setThresholdOverride(0.33));
  EXPECT_EQ(runTask(service->thresholdOverride()), 0.33);
  // An empty override removes the stored one: it reads back as none and not as 0.
  runTask(service->setThresholdOverride(std::nullopt));
  EXPECT_EQ(runTask(service->thresholdOverride()), std::nullopt);
}

TEST_F(VoiceProfileServiceTest, BuildProfileCountsVersionsFromTheLoadedProfile) {
  // No profile is loaded yet, so the count starts at 1.
  VoiceProfile first = enrolled(true);
  EXPECT_EQ(first.version, 1);
  EXPECT_EQ(first.profileId, QStringLiteral("profile-1"));
  EXPECT_EQ(first.consent, (VoiceConsent{"2024-06-02T10:30:00.250", "uidAnna", true, "voiceConsent.v1"}));
  EXPECT_EQ(first.createdAt, AppClock::nowPrecise());

  VoiceProfile third = first;
  // Set by hand to show that the next version is the loaded one plus one, here 4, and not the
  // number of profiles built so far.
  third.version = 3;
  service->profile.set(third);
  EXPECT_EQ(enrolled(false).version, 4);
  // The revocation drops the loaded profile, so the count begins again at 1.
  runTask(service->revoke());
  EXPECT_EQ(enrolled(false).version, 1);
}

TEST_F(VoiceProfileServiceTest, SaveWritesLocallyThenBacksUpOrRecordsTheFlags) {
  // Without backup: the flags only.
  const VoiceProfile local = enrolled(false);
  saved(local);
  // The first save keeps the profile just as built, since the folder had no audio whose name was
  // taken.
  EXPECT_EQ(service->profile.value(), local);
  EXPECT_EQ(runTask(VoiceProfileRepo(repoOptions()).readLocalProfile()), local);
  DocMap flags = voiceFlags();
  EXPECT_EQ(flags.value("enrolled"), DocValue(true));
  EXPECT_EQ(flags.value("cloudBackup"), DocValue(false));
  EXPECT_EQ(flags.value("modelId"), DocValue("titanet_small"));
  // Storage is not even asked when the consent leaves out the backup.
  EXPECT_TRUE(storage.fake.requests().isEmpty());

  // With backup: the version folder and the flags.
  const VoiceProfile backedUp = enrolled(true);
  // The profile saved above had version 1 and is now the loaded one.
  EXPECT_EQ(backedUp.version, 2);
  saved(backedUp);
  // Its audio went beside the first profile's, under the name the profile now gives.
  VoiceProfile asStored = backedUp;
  // The built profile does not know this name; the local save chooses it. Both the profile in
  // memory and the one on disk must carry it.
  asStored.enrollmentWavFile = QStringLiteral("enrollment-1.wav");
  EXPECT_EQ(service->profile.value(), asStored);
  EXPECT_EQ(runTask(VoiceProfileRepo(repoOptions()).readLocalProfile()), asStored);
  EXPECT_TRUE(hasObject(QStringLiteral("uidAnna/voice-profile/v2/profile.json")));
  // In the cloud the audio keeps the plain name, since each version has a folder of its own there.
  EXPECT_TRUE(hasObject(QStringLiteral("uidAnna/voice-profile/v2/enrollment.wav")));
  EXPECT_EQ(voiceFlags().value("cloudBackup"), DocValue(true));

  // A failed local save fails the save and keeps the profile.
  QDir(profileFolder()).removeRecursively();
  // With a file under the folder's name the folder cannot be made, so the local write fails.
  QFile blocker(profileFolder());  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(saved(enrolled(false)), AppException);
  // Neither the profile nor the flags moved. The refused profile asked for no backup, so a
  // cloudBackup still true shows that the flags are not written when the local save fails.
  EXPECT_EQ(service->profile.value(), asStored);
  EXPECT_EQ(voiceFlags().value("cloudBackup"), DocValue(true));
}

// A save cut short by a kill leaves files beside the profile (the audio of the save that did not
// finish, the previous audio, a temporary copy): they go at the next start, and the profile, of
// this version or of an older one that does not name its audio, stays with its audio.
// What a save cut short left (audio no profile names, a save's temporary copies) goes at the next
// start, and only that: a file of another kind stays, and everything stays while profile.json does
// not read whole (no JSON, an audio name that names no file): its bytes are kept aside beside it.
TEST_F(VoiceProfileServiceTest, WhatASaveCutShortLeftGoesAtTheNextStart) {
  const VoiceProfile current = enrolled(false);
  nlohmann::ordered_json older = current.toJson();
  // Taking out this one key gives a description that names no audio. It must load equal to the
  // current profile, so a missing name has to mean enrollment.wav.
  older.erase("enrollmentWavFile");
  const QByteArray olderJson = QByteArray::fromStdString(older.dump());
  nlohmann::ordered_json misnamed = current.toJson();
  // One letter differs, so the description is valid JSON but names a file that is not in the
  // folder.
  misnamed["enrollmentWavFile"] = "enrollmXnt.wav";
  const QByteArray misnamedJson = QByteArray::fromStdString(misnamed.dump());
  // The three files that a readable profile lets the start remove: audio it does not name and two
  // temporary copies.
  const QStringList cutShort{"enrollment-1.wav", "enrollment.wav.writing-Zq81Kd", "profile.json.writing-Ab3dE9"};
  // In name order, because the folder is listed sorted by name and the lists are compared as they
  // stand.
  const QStringList everything{"enrollment-1.wav", "enrollment.wav", "enrollment.wav.previous",
                               "enrollment.wav.writing-Zq81Kd", "profile.json", "profile.json.writing-Ab3dE9"};
  const struct {
    const char* name;
    std::optional<QByteArray> profileJson;
    // The files expected after the start, without the copy kept aside, whose name is not fixed.
    QStringList kept;
    bool keptAside;
  } cases[] = {
      {"this version", current.toJsonBytes(), {"enrollment.wav", "enrollment.wav.previous", "profile.json"}, false},
      {"an older profile without the audio's name", olderJson,
       {"enrollment.wav", "enrollment.wav.previous", "profile.json"}, false},
      {"no profile: the first save was cut short", std::nullopt, {"enrollment.wav.previous"}, false},
      {"a profile that cannot be read: all stays", QByteArray("{not json"), everything, true},
      {"a profile naming no audio there: all stays", misnamedJson, everything, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder, so nothing the case before kept can count for this
    // one.
    QDir(profileFolder()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(profileFolder()));
    // An assertion that fails in here leaves only the lambda and not the test.
    auto lay = [this](const QString& name, const QByteArray& bytes) {
      QFile file(profileFolder() + QLatin1Char('/') + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    lay(QStringLiteral("enrollment.wav"), "RIFF-current");
    // Named much like the app's own files but not one of its leftovers, so it stays in each case,
    // even where no profile is there and enrollment.wav itself goes.
    lay(QStringLiteral("enrollment.wav.previous"), "RIFF-mine");
    for (const QString& name : cutShort) lay(name, "RIFF-other");
    if (c.profileJson) lay(QStringLiteral("profile.json"), *c.profileJson);

    service = makeService();
    const std::optional<VoiceProfile> loaded = runTask(service->ensureLoaded());
    // Hidden files are listed too, so that a leftover with a leading dot would not go unseen.
    QStringList files = QDir(profileFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // The copies are taken out before the comparison, since the rest of their name cannot be
    // written into the table.
    const QStringList copies = files.filter(QRegularExpression(QStringLiteral("\\Aprofile\\.unreadable-")));
    for (const QString& copy : copies) files.removeAll(copy);
    EXPECT_EQ(files, c.kept);
    // Has to stop the test when it fails, because the first copy is read right below.
    ASSERT_EQ(copies.size(), c.keptAside ? 1 : 0);
    if (c.keptAside) {
      QFile copy(profileFolder() + QLatin1Char('/') + copies[0]);
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
      EXPECT_EQ(copy.readAll(), *c.profileJson) << "kept as it stood";
      EXPECT_EQ(service->keptPlaces.value(), QStringList{profileFolder() + QLatin1Char('/') + copies[0]});
    } else {
      EXPECT_TRUE(service->keptPlaces.value().isEmpty());
    }
    // Three kept files mark the two cases with a readable profile; the others keep one or six.
    if (c.kept.size() == 3) {
      // Holds for the older description as well, though it left out the audio's name.
      EXPECT_EQ(loaded, current);
      QFile audio(profileFolder() + QStringLiteral("/enrollment.wav"));
      ASSERT_TRUE(audio.open(QIODevice::ReadOnly));
      EXPECT_EQ(audio.readAll(), QByteArray("RIFF-current"));
    }
  }
}

TEST_F(VoiceProfileServiceTest, RevokeWithNobodySignedInDeletesOnlyTheLocalCopy) {
  saved(enrolled(false));
  const DocMap before = userDoc();
  // The save may have used the storage, so the list is emptied to leave only what the revocation
  // sends.
  storage.fake.clearRequests();
  uid.reset();

  // With nobody signed in there is no cloud copy to answer for, so removing the local one counts
  // as success.
  EXPECT_TRUE(runTask(service->revoke()));
  EXPECT_EQ(service->profile.value(), std::nullopt);
  EXPECT_FALSE(QDir(profileFolder()).exists());
  EXPECT_TRUE(storage.fake.requests().isEmpty());
  // The enrolled flag from the save stays as it was, since no user is known whose document could
  // be changed.
  EXPECT_EQ(userDoc(), before);
  EXPECT_TRUE(deletionEvents().empty());
}

// A link under the profile folder's name leads to a folder the app did not make: the revocation
// removes nothing there (and nothing of what the link leads to) and says so in the log.
TEST_F(VoiceProfileServiceTest, RevokeRemovesNothingThroughALinkUnderTheProfileFoldersName) {
  QTemporaryDir elsewhere;
  const QString theirs = elsewhere.filePath(QStringLiteral("profile.json"));
  {
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the user's");
  }
  // Nothing has been saved in this test, so the name is free for the link.
  ASSERT_TRUE(QFile::link(elsewhere.path(), profileFolder()));
  LogCapture log;
  runTask(service->revoke());
  // Both the link and the file behind it have to survive; removing the link alone would already
  // fail here.
  EXPECT_TRUE(QFileInfo(profileFolder()).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(theirs));
  EXPECT_EQ(log.messages().filter(QStringLiteral("Local profile delete failed")).size(), 1);
}

TEST_F(VoiceProfileServiceTest, RevokeWithoutAProfileRecordsTheDeletionAsUnknown) {
  // There is no profile whose id the event could name, yet the deletion and the flags are still
  // recorded, the event with the id "unknown".
  EXPECT_TRUE(runTask(service->revoke()));
  const auto events = deletionEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get("kind"), DocValue("voiceProfile"));
  EXPECT_EQ(events[0].get("refId"), DocValue("unknown"));
  EXPECT_EQ(events[0].get("actorName"), DocValue("Anna Berg"));
  EXPECT_EQ(voiceFlags().value("enrolled"), DocValue(false));
  EXPECT_EQ(voiceFlags().value("revokedAt"), DocValue("2024-06-02T10:30:00.250"));
}

TEST_F(VoiceProfileServiceTest, FailedCloudDeletionIsReportedAndLeavesTheFlagsUntilARetrySucceeds) {
  const VoiceProfile p = enrolled(true);
  saved(p);
  // Only the audio refuses to go, which is enough for the deletion as a whole to count as failed.
  storage.fake.failObject(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v1/enrollment.wav"), 503);

  LogCapture log;
  // False tells the caller that a cloud copy may remain; the checks below show that the local
  // profile was dropped all the same.
  EXPECT_FALSE(runTask(service->revoke()));
  EXPECT_EQ(service->profile.value(), std::nullopt);
  EXPECT_FALSE(QDir(profileFolder()).exists());
  EXPECT_TRUE(service->cloudDeletionPending.value());
  EXPECT_EQ(log.messages().filter(QStringLiteral("🗣️  Cloud profile delete failed: ")).size(), 1);
  // The biometric copy is still there, and the user document still says so.
  EXPECT_TRUE(hasObject(QStringLiteral("uidAnna/voice-profile/v1/enrollment.wav")));
  // The flags and the event wait for the cloud deletion. Written before it, they would say that
  // the backup is gone while the audio is still there.
  EXPECT_EQ(voiceFlags().value("cloudBackup"), DocValue(true));
  EXPECT_EQ(voiceFlags().value("enrolled"), DocValue(true));
  EXPECT_TRUE(runTask(service->cloudRestoreAvailable()));
  EXPECT_TRUE(deletionEvents().empty());

  // Asked again once the storage answers: everything goes, the event names the dropped profile.
  storage.fake.reset();
  // Laid again after the reset, so that there is an object for the second revocation to remove.
  putObject(QStringLiteral("uidAnna/voice-profile/v1/enrollment.wav"));
  // The profile left memory and disk at the first attempt, so the id in the event can only come
  // from what the service kept with the pending deletion.
  EXPECT_TRUE(runTask(service->revoke()));
  EXPECT_FALSE(hasObject(QStringLiteral("uidAnna/voice-profile/v1/enrollment.wav")));
  EXPECT_FALSE(service->cloudDeletionPending.value());
  EXPECT_EQ(voiceFlags().value("cloudBackup"), DocValue(false));
  const auto events = deletionEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].get("refId"), DocValue(p.profileId));
}

TEST_F(VoiceProfileServiceTest, APendingCloudDeletionOutlivesARestartUntilItSucceeds) {
  const VoiceProfile p = enrolled(true);
  saved(p);
  storage.fake.failObject(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v1/enrollment.wav"), 503);
  EXPECT_FALSE(runTask(service->revoke()));

  // A restart: a new service over the same folder still owes the deletion and its card offers
  // deleting again, not the backup that is still announced.
  service = makeService();
  // A new service does not know yet of the deletion it owes; that is learned in ensureLoaded, so
  // the flag must not be relied on before it.
  EXPECT_FALSE(service->cloudDeletionPending.value());
  // No profile comes back with the pending deletion: the local copy stays deleted.
  EXPECT_EQ(runTask(service->ensureLoaded()), std::nullopt);
  EXPECT_TRUE(service->cloudDeletionPending.value());
  {
    QWidget window;
    // The theme and the texts are installed on the window before the card is made as its child.
    theme_install::install(AppTheme::forBrightness(Brightness::Light), &window);
    AppLocalizationsScope::install(&window, lookupAppLocalizations(QStringLiteral("en")));
    auto* card = new VoiceProfileCard(VoiceProfileCard::servicesOf(*service), &window);
    window.show();
    // The card starts asynchronously, so its buttons are looked for only once it says that it has
    // started.
    ASSERT_TRUE(spinUntil([&] { return card->isStarted(); }));
    // The user document still announces a backup at this point, so the missing button shows that
    // the owed deletion outweighs it.
    EXPECT_EQ(card->findChild<KvButton*>(QStringLiteral("voiceProfileRestore")), nullptr);
    EXPECT_NE(card->findChild<KvButton*>(QStringLiteral("voiceProfileDelete")), nullptr);
  }

  // The retry after the restart deletes everything and names the profile dropped before it.
  storage.fake.reset();
  putObject(QStringLiteral("uidAnna/voice-profile/v1/enrollment.wav"));
  EXPECT_TRUE(runTask(service->revoke()));
  EXPECT_FALSE(service->cloudDeletionPending.value());
  const auto events = deletionEvents();
  ASSERT_EQ(events.size(), 1u);
  // The id has crossed a restart, so it must have been stored outside the first service.
  EXPECT_EQ(events[0].get("refId"), DocValue(p.profileId));

  // Nothing is owed any more after the next restart.
  service = makeService();
  runTask(service->ensureLoaded());
  EXPECT_FALSE(service->cloudDeletionPending.value());
  // Whatever kept the owed deletion across the restart must not stay behind as a file in the
  // documents folder, hidden ones included.
  EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(VoiceProfileServiceTest, RestoreInstallsTheBackupAndReportsFailureAsFalse) {
  EXPECT_FALSE(runTask(service->restoreFromCloud()));  // nothing backed up

  VoiceProfile p = enrolled(true);
  // Any version above 1 would do: it shows that the restored number comes from the backup and not
  // from counting on from the loaded profile.
  p.version = 5;
  runTask(VoiceProfileRepo(repoOptions()).backupProfile(QString::fromLatin1(kUid), QByteArray("RIFF-5"), p));
  // The backup above went past the service, so the flags that announce it are written by hand.
  writeUserDoc(DocMap{{"voiceProfile", DocMap{{"enrolled", true}, {"cloudBackup", true}}}});
  EXPECT_TRUE(runTask(service->cloudRestoreAvailable()));

  LogCapture log;
  EXPECT_TRUE(runTask(service->restoreFromCloud()));
  EXPECT_EQ(service->profile.value(), p);
  EXPECT_EQ(runTask(VoiceProfileRepo(repoOptions()).readLocalProfile()), p);
  EXPECT_TRUE(log.messages().contains(QStringLiteral("🗣️  Voice profile restored from uidAnna/voice-profile/v5")));
  // The flags still say that there is a backup, but with a profile in use there is nothing to
  // offer.
  EXPECT_FALSE(runTask(service->cloudRestoreAvailable()));  // a profile is loaded

  // The profile restored before must survive a restore that fails, so the download has to succeed
  // before anything is replaced.
  storage.fake.failObject(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v5/profile.json"), 500);
  EXPECT_FALSE(runTask(service->restoreFromCloud()));
  EXPECT_EQ(service->profile.value(), p);
}

TEST_F(VoiceProfileServiceTest, TheWorkerLivesWhileAnybodyHoldsIt) {
  LogCapture log;
  // Without a holder there is no worker to ask, so the result is empty and the log says why.
  EXPECT_EQ(runTask(service->computeEmbedding(samples(0.1f, 10))), std::nullopt);
  EXPECT_TRUE(log.messages().contains(QStringLiteral("🗣️  computeEmbedding called without acquired embedder")));
  // 192 is the answer while no worker runs; once the scripted extractor is up, its own size of 3
  // takes over.
  EXPECT_EQ(service->embeddingDim(), 192);

  runTask(service->acquireEmbedder());
  runTask(service->acquireEmbedder());
  // The second acquisition only raises the count and does not create another extractor.
  EXPECT_EQ(script->extractors().size(), 1u);
  EXPECT_EQ(service->embeddingDim(), 3);
  EXPECT_EQ(runTask(service->computeEmbedding(samples(0.25f, 10))), (std::vector<float>{0.25f, 10.0f, 1.0f}));

  // The first of two releases leaves one holder, so the worker has to stay.
  runTask(service->releaseEmbedder());
  EXPECT_TRUE(service->hasEmbedder());
  runTask(service->releaseEmbedder());
  EXPECT_FALSE(service->hasEmbedder());
  // The extractor is freed some time after the last release returns, so the test waits for it.
  EXPECT_TRUE(spinUntil([this] { return script->freed() == 1; }));

  // A release without a holder leaves the count at 0.
  runTask(service->releaseEmbedder());
  // A count below 0 would make the next acquisition look like no holder at all, and the worker
  // would be missing or stopped too early.
  EXPECT_EQ(service->embedderHolders(), 0);
}

TEST_F(VoiceProfileServiceTest, ASpeakerModelTheLibraryCannotLoadIsRemovedAndTheUserToldInTheirLanguage) {
  // The speech library itself over a model cut short: a real model's first half, padded with zeros
  // to the catalogue's size, so that the size check passes.
  service = makeService([](const QString& path) -> std::unique_ptr<SpeakerEmbeddingExtractor> {
    // Static, so that the library is loaded once and stays loaded for as long as an extractor may
    // use it.
    static SherpaOnnxLibrary shipped(QStringList{QStringLiteral(DR_BIN_DIR "/data")});
    return SherpaSpeakerEmbeddingExtractor::create(shipped, path);
  });
  QFile real(QStringLiteral(":/assets/silero_vad.onnx"));
  ASSERT_TRUE(real.open(QIODevice::ReadOnly));
  const QByteArray head = real.readAll().left(real.size() / 2);
  // Asked of a second repository over the same support folder, which gives the same path the
  // service will look at.
  const QString path = runTask(SpeakerModelRepo(ModelDownloadRepo(), [this]() -> Task<QString> {
                                 co_return support.path();
                               }).modelPath(service->activeModel()));
  {
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(head);
    ASSERT_TRUE(damaged.resize(service->activeModel().sizeBytes));
  }
  // The size alone passes, so the damage can only show when the library tries to load the file.
  ASSERT_TRUE(runTask(service->isModelDownloaded()));

  auto recording = std::make_shared<enrollment_fakes::RecorderLog>();
  VoiceEnrollmentController controller(std::make_unique<enrollment_fakes::ScriptedRecorder>(recording),
                                       VoiceEnrollmentController::servicesOf(*service));
  runTask(controller.onConsent());
  // The failure leaves the user on the step where the attempt began, so agreeing again is the
  // retry.
  EXPECT_EQ(controller.step(), EnrollmentStep::consent);
  ASSERT_TRUE(controller.error());
  EXPECT_EQ(controller.error()->kind, EnrollmentError::Kind::modelDamaged);
  EXPECT_EQ(enrollmentErrorText(*controller.error(), *lookupAppLocalizations(QStringLiteral("sv"))),
            QStringLiteral("Talarmodellen på den här enheten är skadad och har tagits bort. Försök igen för att ladda ner "
                           "den på nytt."));
  // The failed acquisition gave its hold back on both sides; a hold left in the controller would
  // later release one it never had.
  EXPECT_EQ(service->embedderHolders(), 0);
  EXPECT_FALSE(controller.holdsEmbedder());

  // The damaged file is gone: the next attempt downloads the model again.
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(runTask(service->isModelDownloaded()));
  EXPECT_TRUE(spinUntil([] { return MapWorkerThread::running() == 0; }));
}

TEST_F(VoiceProfileServiceTest, FailedStartRestoresTheCountAndConcurrentAcquisitionsShareOneStart) {
  script->failCreation(QStringLiteral("bad model"));
  EXPECT_ANY_THROW(runTask(service->acquireEmbedder()));
  // A count left at 1 would make the next acquisition believe that a worker was already there.
  EXPECT_EQ(service->embedderHolders(), 0);
  EXPECT_FALSE(service->hasEmbedder());

  script->failCreation(std::nullopt);
  // Creation is held so that the second acquisition arrives while the first is still starting.
  script->holdCreation(true);
  const auto first = acquireLater(*service);
  const auto second = acquireLater(*service);
  EXPECT_TRUE(spinUntil([this] { return script->holding() == 1; }));
  // Both count as holders before the worker is ready, though only one creation is being held.
  EXPECT_EQ(service->embedderHolders(), 2);
  script->open();
  EXPECT_TRUE(spinUntil([&] { return first->done && second->done; }));
  EXPECT_FALSE(first->failed || second->failed);
  // The attempt that failed at the top of the test does not appear in this list, so 1 is the
  // shared worker.
  EXPECT_EQ(script->extractors().size(), 1u);  // one worker for both
  EXPECT_EQ(service->embeddingDim(), 3);
  EXPECT_TRUE(service->hasEmbedder());
  EXPECT_EQ(service->embedderHolders(), 2);
}

}  // namespace voice_profile_service_test
