/*
 * Runs the training outbox on a real temporary folder and compares what a listing returns with
 * what is left on disk. Samples get there in two ways: through stage(), which writes a whole
 * sample, or as hand-written task files, which may be malformed. The application clock is replaced
 * by a value the tests move, so creation times, listing order and ages are exact. The outbox's
 * root lies below the temporary folder and does not exist until something is written there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "base/time/app_clock.h"
#include "jobs/training_outbox_repo.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace training_outbox_test {

namespace {

class TrainingOutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _now = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);
    // The clock reads _now at each call, so a test moves time by assigning _now, with no new hook.
    AppClock::setNowForTesting([this] { return _now; });
  }
  // The hook is global and holds this fixture's pointer; left in place, it would read a destroyed
  // object in the next test that asks for the time.
  void TearDown() override { AppClock::setNowForTesting({}); }

  QString root() const { return _dir.filePath(QStringLiteral("training_outbox")); }
  // Of the contents, just the audio's size is adjustable. The id goes into task.json too, so
  // samples of equal audio size can still differ by a few bytes in total.
  OutboxTask stage(TrainingOutbox& outbox, const QString& id, qsizetype audioBytes = 10) {
    return outbox.stage(QByteArray(audioBytes, 'a'), "{}", nlohmann::ordered_json::object(), QStringLiteral("sv"), "meta",
                        QStringLiteral("uid-1"), id);
  }
  // Goes around stage() so that the bytes can be anything, and leaves a folder with task.json and
  // none of the sealed files.
  void writeTaskFile(const QString& folder, const QByteArray& content) {
    QDir().mkpath(QDir(root()).filePath(folder));
    QFile file(QDir(root()).filePath(folder + QStringLiteral("/task.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QStringList folders() const { return QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

  QTemporaryDir _dir;
  QDateTime _now;
};

}  // namespace

TEST_F(TrainingOutboxTest, StagesFourFilesAndReadsTheTaskBack) {
  TrainingOutbox outbox(root());
  EXPECT_TRUE(outbox.pending().isEmpty());  // no root yet
  const OutboxTask staged = stage(outbox, QStringLiteral("s1"));
  EXPECT_EQ(QDir(staged.dir).entryList(QDir::Files, QDir::Name),
            QStringList({"audio.wav.enc", "envelope.json", "meta.json.enc", "task.json"}));
  // Both the root and the sample's folder must have the read and execute bits of group and others
  // cleared.
  for (const QString& folder : {root(), staged.dir})
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther),
              QFileDevice::Permissions())
        << "the user's only: " << folder.toStdString();

  const QList<OutboxTask> pending = outbox.pending();
  ASSERT_EQ(pending.size(), 1);
  // Compared as JSON, so the task read from disk has to agree with the one stage() returned in
  // each serialized member.
  EXPECT_EQ(pending[0].toJson(), staged.toJson());
  // Pins the member order as well as the values: the ordered JSON type keeps insertion order, and
  // the fixed clock makes createdAt exact to the millisecond.
  EXPECT_EQ(QString::fromStdString(staged.toJson().dump()),
            QStringLiteral(R"({"sampleId":"s1","lang":"sv","ownerUid":"uid-1","createdAt":"2026-12-15T10:00:00.000Z",)"
                           R"("attempts":0,"uploaded":{"envelope":false,"meta":false,"audio":false},"indexDoc":{}})"));
}

// A listing takes the tasks that read whole, oldest first with the documented defaults. A task file
// that does not read whole (no owner, an owner that is no text, no JSON, no object, another
// sample's name, a member of another kind, a time that does not read) deletes nothing: its bytes
// are kept aside beside it once, and its sample stays. Only what a stage cut short left goes: a
// folder without a task file holding nothing but the stage's files.
TEST_F(TrainingOutboxTest, ListingKeepsTasksThatDoNotReadWholeAndRemovesOnlyStagesCutShort) {
  // Sorts first by folder name but is the later of the two, so a listing in directory order would
  // fail below. It also leaves out attempts and uploaded, which still reads whole.
  writeTaskFile(QStringLiteral("a-newer"), R"({"sampleId":"a-newer","ownerUid":"u","lang":"sv","createdAt":"2026-12-14T00:00:00Z"})");
  writeTaskFile(QStringLiteral("b-older"),
                R"({"sampleId":"b-older","ownerUid":"u","lang":"en","createdAt":"2026-12-01T00:00:00Z","attempts":3,)"
                R"("uploaded":{"envelope":true,"meta":false}})");
  // Keyed by folder name. "owner-key" has a member one letter away from ownerUid, which must count
  // as no owner at all; "flags" has a number and a text where booleans belong; "other-name" names
  // the parent folder, so a path built from its sampleId would lead out of the sample's folder.
  const QList<std::pair<QString, QByteArray>> unreadable = {
      {"c-bad-date", R"({"sampleId":"c-bad-date","ownerUid":"u","lang":"sv","createdAt":"soon"})"},
      {"flags", R"({"sampleId":"flags","ownerUid":"u","lang":"sv","uploaded":{"meta":1,"audio":"true"}})"},
      {"no-owner", R"({"sampleId":"no-owner","lang":"sv"})"},
      {"owner-key", R"({"sampleId":"owner-key","ownerXid":"u","lang":"sv"})"},
      {"owner-not-text", R"({"sampleId":"owner-not-text","ownerUid":7,"lang":"sv"})"},
      {"broken", "{not json"},
      {"array", "[]"},
      {"other-name", R"({"sampleId":"..","ownerUid":"u","lang":"sv"})"},
  };
  for (const auto& [folder, bytes] : unreadable) {
    writeTaskFile(folder, bytes);
    QFile audio(QDir(root()).filePath(folder + QStringLiteral("/audio.wav.enc")));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("sealed");
  }
  const QString cutShort = QDir(root()).filePath(QStringLiteral("cut-short"));
  QDir().mkpath(cutShort);
  // No task.json here, and the .tmp name counts as one of the stage's files too, so the whole
  // folder goes.
  for (const char* name : {"envelope.json", "audio.wav.enc", "meta.json.enc.tmp"}) {
    QFile file(QDir(cutShort).filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QDir().mkpath(QDir(root()).filePath(QStringLiteral("empty")));
  // Has no task file either, but note.txt is none of the stage's files, so this folder must
  // survive.
  const QString foreign = QDir(root()).filePath(QStringLiteral("foreign"));
  QDir().mkpath(foreign);
  QFile note(QDir(foreign).filePath(QStringLiteral("note.txt")));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.close();

  TrainingOutbox outbox(root());
  // The second round shows that listing repeats cleanly: the eight copies from the first round are
  // neither doubled nor lost, and keptAside() still reports eight.
  for (int listing = 0; listing < 2; ++listing) {
    SCOPED_TRACE(listing);
    const QList<OutboxTask> pending = outbox.pending();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].sampleId, u"b-older");
    EXPECT_EQ(pending[0].attempts, 3);
    EXPECT_TRUE(pending[0].uploaded.envelope);
    EXPECT_FALSE(pending[0].uploaded.meta);
    EXPECT_FALSE(pending[0].uploaded.audio);  // absent
    EXPECT_EQ(pending[1].sampleId, u"a-newer");
    EXPECT_EQ(outbox.keptAside().size(), unreadable.size());
    for (const auto& [folder, bytes] : unreadable) {
      const QString dir = QDir(root()).filePath(folder);
      const QStringList copies = QDir(dir).entryList({QStringLiteral("task.unreadable-*")}, QDir::Files);
      ASSERT_EQ(copies.size(), 1) << folder.toStdString();
      QFile copy(QDir(dir).filePath(copies[0]));
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
      EXPECT_EQ(copy.readAll(), bytes) << folder.toStdString();
      EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("audio.wav.enc")))) << folder.toStdString();
      EXPECT_TRUE(QFile::exists(QDir(dir).filePath(QStringLiteral("task.json")))) << folder.toStdString();
    }
  }
  // "cut-short" and "empty" are absent because the listing removed them. The list is sorted since
  // folders() returns names in order.
  QStringList expected{"a-newer", "b-older", "foreign"};
  for (const auto& entry : unreadable) expected << entry.first;
  expected.sort();
  EXPECT_EQ(folders(), expected);

  // A task of an owner that is no account of this device reads as no task of anybody's.
  TrainingOutbox strict(root(), TrainingOutbox::kByteCap, TrainingOutbox::kMaxAgeSeconds,
                        [](const QString& owner) { return owner != QLatin1String("u"); });
  EXPECT_TRUE(strict.pending().isEmpty());
  EXPECT_EQ(folders(), expected);
}

TEST_F(TrainingOutboxTest, CapsRemoveOldTasksThenTheOldestWhileTooLarge) {
  TrainingOutbox staging(root());
  const QDateTime start = _now;
  const struct {
    const char* id;
    int daysAgo;
  } tasks[] = {{"expired", 31}, {"oldest", 3}, {"middle", 2}, {"newest", 1}};
  for (const auto& task : tasks) {
    // stage() takes createdAt from the clock, so setting the clock back is what gives the sample
    // its age.
    _now = start.addDays(-task.daysAgo);
    stage(staging, QString::fromLatin1(task.id), 100);
  }
  // Has to come before the caps run: with the clock still at the last stage, one day back,
  // "expired" would be exactly 30 days old instead of 31.
  _now = start;
  // Measures the files on disk, since the task file's length varies with the sample's id and the
  // cap below has to be exact to the byte.
  const auto sizeOf = [&](const char* id) {
    qint64 total = 0;
    for (const QFileInfo& file : QDir(QDir(root()).filePath(QString::fromLatin1(id))).entryInfoList(QDir::Files))
      total += file.size();
    return total;
  };

  // Without "expired" the rest exceed the cap by "oldest" alone.
  TrainingOutbox outbox(root(), sizeOf("middle") + sizeOf("newest"), 30 * 86'400);
  // "expired" goes by age, 31 days against 30. The other three then exceed the cap by the size of
  // "oldest"; once it is gone the total equals the cap exactly, which is allowed, so "middle"
  // stays.
  outbox.enforceCaps();
  EXPECT_EQ(folders(), QStringList({"middle", "newest"}));
}

}  // namespace training_outbox_test
