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
    AppClock::setNowForTesting([this] { return _now; });
  }
  void TearDown() override { AppClock::setNowForTesting({}); }

  QString root() const { return _dir.filePath(QStringLiteral("training_outbox")); }
  OutboxTask stage(TrainingOutbox& outbox, const QString& id, qsizetype audioBytes = 10) {
    return outbox.stage(QByteArray(audioBytes, 'a'), "{}", nlohmann::ordered_json::object(), QStringLiteral("sv"), "meta",
                        QStringLiteral("uid-1"), id);
  }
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
  for (const QString& folder : {root(), staged.dir})
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther),
              QFileDevice::Permissions())
        << "the user's only: " << folder.toStdString();

  const QList<OutboxTask> pending = outbox.pending();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].toJson(), staged.toJson());
  EXPECT_EQ(QString::fromStdString(staged.toJson().dump()),
            QStringLiteral(R"({"sampleId":"s1","lang":"sv","ownerUid":"uid-1","createdAt":"2026-12-15T10:00:00.000Z",)"
                           R"("attempts":0,"uploaded":{"envelope":false,"meta":false,"audio":false},"indexDoc":{}})"));
}

// Folders without a usable task file are removed at the next listing; the rest come oldest first
// with the documented defaults.
TEST_F(TrainingOutboxTest, ListingRemovesInvalidTasksAndSortsTheRest) {
  writeTaskFile(QStringLiteral("a-newer"), R"({"sampleId":"a-newer","ownerUid":"u","lang":"sv","createdAt":"2026-12-14T00:00:00Z"})");
  writeTaskFile(QStringLiteral("b-older"),
                R"({"sampleId":"b-older","ownerUid":"u","lang":"en","createdAt":"2026-12-01T00:00:00Z","attempts":3,)"
                R"("uploaded":{"envelope":true,"meta":1,"audio":"true"}})");
  writeTaskFile(QStringLiteral("c-bad-date"), R"({"sampleId":"c-bad-date","ownerUid":"u","lang":"sv","createdAt":"soon"})");
  writeTaskFile(QStringLiteral("no-owner"), R"({"sampleId":"no-owner","lang":"sv"})");
  writeTaskFile(QStringLiteral("owner-not-text"), R"({"sampleId":"owner-not-text","ownerUid":7,"lang":"sv"})");
  writeTaskFile(QStringLiteral("broken"), "{not json");
  writeTaskFile(QStringLiteral("array"), "[]");
  writeTaskFile(QStringLiteral("other-name"), R"({"sampleId":"..","ownerUid":"u","lang":"sv"})");
  QDir().mkpath(QDir(root()).filePath(QStringLiteral("empty")));

  TrainingOutbox outbox(root());
  const QList<OutboxTask> pending = outbox.pending();
  ASSERT_EQ(pending.size(), 3);
  EXPECT_EQ(pending[0].sampleId, u"b-older");
  EXPECT_EQ(pending[0].attempts, 3);
  EXPECT_TRUE(pending[0].uploaded.envelope);
  EXPECT_FALSE(pending[0].uploaded.meta);  // only exactly true counts
  EXPECT_FALSE(pending[0].uploaded.audio);
  EXPECT_EQ(pending[1].sampleId, u"a-newer");
  EXPECT_EQ(pending[2].sampleId, u"c-bad-date");  // an unreadable time reads as now
  EXPECT_EQ(pending[2].createdAt, _now);
  EXPECT_EQ(folders(), QStringList({"a-newer", "b-older", "c-bad-date"}));
}

TEST_F(TrainingOutboxTest, CapsRemoveOldTasksThenTheOldestWhileTooLarge) {
  TrainingOutbox staging(root());
  const QDateTime start = _now;
  const struct {
    const char* id;
    int daysAgo;
  } tasks[] = {{"expired", 31}, {"oldest", 3}, {"middle", 2}, {"newest", 1}};
  for (const auto& task : tasks) {
    _now = start.addDays(-task.daysAgo);
    stage(staging, QString::fromLatin1(task.id), 100);
  }
  _now = start;
  const auto sizeOf = [&](const char* id) {
    qint64 total = 0;
    for (const QFileInfo& file : QDir(QDir(root()).filePath(QString::fromLatin1(id))).entryInfoList(QDir::Files))
      total += file.size();
    return total;
  };

  // Without "expired" the rest exceed the cap by "oldest" alone.
  TrainingOutbox outbox(root(), sizeOf("middle") + sizeOf("newest"), 30 * 86'400);
  outbox.enforceCaps();
  EXPECT_EQ(folders(), QStringList({"middle", "newest"}));
}

}  // namespace training_outbox_test
