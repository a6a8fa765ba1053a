// The voice profile's records and their JSON form, and the profile files on the device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/errors/app_exception.h"
#include "recording/voice_profile.h"
#include "recording/voice_profile_repo_local.h"
#include "support/async_test.h"
#include "support/full_file_system.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_profile_test {

namespace {

using Json = nlohmann::ordered_json;

std::string base64Of(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

VoiceProfile sampleProfile() {
  VoiceProfile p;
  p.version = 7;
  p.profileId = QStringLiteral("0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0");
  p.modelId = QStringLiteral("titanet_small");
  p.dim = 4;
  // Values whose bits a lossy text form would change: negative zero, a subnormal, the extremes.
  p.embedding = {0.1f, -0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
  p.takeEmbeddings = {{1.0f / 3.0f, -2.5e-7f, 0.0f, 1.0f}, {0.7071068f, 0.7071068f, 0.0f, 0.0f}};
  p.verifyScore = 0.8312345678901234;
  p.suggestedThreshold = 0.4199999999999999;
  p.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22, 512), Qt::LocalTime), 345);
  p.enrollmentWavFile = QStringLiteral("enrollment.wav");
  p.consent = VoiceConsent{QStringLiteral("2024-05-01T14:03:22.512"), QStringLiteral("uidAnna"), true,
                           VoiceConsent::kTextVersion};
  return p;
}

Json minimalJson() {
  Json j = Json::object();
  j["profileId"] = "p1";
  j["modelId"] = "m1";
  j["dim"] = 2;
  j["embedding"] = base64Of(QByteArray(8, '\0'));
  return j;
}

}  // namespace

TEST(VoiceProfileJson, WrittenAndReadAgainIsEqualWithTheFloatsBitForBit) {
  const VoiceProfile written = sampleProfile();
  const QByteArray bytes = written.toJsonBytes();
  EXPECT_FALSE(bytes.contains('\n'));
  const VoiceProfile read = VoiceProfile::fromJsonBytes(bytes);

  EXPECT_TRUE(sameBits(read.embedding, written.embedding));
  ASSERT_EQ(read.takeEmbeddings.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_TRUE(sameBits(read.takeEmbeddings[i], written.takeEmbeddings[i]));
  EXPECT_EQ(read, written);
  EXPECT_EQ(read.createdAt.microsWithinMilli(), 345);

  const Json json = written.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, _] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"version", "profileId", "modelId", "dim", "embedding", "takeEmbeddings",
                                            "verifyScore", "suggestedThreshold", "createdAt", "enrollmentWavFile",
                                            "consent"}));
  EXPECT_EQ(json["createdAt"], "2024-05-01T14:03:22.512345");
  EXPECT_EQ(json["consent"].dump(),
            R"({"grantedAtIso":"2024-05-01T14:03:22.512","uid":"uidAnna","cloudBackup":true,"textVersion":"voiceConsent.v1"})");
  // Little-endian IEEE floats: 1.0f is 00 00 80 3F.
  EXPECT_EQ(VoiceProfile::encodeEmbedding({1.0f}), QStringLiteral("AACAPw=="));
}

TEST(VoiceProfileJson, SparseProfileReadsWithTheDefaults) {
  const VoiceProfile p = VoiceProfile::fromJson(minimalJson());
  EXPECT_EQ(p.version, 1);
  EXPECT_EQ(p.verifyScore, 0.0);
  EXPECT_EQ(p.suggestedThreshold, 0.45);
  EXPECT_EQ(p.enrollmentWavFile, QStringLiteral("enrollment.wav"));
  EXPECT_TRUE(p.takeEmbeddings.empty());
  EXPECT_EQ(p.consent, (VoiceConsent{QString(), QString(), false, QStringLiteral("voiceConsent.v1")}));
  EXPECT_EQ(p.createdAt.toMicrosSinceEpoch(), 0);
  EXPECT_EQ(p.embedding, (std::vector<float>{0.0f, 0.0f}));
}

