// A draft left by a crash beside its audio, written by the real draft writer and damaged byte by
// byte (a letter, a quote, a NUL byte, the byte deleted) and, a few times, several bytes at once;
// each time the take-up of a start and the store's write, then a second start. Afterwards:
// - a member of the draft the damage did not touch is in the visit made of it;
// - the visit is the account's that recorded it (as its name reads), or no account's; never nobody's,
//   which the first account signed in would take;
// - a visit made of less than the draft held, or none, leaves the draft's bytes on the disk: the
//   draft itself, or a copy beside it;
// - the second start adds no file and changes no file's size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "jobs/job_owners.h"
#include "jobs/local_job_store.h"
#include "jobs/recording_take_up.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace draft_damage_sweep_test {

namespace {

using damage_sweep::bytesOf;
using damage_sweep::lay;

using Repo = LocalPipelinePreferencesRepo;

const QString kAnna = QStringLiteral("uidAnna");
const QString kId = QStringLiteral("anon_00000000-0000-4000-8000-000000000041");

RecordingDraft seedDraft() {
  RecordingDraft d;
  d.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40, 1, 250));
  d.updatedAt = d.startedAt.addSecs(3);
  d.languageTag = QStringLiteral("sv");
  d.asrModelId = QStringLiteral("kb-small");
  d.patientName = QStringLiteral("Åsa Öberg");
  d.patientSsn = QStringLiteral("19790101-1234");
  d.transcript = QStringLiteral("16 karies mesialt.");
  d.ownerUid = kAnna;
  return d;
}

QMap<QString, qint64> snapshot(const QString& folder) {
  QMap<QString, qint64> out;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) out.insert(info.fileName(), info.size());
  return out;
}

struct Outcome {
  QList<LocalRecordingJob> stored;
  bool draftLeft = false;  // the draft file, as it was
  bool audioListed = false;
  QList<QByteArray> copies;
  QMap<QString, qint64> afterFirst;
  QMap<QString, qint64> afterSecond;
};

Repo repoIn(const QString& folder) {
  return Repo(Repo::Options{[folder]() -> Task<QString> { co_return folder; }});
}

// A start: the store's load, the take-up of what a crash left, the write, and the files of the
// visits stored removed, as the pipeline does.
void start(const QString& folder, Outcome* out) {
  LocalJobStore store(repoIn(folder));
  QList<LocalRecordingJob> jobs = runTask(store.load());
  const recording_take_up::Outcome found = recording_take_up::takeUp(folder, jobs, [](const QString&) { return false; });
  jobs << found.jobs;
  runTask(store.save(jobs));
  for (const QString& audio : found.takenUp) {
    const bool kept = std::any_of(jobs.begin(), jobs.end(), [&](const LocalRecordingJob& j) { return j.audioPath == audio; });
    recording_take_up::removeStoredFiles(folder, audio, kept);
  }
  if (out) out->audioListed = !found.kept.isEmpty();
}

Outcome startAndWrite(const damage_sweep::Damaged& damaged) {
  Outcome out;
  QTemporaryDir dir;
  const QString audio = dir.filePath(kId + QStringLiteral(".wav"));
  const QByteArray pcm(32000, '\1');
  lay(audio, PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
  const QString draft = RecordingDraft::pathForAudio(audio);
  lay(draft, damaged.bytes);
  start(dir.path(), &out);
  out.stored = Repo::readJobsFromDirectory(dir.path()).value_or(QList<LocalRecordingJob>());
  out.draftLeft = bytesOf(draft) == damaged.bytes;
  for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files))
    out.copies << bytesOf(dir.filePath(name));
  out.afterFirst = snapshot(dir.path());
  start(dir.path(), nullptr);
  out.afterSecond = snapshot(dir.path());
  return out;
}

// The bytes of a member, its name and value: [begin, end) in the seed.
std::pair<qsizetype, qsizetype> memberIn(const QByteArray& seed, const char* key) {
  const qsizetype begin = seed.indexOf(QByteArray(QByteArray("\"") + key + "\":"));
  qsizetype end = begin + qsizetype(std::strlen(key)) + 3;
  if (seed[end] == '"') {
    ++end;
    while (seed[end] != '"') end += seed[end] == '\\' ? 2 : 1;
  }
  while (seed[end] != ',' && seed[end] != '}') ++end;
  return {begin, end};
}

void check(const QByteArray& seed, const damage_sweep::Damaged& damaged, const Outcome& out) {
  const RecordingDraft original = seedDraft();
  const bool libraryReads = QJsonDocument::fromJson(damaged.bytes).isObject();
  const bool kept = out.copies.contains(damaged.bytes) || out.draftLeft;
  EXPECT_LE(out.stored.size(), 1);
  if (out.stored.isEmpty()) {
    EXPECT_TRUE(kept) << "no visit, and the draft is gone";
    EXPECT_TRUE(out.audioListed || out.draftLeft);
  } else {
    const LocalRecordingJob& job = out.stored[0];
    // Never nobody's, which the first account signed in would take; a damaged name of its owner
    // names nobody's account.
    EXPECT_TRUE(job.ownerUid.has_value()) << "given to whoever signs in first";
    const struct {
      const char* key;
      QString stored;
      QString wanted;
    } members[] = {{"patientName", job.patientName, original.patientName},
                   {"patientSsn", job.patientSsn, original.patientSsn},
                   {"transcript", job.rawTranscript, original.transcript},
                   {"ownerUid", job.ownerUid.value_or(QString()), *original.ownerUid}};
    bool less = false;
    for (const auto& m : members) {
      const auto [begin, end] = memberIn(seed, m.key);
      if (!damaged.touches(begin, end)) {
        EXPECT_EQ(m.stored, m.wanted) << m.key << " untouched";
      }
      less = less || m.stored != m.wanted;
    }
    if (less && !libraryReads) {
      EXPECT_TRUE(kept) << "less than the draft held, and its bytes are gone";
    }
    if (job_owners::ownerUnreadable(job)) {
      EXPECT_TRUE(kept) << "a visit of no account, and its draft is gone";
    }
    EXPECT_FALSE(out.draftLeft) << "the visit is stored, the draft stays";
  }
  EXPECT_LE(out.copies.size(), 1);
  EXPECT_EQ(out.afterSecond, out.afterFirst) << "the second start changed the folder";
}

}  // namespace

TEST(DraftDamageSweep, NoDraftIsLostOrGivenToAnotherAccountWhateverByteIsDamaged) {
  const QByteArray seed = seedDraft().toJsonBytes();
  damage_sweep::Bounds bounds;
  bounds.severalBytes = 16;
  const int run = damage_sweep::sweep<Outcome>(
      seed, startAndWrite, [&](const damage_sweep::Damaged& d, const Outcome& o) { check(seed, d, o); }, bounds);
  EXPECT_GT(run, 200);
}

}  // namespace draft_damage_sweep_test
