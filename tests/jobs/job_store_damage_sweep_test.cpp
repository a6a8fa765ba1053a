// A store written by the real job store, damaged byte by byte (a letter, a quote, a NUL byte, the
// byte deleted) and, a few times, several bytes at once; each time a start, one write through the
// real store, and a second start and write. Afterwards:
// - every visit the damage did not touch is listed as it was and is in the store as it was;
// - a visit the damage touched is its owner's, never another account's: listed as its owner's,
//   under a damaged name of its owner (no account's), or kept with no owner; nobody's (which the
//   first account signed in takes) only where it was;
// - a visit not listed whole (as it stood, or exactly as its damaged text says) is said, counted
//   (never fewer than there are), and the damaged bytes are in a copy beside the store;
// - the second start adds no file and changes no file's size.
// DR_DAMAGE_SWEEP=all, DR_DAMAGE_SWEEP_INPUTS and DR_DAMAGE_SWEEP_BYTES make the run longer
// (fuzz/README.md).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>
#include <nlohmann/json.hpp>

#include "jobs/job_owners.h"
#include "jobs/local_job_store.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace job_store_damage_sweep_test {

namespace {

using damage_sweep::bytesOf;
using damage_sweep::lay;

using Repo = LocalPipelinePreferencesRepo;

const QString kAnna = QStringLiteral("uidAnna");
const QString kBo = QStringLiteral("uidBo");

Repo repoIn(const QString& folder) {
  return Repo(Repo::Options{[folder]() -> Task<QString> { co_return folder; }});
}

PreciseDateTime at(int day) {
  return PreciseDateTime(QDateTime(QDate(2024, 5, day), QTime(14, 3, 22, 512), Qt::LocalTime), 345);
}

// Four visits of two accounts and of nobody, one with turns, marks, an amendment and an audit,
// one with no words that keeps its audio.
QList<LocalRecordingJob> seedJobs() {
  QList<LocalRecordingJob> jobs;
  for (int i = 0; i < 4; ++i) {
    LocalRecordingJob j;
    j.id = QStringLiteral("j%1").arg(i);
    j.createdAt = at(1 + i);
    j.rawTranscript = QStringLiteral("Karies 16.");
    j.patientName = QStringLiteral("Åsa Öberg");
    j.patientSsn = QStringLiteral("19790101-1234");
    j.durationSec = 60 + i;
    j.recordingId = QStringLiteral("anon_%1").arg(i);
    jobs << j;
  }
  jobs[0].ownerUid = kAnna;
  jobs[1].ownerUid = kBo;
  jobs[1].summary = QStringLiteral("Karies 16.");
  jobs[1].status = LocalJobStatus::done;
  jobs[1].turns = QList<TranscriptTurn>{{0, QStringLiteral("Hej."), 0.0, 1.5}, {1, QStringLiteral("Tack."), 1.5, 3.25}};
  TranscriptMark mark;
  mark.fdi = 16;
  mark.type = FindingType::caries;
  mark.surfaces = {Surface::M};
  mark.sentence = QStringLiteral("Karies 16.");
  mark.start = 0;
  mark.end = 10;
  jobs[1].odontogramMarks = {mark};
  jobs[1].amendments = {NoteAmendment{QStringLiteral("a1"), QStringLiteral("Mer."), at(6), kBo, QStringLiteral("Bo"),
                                      QStringLiteral("ef56")}};
  jobs[1].auditResult = VisitAuditResult{QStringLiteral("p1"), QStringLiteral("Bas"), at(6), QStringLiteral("summary"),
                                         {{QStringLiteral("r1"), QStringLiteral("Diagnos"), VisitAuditRuleStatus::pass,
                                           QStringLiteral("Ja.")}}};
  // jobs[2]: recorded while nobody was signed in.
  jobs[3].ownerUid = kAnna;
  jobs[3].status = LocalJobStatus::noWords;
  jobs[3].rawTranscript.clear();
  jobs[3].audioPath = QStringLiteral("/tmp/anon_3.wav");
  return jobs;
}

struct Seed {
  QList<LocalRecordingJob> jobs;
  QByteArray bytes;
  std::vector<std::pair<qsizetype, qsizetype>> ranges;  // of each job's text
};

Seed makeSeed() {
  Seed s;
  s.jobs = seedJobs();
  QTemporaryDir dir;
  LocalJobStore store(repoIn(dir.path()));
  runTask(store.save(s.jobs));
  s.bytes = bytesOf(Repo::nativeJobsFileInDirectory(dir.path()));
  for (const LocalRecordingJob& j : std::as_const(s.jobs)) {
    const QByteArray text = QByteArray::fromStdString(j.toJsonText());
    const qsizetype start = s.bytes.indexOf(text);
    EXPECT_GE(start, 0);
    s.ranges.emplace_back(start, start + text.size());
  }
  return s;
}

// What a folder holds: each file's name and size.
QMap<QString, qint64> snapshot(const QString& folder) {
  QMap<QString, qint64> out;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) out.insert(info.fileName(), info.size());
  return out;
}