TEST(VoiceProfileJson, OddValuesReadAsDocumented) {
  // 770 bytes hold 192 whole floats; the two bytes after them are ignored.
  QByteArray bytes(770, '\0');
  const float last = 1.5f;
  std::memcpy(bytes.data() + 191 * 4, &last, 4);
  bytes[768] = '\x7f';
  Json j = minimalJson();
  j["embedding"] = base64Of(bytes);
  const VoiceProfile p = VoiceProfile::fromJson(j);
  ASSERT_EQ(p.embedding.size(), 192u);
  EXPECT_EQ(p.embedding.back(), 1.5f);

  // A creation time that is no date reads as the epoch; one with a zone is the same instant.
  for (const char* text : {"yesterday", "", "2024-13-01T00:00:00"}) {
    j["createdAt"] = text;
    EXPECT_EQ(VoiceProfile::fromJson(j).createdAt.toMicrosSinceEpoch(), 0) << text;
  }
  j["createdAt"] = "1970-01-01T00:00:01Z";
  EXPECT_EQ(VoiceProfile::fromJson(j).createdAt.toMicrosSinceEpoch(), 1'000'000);
  EXPECT_EQ(VoiceProfile::fromJson(j).createdAt.dateTime().timeSpec(), Qt::LocalTime);

  // Any JSON number will do for the scores.
  j["verifyScore"] = 1;
  j["suggestedThreshold"] = 0.5;
  EXPECT_EQ(VoiceProfile::fromJson(j).verifyScore, 1.0);
}

TEST(VoiceProfileJson, ReadingFailsOnMissingKeysWrongTypesAndBrokenText) {
  const std::vector<std::pair<const char*, Json>> broken = {
      {"profileId", nullptr},        {"modelId", nullptr},           {"dim", nullptr},
      {"embedding", nullptr},        {"version", 1.5},               {"dim", "192"},
      {"verifyScore", "high"},       {"takeEmbeddings", "AAAA"},     {"takeEmbeddings", Json::array({1})},
      {"consent", 5},                {"embedding", "not*base64"},    {"createdAt", 5},
      {"enrollmentWavFile", false},
  };
  for (const auto& [key, value] : broken) {
    Json j = minimalJson();
    if (value.is_null()) {
      j.erase(key);
    } else {
      j[key] = value;
    }
    EXPECT_THROW(VoiceProfile::fromJson(j), AppException) << key << " = " << value.dump();
  }
  Json consent = minimalJson();
  consent["consent"] = Json{{"cloudBackup", "yes"}};
  EXPECT_THROW(VoiceProfile::fromJson(consent), AppException);
  EXPECT_THROW(VoiceProfile::fromJsonBytes("[1,2]"), AppException);
  EXPECT_THROW(VoiceProfile::fromJsonBytes("{\"profileId\":"), AppException);
}

class VoiceProfileLocalTest : public ::testing::Test {
 protected:
  VoiceProfileRepoLocal repo{[this]() -> Task<QString> { co_return documents.path(); },
                             [this]() -> Task<QString> { co_return temporary.path(); }};
  QString folder() const { return documents.path() + QStringLiteral("/voice_profile"); }

  QTemporaryDir documents;
  QTemporaryDir temporary;
};

