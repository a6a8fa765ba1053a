// What Home says of a damaged job store counts every visit: a store of eight visits, three of them with
// long turn lists (where a damaged byte can make the rest of the document part of one visit's
// text), damaged at every byte of the turn lists and every few bytes elsewhere, each way a disk
// damages a byte. After the load, each visit whose text is in the file is listed (whole or in part)
// or counted among those not listed, and a load that lists some visit knows how many it does not.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "jobs/local_job_store.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_counts_sweep_test {

namespace {

using Repo = LocalPipelinePreferencesRepo;

Repo repoIn(const QString& folder) {
  return Repo(Repo::Options{[folder]() -> Task<QString> { co_return folder; }});
}

QList<LocalRecordingJob> seedJobs() {
  QList<LocalRecordingJob> jobs;
  for (int i = 0; i < 8; ++i) {
    LocalRecordingJob j;
    j.id = QStringLiteral("j%1").arg(i);
    j.createdAt = PreciseDateTime(QDateTime(QDate(2024, 5, 1 + i), QTime(14, 3, 22)), 0);
    j.rawTranscript = QStringLiteral("Karies 16.");
    j.patientName = QStringLiteral("Åsa Öberg");
    j.durationSec = 60 + i;
    j.ownerUid = QStringLiteral("uidAnna");
    jobs << j;
  }
  for (const int i : {0, 3, 7}) {
    // Texts with what the store's syntax is made of: a reader that reads them back as syntax
    // loses its place.
    jobs[i].turns = QList<TranscriptTurn>{{0, QStringLiteral("Hej, \"{16}\" [M], {\"id\":\"x\"},"), 0.0, 1.5},
                                          {1, QStringLiteral("Tack.\\ ]}, {\"rawTranscript\":\"\""), 1.5, 3.25},
                                          {0, QStringLiteral("Öppna."), 3.25, 4.0}};
    jobs[i].speakerModelId = QStringLiteral("titanet_small");
    jobs[i].asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("Hej. Tack."), 0.0, 3.25}};
  }
  return jobs;
}

struct Outcome {
  qsizetype listed = 0;  // visits listed, whole or in part, shown or kept with no owner (a damaged id is one too)
  std::optional<LocalJobStore::Unreadable> said;
};

}  // namespace

TEST(JobStoreCountsSweep, EveryVisitInTheFileIsListedOrCounted) {
  const QList<LocalRecordingJob> jobs = seedJobs();
  QByteArray seed;
  {
    QTemporaryDir dir;
    LocalJobStore store(repoIn(dir.path()));
    runTask(store.save(jobs));
    seed = damage_sweep::bytesOf(Repo::nativeJobsFileInDirectory(dir.path()));
  }
  // Every byte of each turn list, and every 7th byte elsewhere (every byte: DR_DAMAGE_SWEEP=all).
  const bool all = qEnvironmentVariable("DR_DAMAGE_SWEEP") == QLatin1String("all");
  std::vector<std::pair<qsizetype, qsizetype>> lists;
  for (qsizetype at = seed.indexOf("\"turns\":"); at >= 0; at = seed.indexOf("\"turns\":", at + 1))
    lists.emplace_back(at, seed.indexOf(']', at) + 2);
  for (qsizetype at = seed.indexOf("\"asrSegments\":"); at >= 0; at = seed.indexOf("\"asrSegments\":", at + 1))
    lists.emplace_back(at, seed.indexOf(']', at) + 2);
  ASSERT_EQ(lists.size(), 6u);
  const auto inAList = [&lists](qsizetype at) {
    return std::any_of(lists.begin(), lists.end(), [at](const auto& l) { return at >= l.first && at < l.second; });
  };
  // A load of the damaged store, and what it lists and says.
  const auto load = [](const damage_sweep::Damaged& damaged) {
    Outcome out;
    QTemporaryDir dir;
    damage_sweep::lay(Repo::nativeJobsFileInDirectory(dir.path()), damaged.bytes);
    LocalJobStore store(repoIn(dir.path()));
    try {
      out.listed = runTask(store.load()).size();
    } catch (const std::exception&) {
    }
    out.said = store.unreadableAtLoad();
    return out;
  };
  // Every visit is listed or counted; a load that lists some knows how many it does not.
  const auto check = [&jobs](const damage_sweep::Damaged&, const Outcome& out) {
    const int missing = std::max(0, int(jobs.size() - out.listed));
    if (missing == 0) return;
    ASSERT_TRUE(out.said) << "visits not listed, and nothing said";
    if (out.listed > 0) {
      EXPECT_TRUE(out.said->count > 0 || out.said->countKnown) << "visits listed, yet how many are not is not known";
    }
    if (out.said->count > 0 || out.said->countKnown) {
      EXPECT_GE(out.said->count, missing) << "fewer visits counted than are not listed (" << out.said->count << " of "
                                          << missing << ")";
    }
  };
  int run = 0;
  int failed = 0;
  for (qsizetype at = 0; at < seed.size() && failed < 5; ++at) {
    if (!all && !inAList(at) && at % 7 != 0) continue;
    for (const damage_sweep::Kind kind :
         {damage_sweep::Kind::letter, damage_sweep::Kind::quote, damage_sweep::Kind::nul, damage_sweep::Kind::deleted}) {
      damage_sweep::Damaged damaged;
      damaged.edits = {damage_sweep::Edit{at, kind}};
      damaged.bytes = damage_sweep::applied(seed, damaged.edits);
      SCOPED_TRACE(damaged.what());
      const int before = damage_sweep::failuresSoFar();
      check(damaged, load(damaged));
      ++run;
      if (damage_sweep::failuresSoFar() > before) ++failed;
    }
  }
  // Several bytes at once, near one another or anywhere.
  damage_sweep::Bounds several;
  several.positions = 1;
  several.severalBytes = 400;
  for (const damage_sweep::Damaged& damaged : damage_sweep::damagedVersions(seed, several)) {
    if (damaged.edits.size() < 2 || failed >= 5) continue;
    SCOPED_TRACE(damaged.what());
    const int before = damage_sweep::failuresSoFar();
    check(damaged, load(damaged));
    ++run;
    if (damage_sweep::failuresSoFar() > before) ++failed;
  }
  EXPECT_GT(run, 1000);
}

}  // namespace job_store_counts_sweep_test
