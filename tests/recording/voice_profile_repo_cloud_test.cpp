// The voice profile's cloud backup against the storage fake, and its user-document flags against
// the document-database emulator.
#include <gtest/gtest.h>

#include "base/time/app_clock.h"
#include "cloud/storage/storage_client.h"
#include "recording/voice_profile_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_profile_repo_cloud_test {

namespace {

// Two calls with the same number build equal profiles, which the tests below rely on when they
// compare a stored or restored profile with a freshly built one. Only the version and the id
// follow the number: 9 gives version 9 and profile-v9.
VoiceProfile profileOfVersion(qint64 version) {
  VoiceProfile p;
  p.version = version;
  p.profileId = QStringLiteral("profile-v%1").arg(version);
  p.modelId = QStringLiteral("titanet_small");
  p.dim = 2;
  p.embedding = {0.6f, 0.8f};
  // A fixed time and not the clock, so that the JSON bytes of version 9 are the same at the backup
  // and at the comparison.
  p.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime));
  p.consent.cloudBackup = true;
  return p;
}

// Runs the repository with the clock held at 10:30:00.250 on 2 June 2024, so that times written as
// text can be compared whole, milliseconds included.
class VoiceProfileCloudTest : public VoiceProfileStoresFixture {
 protected:
  void SetUp() override {
    VoiceProfileStoresFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    AppClock::setPreciseNowForTesting([] {
      return PreciseDateTime(QDateTime(QDate(2024, 6, 2), QTime(10, 30, 0, 250), Qt::LocalTime));
    });
  }
  void TearDown() override {
    // The clock override is static and would otherwise carry over into whatever test runs next in
    // the process.
    AppClock::setPreciseNowForTesting({});
    VoiceProfileStoresFixture::TearDown();
  }

  // A new repository at each call, over functions that read the fixture's uid when they are
  // called. A test can therefore sign the user out by changing uid alone.
  VoiceProfileRepo repo() { return VoiceProfileRepo(repoOptions()); }
  // Names the user outright, unlike backupCurrentUserProfile, which asks who is signed in.
  void backUp(qint64 version, const QByteArray& wav = QByteArray("RIFF")) {
    runTask(repo().backupProfile(QString::fromLatin1(kUid), wav, profileOfVersion(version)));
  }
};

}  // namespace