TEST_F(VoiceProfileLocalTest, ProfileFilesAreReplacedWholeAndReadableByTheUserOnly) {
  EXPECT_EQ(runTask(repo.readLocalProfile()), std::nullopt);

  VoiceProfile p = sampleProfile();
  EXPECT_EQ(runTask(repo.saveLocalProfile(QByteArray("RIFF-first"), p)), p);
  p.version = 8;
  p.enrollmentWavFile = QStringLiteral("take.wav");
  EXPECT_EQ(runTask(repo.saveLocalProfile(QByteArray("RIFF-second"), p)), p);

  EXPECT_EQ(runTask(repo.readLocalProfile()), p);
  QFile wav(folder() + QStringLiteral("/take.wav"));
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  EXPECT_EQ(wav.readAll(), QByteArray("RIFF-second"));
  // Nothing but the new pair: the previous audio went, and no temporary file is left behind.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), QStringList({"profile.json", "take.wav"}));
  for (const QString& name : {QStringLiteral("profile.json"), QStringLiteral("take.wav")}) {
    EXPECT_EQ(QFile::permissions(folder() + QLatin1Char('/') + name),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser)
        << name.toStdString();
  }
  EXPECT_EQ(QFile::permissions(folder()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)
      << "the folder is the user's only";


  // A profile naming the stored one's audio file: the new audio goes beside it until the new
  // profile.json names it, and the names take turns.
  const struct {
    const char* wanted;
    const char* stored;
  } turns[] = {{"take.wav", "take-1.wav"}, {"take.wav", "take.wav"}, {"TAKE.wav", "TAKE-1.wav"}, {"audio", "audio"}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.wanted);
    ++p.version;
    p.enrollmentWavFile = QString::fromUtf8(turn.wanted);
    const QByteArray audio = QByteArray("RIFF-") + QByteArray::number(p.version);
    const VoiceProfile stored = runTask(repo.saveLocalProfile(audio, p));
    EXPECT_EQ(stored.enrollmentWavFile, QString::fromUtf8(turn.stored));
    EXPECT_EQ(runTask(repo.readLocalProfile()), stored);
    QStringList pair{QStringLiteral("profile.json"), stored.enrollmentWavFile};
    pair.sort();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name), pair);
    QFile named(folder() + QLatin1Char('/') + stored.enrollmentWavFile);
    ASSERT_TRUE(named.open(QIODevice::ReadOnly));
    EXPECT_EQ(named.readAll(), audio);
  }

  runTask(repo.deleteLocalProfile());
  EXPECT_FALSE(QDir(folder()).exists());
  runTask(repo.deleteLocalProfile());  // nothing left to delete
  EXPECT_EQ(runTask(repo.readLocalProfile()), std::nullopt);
}

// On a file system with no free block a new enrolment fails with the system's reason and the
// stored profile keeps every byte: its description and its audio, and it reads as before.
TEST(VoiceProfileLocalFullDisk, ANewProfileOnAFullDiskFailsWithTheReasonAndTheOldOneStays) {
  FullFileSystem disk(2 * 1024 * 1024);
  if (!disk.isMounted()) GTEST_SKIP() << disk.skipReason().toStdString();
  QTemporaryDir temporary;
  const QString documents = disk.path();
  VoiceProfileRepoLocal repo{[documents]() -> Task<QString> { co_return documents; },
                             [&temporary]() -> Task<QString> { co_return temporary.path(); }};
  const QString folder = documents + QStringLiteral("/voice_profile");
  const VoiceProfile old = sampleProfile();
  runTask(repo.saveLocalProfile(QByteArray("RIFF-old") + QByteArray(64 * 1024, 'o'), old));
  auto bytesOf = [&](const QString& name) {
    QFile f(folder + QLatin1Char('/') + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray oldJson = bytesOf(QStringLiteral("profile.json"));
  const QByteArray oldWav = bytesOf(QStringLiteral("enrollment.wav"));
  ASSERT_FALSE(oldJson.isEmpty());

  ASSERT_TRUE(disk.fill());
  VoiceProfile next = old;
  next.version = 8;
  next.verifyScore = 0.5;
  for (const QByteArray& wav : {QByteArray("RIFF-new"), QByteArray(QByteArray("RIFF-new") + QByteArray(1024 * 1024, 'n'))}) {
    SCOPED_TRACE(wav.size());
    try {
      runTask(repo.saveLocalProfile(wav, next));
      ADD_FAILURE() << "the write reported success";
    } catch (const AppException& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
    }
    EXPECT_EQ(bytesOf(QStringLiteral("profile.json")), oldJson);
    EXPECT_EQ(bytesOf(QStringLiteral("enrollment.wav")), oldWav);
    EXPECT_EQ(runTask(repo.readLocalProfile()), old);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"enrollment.wav", "profile.json"}));
  }

  // Room for the new audio only: it lands beside the old pair, the profile naming it does not, and
  // the new audio goes again, so that the profile and its audio stay each other's.
  disk.release();
  const QByteArray sameSize = QByteArray("RIFF-new") + QByteArray(64 * 1024, 'n');
  ASSERT_TRUE(disk.fill(sameSize.size()));
  try {
    runTask(repo.saveLocalProfile(sameSize, next));
    ADD_FAILURE() << "the write reported success";
  } catch (const AppException& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("profile.json"))) << e.message().toStdString();
    EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
  }
  EXPECT_EQ(bytesOf(QStringLiteral("profile.json")), oldJson);
  EXPECT_EQ(bytesOf(QStringLiteral("enrollment.wav")), oldWav);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"enrollment.wav", "profile.json"}));

  disk.release();
  const VoiceProfile stored = runTask(repo.saveLocalProfile(sameSize, next));
  EXPECT_EQ(runTask(repo.readLocalProfile()), stored);
  EXPECT_EQ(bytesOf(stored.enrollmentWavFile), sameSize);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({stored.enrollmentWavFile, "profile.json"}));
}

