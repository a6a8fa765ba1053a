// The training outbox over a task file damaged as disks damage it: two samples staged by the real
// outbox, every byte of the first one's task.json in turn replaced by a letter, a quote, a NUL byte,
// or deleted (tests/support/damage_sweep.h); then a start (the listing and the caps, as the
// training service's start runs them) and one ordinary write (a sample staged). After each: both
// samples' folders hold every file they held, sealed audio included; a task that read whole is
// listed as it read, and one that did not is kept aside as it stood, named, and listed for nobody.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "base/files/set_aside.h"
#include "base/json/json_whole.h"
#include "base/time/app_clock.h"
#include "jobs/training_outbox_repo.h"
#include "support/damage_sweep.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace training_outbox_damage_sweep_test {

namespace {

using damage_sweep::bytesOf;
using damage_sweep::filesIn;

const QDateTime kNow(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC);

OutboxTask stage(TrainingOutbox& outbox, const QString& id, const QString& owner) {
  nlohmann::ordered_json index = nlohmann::ordered_json::object();
  index["lang"] = "sv";
  index["words"] = 42;
  return outbox.stage("sealed-audio-" + id.toUtf8(), R"({"v":1})", index, QStringLiteral("sv"), "sealed-meta",
                      owner, id);
}

bool ownerKnown(const QString& owner) { return owner == QLatin1String("uidAnna") || owner == QLatin1String("uidBo"); }

struct Outcome {
  QMap<QString, QByteArray> first;   // the damaged sample's folder
  QMap<QString, QByteArray> second;  // the other sample's folder
  QStringList listed;
  std::optional<OutboxTask> firstListed;
  QStringList keptAside;
};

}  // namespace

TEST(TrainingOutboxDamageSweep, ADamagedTaskDeletesNothingAndIsKeptAside) {
  AppClock::setNowForTesting([] { return kNow; });
  QTemporaryDir seedDir;
  ASSERT_TRUE(seedDir.isValid());
  const QString seedRoot = seedDir.filePath(QStringLiteral("training_outbox"));
  {
    TrainingOutbox outbox(seedRoot);
    stage(outbox, QStringLiteral("sample-1"), QStringLiteral("uidAnna"));
    stage(outbox, QStringLiteral("sample-2"), QStringLiteral("uidBo"));
  }
  const QMap<QString, QByteArray> firstSeed = filesIn(QDir(seedRoot).filePath(QStringLiteral("sample-1")));
  const QMap<QString, QByteArray> secondSeed = filesIn(QDir(seedRoot).filePath(QStringLiteral("sample-2")));
  const QByteArray task = firstSeed.value(QStringLiteral("task.json"));
  ASSERT_FALSE(task.isEmpty());

  const int run = damage_sweep::sweep<Outcome>(
      task,
      [&](const damage_sweep::Damaged& d) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("training_outbox"));
        for (const QString& sample : {QStringLiteral("sample-1"), QStringLiteral("sample-2")}) {
          QDir().mkpath(QDir(root).filePath(sample));
          const QMap<QString, QByteArray>& files = sample.endsWith(u'1') ? firstSeed : secondSeed;
          for (auto it = files.begin(); it != files.end(); ++it) {
            damage_sweep::lay(QDir(root).filePath(sample + u'/' + it.key()),
                              it.key() == QLatin1String("task.json") && sample.endsWith(u'1') ? d.bytes : it.value());
          }
        }
        Outcome out;
        TrainingOutbox outbox(root, TrainingOutbox::kByteCap, TrainingOutbox::kMaxAgeSeconds, &ownerKnown);
        outbox.enforceCaps();
        stage(outbox, QStringLiteral("sample-3"), QStringLiteral("uidAnna"));
        for (const OutboxTask& t : outbox.pending()) {
          out.listed << t.sampleId;
          if (t.sampleId == QLatin1String("sample-1")) out.firstListed = t;
        }
        out.keptAside = outbox.keptAside();
        for (QString& kept : out.keptAside) kept.replace(root, QStringLiteral("<root>"));
        out.first = filesIn(QDir(root).filePath(QStringLiteral("sample-1")));
        out.second = filesIn(QDir(root).filePath(QStringLiteral("sample-2")));
        return out;
      },
      [&](const damage_sweep::Damaged& d, const Outcome& out) {
        // Nothing of either sample went; the other one is listed as it was.
        for (auto it = firstSeed.begin(); it != firstSeed.end(); ++it)
          EXPECT_EQ(out.first.value(it.key()), it.key() == QLatin1String("task.json") ? d.bytes : it.value())
              << it.key().toStdString();
        for (auto it = secondSeed.begin(); it != secondSeed.end(); ++it)
          EXPECT_EQ(out.second.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(out.listed.contains(QStringLiteral("sample-2")));
        EXPECT_TRUE(out.listed.contains(QStringLiteral("sample-3")));
        if (out.firstListed) {
          // Listed: it read whole, as the library and the task's reader read it.
          const std::optional<nlohmann::ordered_json> json = json_whole::parse(d.bytes.toStdString());
          ASSERT_TRUE(json);
          EXPECT_TRUE(ownerKnown(out.firstListed->ownerUid));
          EXPECT_EQ(out.firstListed->sampleId, u"sample-1");
          EXPECT_EQ(out.first.size(), firstSeed.size()) << "no copy of a task that read whole";
          return;
        }
        // Not listed: kept aside as it stood, once, and named.
        QStringList copies;
        for (auto it = out.first.begin(); it != out.first.end(); ++it)
          if (set_aside::isCopyName(it.key())) {
            copies << it.key();
            EXPECT_EQ(it.value(), d.bytes) << "the task file as it stood";
          }
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(out.keptAside, QStringList{QStringLiteral("<root>/sample-1/") + copies[0]});
      },
      {.positions = 80, .severalBytes = 8});
  EXPECT_GT(run, 0);
  AppClock::setNowForTesting({});
}

}  // namespace training_outbox_damage_sweep_test
