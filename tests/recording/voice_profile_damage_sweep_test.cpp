// The voice profile over a description damaged as disks damage it: a profile saved by the real
// repository (profile.json beside its enrolment audio), every byte of profile.json in turn replaced
// by a letter, a quote, a NUL byte, or deleted (tests/support/damage_sweep.h), then a start of the
// real service. After each: the enrolment audio and profile.json are on disk as they were (the
// start's cleaning removes only what it knows to be its own leftovers); a description that read
// whole is the loaded profile, one that did not is kept aside as it stood and named on the card.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/files/set_aside.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/preferences.h"
#include "base/prefs/prefs_keys.h"
#include "recording/voice_profile_repo_local.h"
#include "recording/voice_profile_service.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_profile_damage_sweep_test {

namespace {

using damage_sweep::bytesOf;

VoiceProfile profile() {
  VoiceProfile p;
  p.version = 3;
  p.profileId = QStringLiteral("profile-1");
  p.modelId = QStringLiteral("titanet_small");
  p.dim = 2;
  p.embedding = {0.6f, 0.8f};
  p.takeEmbeddings = {{0.6f, 0.8f}, {0.8f, 0.6f}};
  p.verifyScore = 0.9;
  p.suggestedThreshold = 0.42;
  p.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 512), Qt::LocalTime), 0);
  p.consent = VoiceConsent{QStringLiteral("2024-05-01T14:03:22.512"), QStringLiteral("uidAnna"), true,
                           VoiceConsent::kTextVersion};
  return p;
}

struct Outcome {
  QMap<QString, QByteArray> files;  // the profile folder after the start
  std::optional<VoiceProfile> loaded;
  QStringList keptPlaces;
};

}  // namespace

TEST(VoiceProfileDamageSweep, ADamagedDescriptionDeletesNothingAndIsKeptAside) {
  const QByteArray audio = QByteArray("RIFF-enrolment-") + QByteArray(512, 'a');
  QTemporaryDir seedDir;
  ASSERT_TRUE(seedDir.isValid());
  VoiceProfileRepoLocal seedRepo([&seedDir]() -> Task<QString> { co_return seedDir.path(); },
                                 [&seedDir]() -> Task<QString> { co_return seedDir.path(); });
  runTask(seedRepo.saveLocalProfile(audio, profile()));
  const QByteArray description = bytesOf(seedDir.filePath(QStringLiteral("voice_profile/profile.json")));
  ASSERT_FALSE(description.isEmpty());

  const int run = damage_sweep::sweep<Outcome>(
      description,
      [&](const damage_sweep::Damaged& d) {
        QTemporaryDir documents;
        const QString folder = documents.filePath(QStringLiteral("voice_profile"));
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : {std::pair<QString, QByteArray>{QStringLiteral("profile.json"), d.bytes},
                                          std::pair<QString, QByteArray>{QStringLiteral("enrollment.wav"), audio}})
          damage_sweep::lay(folder + u'/' + name, bytes);
        // The device knows Anna, who gave the consent.
        MemoryPreferences prefs;
        known_owners::note(prefs, QStringLiteral("uidAnna"));
        VoiceProfileService::Options o;
        o.repo.documents = [&documents]() -> Task<QString> { co_return documents.path(); };
        o.repo.temporary = o.repo.documents;
        o.repo.cloud.currentUid = [] { return std::optional<QString>(); };
        o.preferences = &prefs;
        VoiceProfileService service(std::move(o));
        Outcome out;
        out.loaded = runTask(service.ensureLoaded());
        out.files = damage_sweep::filesIn(folder);
        for (const QString& place : service.keptPlaces.value()) out.keptPlaces << QString(place).replace(folder, QStringLiteral("<folder>"));
        return out;
      },
      [&](const damage_sweep::Damaged& d, const Outcome& out) {
        EXPECT_EQ(out.files.value(QStringLiteral("enrollment.wav")), audio) << "the enrolment audio stays";
        EXPECT_EQ(out.files.value(QStringLiteral("profile.json")), d.bytes) << "a start writes no description";
        QStringList copies;
        for (auto it = out.files.begin(); it != out.files.end(); ++it) {
          if (it.key() == QLatin1String("profile.json") || it.key() == QLatin1String("enrollment.wav")) continue;
          ASSERT_TRUE(set_aside::isCopyName(it.key())) << "only a copy besides: " << it.key().toStdString();
          EXPECT_EQ(it.value(), d.bytes) << "kept as it stood";
          copies << QStringLiteral("<folder>/") + it.key();
        }
        if (copies.isEmpty()) {
          // It read whole: the profile in use is the one the file holds.
          ASSERT_TRUE(out.loaded);
          EXPECT_EQ(out.loaded->toJsonBytes(), VoiceProfile::fromJsonBytes(d.bytes).toJsonBytes());
          EXPECT_TRUE(out.keptPlaces.isEmpty());
          return;
        }
        EXPECT_EQ(copies.size(), 1);
        EXPECT_EQ(out.keptPlaces, copies) << "named on the card";
      },
      {.positions = 60, .severalBytes = 8});
  EXPECT_GT(run, 0);
}

}  // namespace voice_profile_damage_sweep_test