// A stored profile whose vectors have another length than its "dim" (another model's, or cut
// short) is refused with words for the user instead of failing every later comparison.
TEST_F(VoiceProfileLocalTest, AProfileWhoseVectorsDoNotFitIsRefused) {
  const struct {
    const char* why;
    qint64 dim;
    std::vector<float> embedding;
    std::vector<std::vector<float>> takes;
  } cases[] = {
      {"a longer centroid", 4, {1, 0, 0, 0, 0}, {}},
      {"a shorter take", 4, {1, 0, 0, 0}, {{1, 0, 0}}},
      {"no dimension", 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    VoiceProfile p = sampleProfile();
    p.dim = c.dim;
    p.embedding = c.embedding;
    p.takeEmbeddings = c.takes;
    runTask(repo.saveLocalProfile(QByteArray("RIFF"), p));
    try {
      runTask(repo.readLocalProfile());
      ADD_FAILURE() << "the profile was read";
    } catch (const AppException& e) {
      EXPECT_TRUE(e.message().contains(QStringLiteral("The voice profile does not fit the speaker model"))) << e.message().toStdString();
    }
  }
  EXPECT_THROW(sampleProfile().ensureFits(192), AppException);
  EXPECT_NO_THROW(sampleProfile().ensureFits(4));
}

TEST_F(VoiceProfileLocalTest, AudioFileNameThatLeavesTheFolderIsRefusedBeforeAnythingIsWritten) {
  for (const char* name : {"../escape.wav", "sub/x.wav", "..", "", "profile.json", "C:\\x.wav"}) {
    VoiceProfile p = sampleProfile();
    p.enrollmentWavFile = QString::fromUtf8(name);
    EXPECT_THROW(runTask(repo.saveLocalProfile(QByteArray("RIFF"), p)), AppException) << name;
  }
  EXPECT_FALSE(QDir(folder()).exists());
  EXPECT_FALSE(QFile::exists(documents.path() + QStringLiteral("/escape.wav")));
}

namespace {

const char* const kSaverDocuments = "DR_VOICE_PROFILE_SAVER_DOCUMENTS";

// The audio of the save of a version: its bytes tell which save wrote them.
QByteArray audioOf(qint64 version) {
  return QByteArray("RIFF-") + QByteArray::number(version) + QByteArray(256 * 1024, char('a' + version % 26));
}

QByteArray bytesIn(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// Not a test of its own: the process killed by the test below. It saves new profiles, one after
// the other, into the documents folder named in its environment until it is killed.
TEST(VoiceProfileSaveKills, Saver) {
  const QString documents = qEnvironmentVariable(kSaverDocuments);
  if (documents.isEmpty()) GTEST_SKIP() << "run by VoiceProfileSaveKills.AKillAtAnyPointOfASaveLeavesAMatchingPair";
  VoiceProfileRepoLocal repo{[documents]() -> Task<QString> { co_return documents; },
                             [documents]() -> Task<QString> { co_return documents; }};
  VoiceProfile p = sampleProfile();
  p.version = runTask(repo.readLocalProfile()).value_or(p).version;
  std::fputs("SAVING\n", stdout);
  std::fflush(stdout);
  for (;;) {
    ++p.version;
    p.enrollmentWavFile = VoiceProfile::kDefaultWavFile;  // as every enrolment asks
    runTask(repo.saveLocalProfile(audioOf(p.version), p));
  }
}

// A process killed at a random point of saving new profiles, again and again: the profile found
// afterwards is whole and the audio it names is the audio saved with it, and what the save left
// half-way goes at the next start, the pair alone staying.
TEST(VoiceProfileSaveKills, AKillAtAnyPointOfASaveLeavesAMatchingPair) {
  QTemporaryDir documents;
  ASSERT_TRUE(documents.isValid());
  const QString folder = documents.filePath(QStringLiteral("voice_profile"));
  VoiceProfileRepoLocal repo{[&documents]() -> Task<QString> { co_return documents.path(); },
                             [&documents]() -> Task<QString> { co_return documents.path(); }};
  runTask(repo.saveLocalProfile(audioOf(sampleProfile().version), sampleProfile()));

  qint64 lastVersion = sampleProfile().version;
  for (int kill = 0; kill < 30; ++kill) {
    SCOPED_TRACE(kill);
    QProcess saver;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSaverDocuments), documents.path());
    saver.setProcessEnvironment(env);
    saver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=VoiceProfileSaveKills.Saver")});
    ASSERT_TRUE(saver.waitForStarted());
    QByteArray said;
    ASSERT_TRUE(spinUntil([&] {
      said += saver.readAllStandardOutput();
      return said.contains("SAVING\n") || saver.state() == QProcess::NotRunning;
    }, 30000));
    ASSERT_TRUE(said.contains("SAVING\n")) << said.toStdString() << saver.readAllStandardError().toStdString();
    // The point of the kill: anywhere in the next few saves.
    QThread::usleep(QRandomGenerator::global()->bounded(40000));
    saver.kill();
    ASSERT_TRUE(saver.waitForFinished());

    const std::optional<VoiceProfile> found = VoiceProfileRepoLocal::readLocalProfileIn(folder);
    ASSERT_TRUE(found);
    EXPECT_GE(found->version, lastVersion);
    lastVersion = found->version;
    ASSERT_EQ(bytesIn(folder + QLatin1Char('/') + found->enrollmentWavFile), audioOf(found->version))
        << "profile " << found->version << " beside another save's audio";

    VoiceProfileRepoLocal::removeLeftoversIn(folder);
    QStringList pair{QStringLiteral("profile.json"), found->enrollmentWavFile};
    pair.sort();
    ASSERT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), pair);
    EXPECT_EQ(VoiceProfileRepoLocal::readLocalProfileIn(folder), found);
  }
  EXPECT_GT(lastVersion, sampleProfile().version) << "the saves went on between the kills";
}

TEST_F(VoiceProfileLocalTest, TakeFilesAreNamedByTheTimeAndDeletedQuietly) {
  EXPECT_EQ(VoiceProfileRepoLocal::enrollmentTakeFileName(QDateTime::fromMSecsSinceEpoch(1714564800123)),
            QStringLiteral("enroll_take_1714564800123.wav"));
  const QString path = runTask(repo.enrollmentTakeWavPath());
  EXPECT_TRUE(path.startsWith(temporary.path() + QStringLiteral("/enroll_take_")));
  EXPECT_FALSE(QFile::exists(path));

  QFile take(path);
  ASSERT_TRUE(take.open(QIODevice::WriteOnly));
  take.close();
  runTask(repo.deleteEnrollmentTakeWavPath(path));
  EXPECT_FALSE(QFile::exists(path));
  runTask(repo.deleteEnrollmentTakeWavPath(path));  // already gone
  runTask(repo.deleteEnrollmentTakeWavPath(std::nullopt));
}

}  // namespace voice_profile_test