TEST_F(VoiceProfileCloudTest, BackupWritesBothObjectsMarkedBiometricAndRestoreTakesTheHighestVersionByNumber) {
  // An empty result would make value() throw, which fails the test here and not at a later
  // comparison.
  const QString dir = runTask(repo().backupCurrentUserProfile(QByteArray("RIFF-9"), profileOfVersion(9))).value();
  EXPECT_EQ(dir, QStringLiteral("uidAnna/voice-profile/v9"));
  const auto json = storage.fake.object(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v9/profile.json"));
  const auto wav = storage.fake.object(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v9/enrollment.wav"));
  ASSERT_TRUE(json && wav);
  EXPECT_EQ(json->contentType, QStringLiteral("application/json"));
  EXPECT_EQ(wav->contentType, QStringLiteral("audio/wav"));
  // A list of pairs compares in order, so biometric has to come before consentVersion on both
  // objects.
  const QList<QPair<QString, QString>> metadata = {{"biometric", "true"}, {"consentVersion", "voiceConsent.v1"}};
  EXPECT_EQ(json->customMetadata, metadata);
  EXPECT_EQ(wav->customMetadata, metadata);
  EXPECT_EQ(json->data, profileOfVersion(9).toJsonBytes());

  // "v10" sorts before "v9" as text; the restore must still bring back version 10.
  backUp(10, QByteArray("RIFF-10"));
  // Version 2 is written last, so a restore that took the newest upload would bring back the wrong
  // profile too.
  backUp(2);
  // As text this folder sorts after v10, v2 and v9, but it has no number. Its one byte is no JSON
  // and it has no audio, so choosing it could not give version 10.
  putObject(QStringLiteral("uidAnna/voice-profile/vlatest/profile.json"));
  const auto restored = runTask(repo().restoreLatestProfileForCurrentUser());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->profile, profileOfVersion(10));
  EXPECT_EQ(restored->wavBytes, QByteArray("RIFF-10"));
  EXPECT_EQ(restored->path, QStringLiteral("uidAnna/voice-profile/v10"));
}

TEST_F(VoiceProfileCloudTest, RestoreFailsOnAMissingOrOversizedObjectAndFindsNothingWithoutVersions) {
  EXPECT_EQ(runTask(repo().restoreLatestProfile(QString::fromLatin1(kUid))), std::nullopt);
  // The object lies directly in the voice-profile folder and belongs to no version, so the answer
  // is still nothing and not an error.
  putObject(QStringLiteral("uidAnna/voice-profile/loose.json"));
  EXPECT_EQ(runTask(repo().restoreLatestProfile(QString::fromLatin1(kUid))), std::nullopt);

  // A version folder without its audio.
  putObject(QStringLiteral("uidAnna/voice-profile/v3/profile.json"), profileOfVersion(3).toJsonBytes());
  // An incomplete version throws, which a caller can tell from the empty result of a user without
  // a backup.
  EXPECT_ANY_THROW(runTask(repo().restoreLatestProfileForCurrentUser()));

  // The audio may have 10,485,760 bytes and no more.
  storage.fake.putStreamingObject(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v3/enrollment.wav"),
                                  VoiceProfileRepoCloud::kRestoreDownloadLimit + 1);
  // One byte over the limit, 10,485,761, is refused; the same object laid again at exactly the
  // limit is restored below.
  EXPECT_ANY_THROW(runTask(repo().restoreLatestProfileForCurrentUser()));
  storage.fake.putStreamingObject(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v3/enrollment.wav"),
                                  VoiceProfileRepoCloud::kRestoreDownloadLimit);
  const auto restored = runTask(repo().restoreLatestProfileForCurrentUser());
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->wavBytes.size(), VoiceProfileRepoCloud::kRestoreDownloadLimit);
}

TEST_F(VoiceProfileCloudTest, DeletionRemovesEveryVersionAndLooseObjectOfTheUserOnly) {
  backUp(1);
  backUp(2);
  putObject(QStringLiteral("uidAnna/voice-profile/notes.txt"));
  // The two neighbours of the deleted folder: the same folder of another user, and another folder
  // of the same user.
  putObject(QStringLiteral("uidBo/voice-profile/v1/profile.json"));
  putObject(QStringLiteral("uidAnna/audio/visit.wav"));

  EXPECT_TRUE(runTask(repo().deleteCurrentUserCloudProfiles()));
  for (const char* gone : {"uidAnna/voice-profile/v1/profile.json", "uidAnna/voice-profile/v1/enrollment.wav",
                           "uidAnna/voice-profile/v2/profile.json", "uidAnna/voice-profile/v2/enrollment.wav",
                           "uidAnna/voice-profile/notes.txt"}) {
    EXPECT_FALSE(hasObject(QString::fromLatin1(gone))) << gone;
  }
  EXPECT_TRUE(hasObject(QStringLiteral("uidBo/voice-profile/v1/profile.json")));
  EXPECT_TRUE(hasObject(QStringLiteral("uidAnna/audio/visit.wav")));

  // The first failure ends the deletion and reaches the caller.
  backUp(3);
  // Only the audio of version 3 refuses to go; one refused object is enough to make the whole call
  // throw.
  storage.fake.failObject(storage.bucket(), QStringLiteral("uidAnna/voice-profile/v3/enrollment.wav"), 503);
  EXPECT_ANY_THROW(runTask(repo().deleteCurrentUserCloudProfiles()));
}