struct Outcome {
  QList<LocalRecordingJob> listed;  // by the first start
  std::optional<LocalJobStore::Unreadable> said;
  QList<LocalRecordingJob> stored;  // in the store after the first write
  QList<QByteArray> copies;
  QMap<QString, qint64> afterFirst;
  QMap<QString, qint64> afterSecond;
};

LocalRecordingJob newVisit() {
  LocalRecordingJob j;
  j.id = QStringLiteral("new");
  j.createdAt = at(9);
  j.rawTranscript = QStringLiteral("Ny.");
  j.ownerUid = kAnna;
  return j;
}

Outcome startAndWrite(const damage_sweep::Damaged& damaged) {
  Outcome out;
  QTemporaryDir dir;
  const QString store = Repo::nativeJobsFileInDirectory(dir.path());
  lay(store, damaged.bytes);
  {
    LocalJobStore first(repoIn(dir.path()));
    try {
      out.listed = runTask(first.load());
    } catch (const std::exception&) {
    }
    out.said = first.unreadableAtLoad();
    QList<LocalRecordingJob> next = out.listed;
    next << newVisit();
    runTask(first.save(next));
  }
  try {
    out.stored = Repo::jobsFromBytes(bytesOf(store));
  } catch (const std::exception&) {
    ADD_FAILURE() << "the store written does not read";
  }
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files))
    out.copies << bytesOf(dir.filePath(name));
  out.afterFirst = snapshot(dir.path());
  {
    LocalJobStore second(repoIn(dir.path()));
    const QList<LocalRecordingJob> again = runTask(second.load());
    runTask(second.save(again));
  }
  out.afterSecond = snapshot(dir.path());
  return out;
}

bool libraryReadsWhole(const QByteArray& bytes) {
  try {
    const nlohmann::ordered_json top = nlohmann::ordered_json::parse(bytes.cbegin(), bytes.cend());
    return top.is_object() && top.size() == 2 && top.contains("jobs") && top.value("version", 0) == 2;
  } catch (const std::exception&) {
    return false;
  }
}