TEST_F(VoiceProfileCloudTest, FlagsMergeKeyByKeySoEarlierKeysStay) {
  // A key beside the voiceProfile map, checked again at the end, after three writes of the flags.
  writeUserDoc(DocMap{{"planMode", "plus"}});
  EXPECT_FALSE(runTask(repo().cloudRestoreAvailableForCurrentUser()));

  // The flags in order are backup, then enrolled. The later calls pass them with different values,
  // so a swap would show.
  ASSERT_TRUE(runTask(repo().setCurrentUserFlags(true, true, QStringLiteral("titanet_small"))));
  DocMap flags = voiceFlags();
  EXPECT_EQ(flags.value("enrolled"), DocValue(true));
  EXPECT_EQ(flags.value("cloudBackup"), DocValue(true));
  EXPECT_EQ(flags.value("modelId"), DocValue("titanet_small"));
  // updatedAt is stored as a timestamp, while revokedAt below is local time as text.
  EXPECT_TRUE(flags.value("updatedAt").isTimestamp());
  EXPECT_FALSE(flags.contains("revokedAt"));
  EXPECT_TRUE(runTask(repo().cloudRestoreAvailableForCurrentUser()));

  // A revocation keeps the model id.
  ASSERT_TRUE(runTask(repo().setCurrentUserFlags(false, false, std::nullopt, true)));
  // An empty model id leaves the stored key alone and does not clear it.
  flags = voiceFlags();
  EXPECT_EQ(flags.value("enrolled"), DocValue(false));
  EXPECT_EQ(flags.value("cloudBackup"), DocValue(false));
  EXPECT_EQ(flags.value("modelId"), DocValue("titanet_small"));
  EXPECT_EQ(flags.value("revokedAt"), DocValue("2024-06-02T10:30:00.250"));
  EXPECT_FALSE(runTask(repo().cloudRestoreAvailableForCurrentUser()));

  // A later enrolment without backup keeps the revocation time.
  ASSERT_TRUE(runTask(repo().setCurrentUserFlags(false, true, QStringLiteral("campplus"))));
  flags = voiceFlags();
  EXPECT_EQ(flags.value("revokedAt"), DocValue("2024-06-02T10:30:00.250"));
  EXPECT_EQ(flags.value("modelId"), DocValue("campplus"));
  EXPECT_EQ(userDoc().value("planMode"), DocValue("plus"));
  EXPECT_FALSE(runTask(repo().cloudRestoreAvailableForCurrentUser()));
}

TEST_F(VoiceProfileCloudTest, WithoutASignedInUserNothingReachesTheCloud) {
  // From here currentUid answers with nothing, so each call has to stop before it reaches a store.
  uid.reset();
  auto r = repo();
  EXPECT_FALSE(runTask(r.cloudRestoreAvailableForCurrentUser()));
  EXPECT_FALSE(runTask(r.setCurrentUserFlags(false, true, QStringLiteral("m"))));
  EXPECT_EQ(runTask(r.backupCurrentUserProfile(QByteArray("RIFF"), profileOfVersion(1))), std::nullopt);
  EXPECT_FALSE(runTask(r.deleteCurrentUserCloudProfiles()));
  EXPECT_EQ(runTask(r.restoreLatestProfileForCurrentUser()), std::nullopt);
  // Consent can still be built without a user: its uid is an empty string. The outer parentheses
  // keep the macro from splitting the braces at their commas.
  EXPECT_EQ(r.consentForCurrentUser(true, AppClock::nowPrecise()),
            (VoiceConsent{QStringLiteral("2024-06-02T10:30:00.250"), QString(), true, "voiceConsent.v1"}));
  // The results above would not show a request that was sent and then ignored, so both the storage
  // and the database are asked what reached them.
  EXPECT_TRUE(storage.fake.requests().isEmpty());
  EXPECT_EQ(requests, 0);
}

}  // namespace voice_profile_repo_cloud_test