void check(const Seed& seed, const damage_sweep::Damaged& damaged, const Outcome& out) {
  const bool single = damaged.edits.size() == 1;
  const qsizetype first = damaged.edits.front().at;
  const qsizetype last = damaged.edits.back().at;
  // A job the damage did not reach: neither its text nor what stands between it and the job before
  // (a stray byte there joins it); with several edits, one wholly before or after all of them.
  const auto untouched = [&](qsizetype j) {
    const qsizetype begin = j == 0 ? seed.ranges[0].first : seed.ranges[size_t(j) - 1].second;
    const qsizetype end = seed.ranges[size_t(j)].second;
    return single ? !damaged.touches(begin, end) : (end <= first || begin > last);
  };
  QSet<QString> touchedOwners;  // the owners of the jobs the damage may have reached
  bool touchedUnowned = false;
  for (qsizetype j = 0; j < seed.jobs.size(); ++j) {
    if (untouched(j)) {
      EXPECT_TRUE(out.listed.contains(seed.jobs[j])) << "job " << j << " untouched, not listed as it was";
      EXPECT_TRUE(out.stored.contains(seed.jobs[j])) << "job " << j << " untouched, not stored as it was";
    } else if (seed.jobs[j].ownerUid) {
      touchedOwners.insert(*seed.jobs[j].ownerUid);
    } else {
      touchedUnowned = true;
    }
  }
  // No visit becomes another account's: what is listed is as it was, or a touched job's, with its
  // owner, without one (which only a visit recorded while nobody was signed in may be), or kept
  // with no owner that an account could be given.
  int shown = 0;
  for (const LocalRecordingJob& job : out.listed) {
    if (!job_owners::ownerUnreadable(job)) ++shown;
    if (seed.jobs.contains(job)) continue;
    if (job_owners::ownerUnreadable(job)) continue;
    if (job.ownerUid == kAnna || job.ownerUid == kBo) {
      EXPECT_TRUE(touchedOwners.contains(*job.ownerUid)) << job.id.toStdString() << " listed as another account's";
    } else if (job.ownerUid) {
      // A damaged name of its owner: no account's.
    } else {
      EXPECT_TRUE(touchedUnowned) << job.id.toStdString() << " listed as nobody's";
    }
  }
  // Every visit of the seed is listed whole: as it stood, or exactly as its damaged text says
  // (damage inside a value that reads as a value of its kind, which no reader can tell: its text,
  // or the same values where a number lost its point). Any other is listed only in part or hidden:
  // then the store's bytes as they stood are beside it, and the visits said are not fewer than
  // those not listed whole (unless their number is not known).
  std::vector<nlohmann::ordered_json> damagedJobs;
  try {
    const nlohmann::ordered_json top = nlohmann::ordered_json::parse(damaged.bytes.cbegin(), damaged.bytes.cend());
    if (top.is_object() && top.contains("jobs") && top["jobs"].is_array())
      for (const nlohmann::ordered_json& job : top["jobs"]) damagedJobs.push_back(job);
  } catch (const std::exception&) {
  }
  const auto asDamagedSays = [&](const LocalRecordingJob& job) {
    if (damaged.bytes.contains(QByteArray::fromStdString(job.toJsonText()))) return true;
    const nlohmann::ordered_json written = job.toJson();
    return std::find(damagedJobs.begin(), damagedJobs.end(), written) != damagedJobs.end();
  };
  int listedWhole = 0;
  for (const LocalRecordingJob& job : out.listed)
    if (!job_owners::ownerUnreadable(job) && (seed.jobs.contains(job) || asDamagedSays(job))) ++listedWhole;
  const int notWhole = std::max<int>(0, int(seed.jobs.size()) - listedWhole);
  if (notWhole > 0 || !libraryReadsWhole(damaged.bytes)) {
    EXPECT_TRUE(out.said && !out.said->keptIn.isEmpty()) << "nothing said";
    EXPECT_TRUE(out.copies.contains(damaged.bytes)) << "the bytes as they stood are not kept";
  }
  if (notWhole > 0 && out.said && (out.said->count > 0 || out.said->partly > 0 || out.said->countKnown)) {
    EXPECT_GE(out.said->count + out.said->partly, notWhole) << "fewer visits said than are not listed whole";
  }
  if (out.said && out.said->count > 0) {
    if (single) {
      EXPECT_EQ(out.said->count + shown, seed.jobs.size()) << "visits counted";
    } else {
      EXPECT_LE(out.said->count + shown, seed.jobs.size()) << "visits counted";
    }
  }
  EXPECT_LE(out.copies.size(), 1);
  EXPECT_EQ(out.afterSecond, out.afterFirst) << "the second start changed the folder";
}

}  // namespace

TEST(JobStoreDamageSweep, NoVisitIsLostOrGivenAwayWhateverByteIsDamaged) {
  const Seed seed = makeSeed();
  ASSERT_EQ(seed.ranges.size(), 4u);
  damage_sweep::Bounds bounds;
  bounds.severalBytes = 24;
  const int run = damage_sweep::sweep<Outcome>(
      seed.bytes, startAndWrite, [&](const damage_sweep::Damaged& d, const Outcome& o) { check(seed, d, o); }, bounds);
  EXPECT_GT(run, 200);
}

}  // namespace job_store_damage_sweep_test
