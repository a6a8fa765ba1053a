// The app removes only files it made, inside its own folder. The documents folder (the user's own
// Documents) holds, beside the app's recordings, user files of every name shape: "X.deleted" beside
// "X", ".deleted" alone, "X.draft", "X.writing-…", every name one letter away from the app's own,
// folders and links of the app's names, marks that are folders, links, empty (an earlier version's)
// or that name a file outside; visits name files outside the folder, by "..", by a link and by a
// full path. Through a start, the deletion of every visit and the next start: no entry the app did
// not make changes or goes, nothing outside the folder is touched, the app's own files of deleted
// visits go (a file the user put back under a marked name stays), and everything kept that a
// removal met is named on Home.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "base/files/data_folder_lock.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/recording_files.h"
#include "jobs/recording_removals.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "support/async_test.h"
#include "support/damage_sweep.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace own_files_only_sweep_test {

namespace {

using damage_sweep::lay;

const QString kAnna = QStringLiteral("uidAnna");

QString idOf(int n) { return QStringLiteral("anon_00000000-0000-4000-8000-0000000000%1").arg(n, 2, 10, QLatin1Char('0')); }

QByteArray wav(int seconds, char fill = '\0') {
  const QByteArray pcm(qsizetype(seconds) * PcmAudioFormatRepo::kBytesPerSecond, fill);
  return PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm;
}

QByteArray draftBytes(const QString& words) { return local_pipeline_harness::draftOf(words, kAnna).toJsonBytes(); }

// A recording as the recorder leaves it: its audio and its draft.
void layRecording(const QString& folder, int n) {
  lay(QDir(folder).filePath(idOf(n) + QStringLiteral(".wav")), wav(2));
  lay(QDir(folder).filePath(idOf(n) + QStringLiteral(".draft")), draftBytes(QStringLiteral("16 karies.")));
}

LocalRecordingJob visit(const QString& id, LocalJobStatus status = LocalJobStatus::done) {
  LocalJobFields fields = local_pipeline_harness::visit(QStringLiteral("16 karies."));
  fields.ownerUid = kAnna;
  LocalRecordingJob job = LocalPipeline::newJob(fields);
  job.id = id;
  job.status = status;
  job.summary = QStringLiteral("Karies 16.");
  // Its audio waits for the training capture, which takes it away: a removal too.
  job.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("16 karies."), 0.0, 2.0}};
  return job;
}

// Every entry under `root` (links not followed) as it stands: its kind and its bytes or target.
QMap<QString, QByteArray> entriesUnder(const QString& root) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    const QString relative = QDir(root).relativeFilePath(info.filePath());
    if (info.isSymLink())
      out.insert(relative, "link to " + info.symLinkTarget().toUtf8());
    else if (info.isDir())
      out.insert(relative, "folder");
    else
      out.insert(relative, "file " + QCryptographicHash::hash(damage_sweep::bytesOf(info.filePath()), QCryptographicHash::Sha256).toHex());
  }
  return out;
}

// The names of a file one letter away from `name`: each letter changed, left out, or one added.
QStringList oneLetterAway(const QString& name) {
  QStringList out;
  for (qsizetype i = 0; i < name.size(); ++i) {
    QString changed = name;
    changed[i] = name[i] == QLatin1Char('x') ? QLatin1Char('y') : QLatin1Char('x');
    out << changed << QString(name).remove(i, 1) << QString(name).insert(i, QLatin1Char('x'));
  }
  out << name + QLatin1Char('x') << name.toUpper();
  out.removeAll(name);
  out.removeDuplicates();
  return out;
}

struct Folder {
  Folder() {
    EXPECT_TRUE(QDir().mkpath(documents));
    EXPECT_TRUE(QDir().mkpath(outside));
  }
  QString in(const QString& name) const { return QDir(documents).filePath(name); }
  QString out(const QString& name) const { return QDir(outside).filePath(name); }

  QTemporaryDir root;
  const QString documents = root.filePath(QStringLiteral("Documents"));
  const QString outside = root.filePath(QStringLiteral("outside"));
};

// The pipeline as the application starts it over the folder, Anna signed in.
struct Started {
  explicit Started(const Folder& f) {
    EXPECT_EQ(data_folder_lock::claim(f.documents), data_folder_lock::Claim::held);
    h.signInAs(kAnna);
    LocalPipelineService::Options o = h.options();
    o.store = LocalPipelineHarness::storeIn(f.documents);
    service = std::make_unique<LocalPipelineService>(o);
    runTask(service->ensureLoaded());
    runTask(service->awaitPendingWrites());
    folder = f.documents;
  }
  ~Started() {
    runTask(service->flush());
    service.reset();
    data_folder_lock::release(folder);
  }
  LocalPipelineHarness h;
  std::unique_ptr<LocalPipelineService> service;
  QString folder;
};

}  // namespace

TEST(OwnFilesOnlySweep, NoFileTheAppDidNotMakeIsRemovedAndNothingOutsideItsFolderIsTouched) {
  Folder f;
  // The app's own: a visit's recording (1); a recording whose removal failed before, named by the
  // app's mark (2); one whose mark names files the user put back since (3); recordings beside a
  // mark that is a folder (4), a link to a mark that reads (5), an earlier version's empty mark (6),
  // a mark that names a file outside (7).
  for (int n = 1; n <= 7; ++n) layRecording(f.documents, n);
  const auto audioOf = [&f](int n) { return f.in(idOf(n) + QStringLiteral(".wav")); };
  const auto draftOf = [&f](int n) { return f.in(idOf(n) + QStringLiteral(".draft")); };
  ASSERT_TRUE(recording_removals::writeMark(audioOf(2), recording_files::ownFilesOf(audioOf(2), false)));
  ASSERT_TRUE(recording_removals::writeMark(audioOf(3), recording_files::ownFilesOf(audioOf(3), false)));
  ASSERT_TRUE(QDir().mkpath(recording_removals::markFor(audioOf(4))));
  lay(recording_removals::markFor(audioOf(4)) + QStringLiteral("/inside.txt"), "the user's");
  ASSERT_TRUE(recording_removals::writeMark(audioOf(5), recording_files::ownFilesOf(audioOf(5), false)));
  ASSERT_TRUE(QFile::rename(recording_removals::markFor(audioOf(5)), f.out(QStringLiteral("mark5"))));
  ASSERT_TRUE(QFile::link(f.out(QStringLiteral("mark5")), recording_removals::markFor(audioOf(5))));
  lay(recording_removals::markFor(audioOf(6)), QByteArray());
  lay(f.out(idOf(7) + QStringLiteral(".wav")), wav(1, '\1'));
  lay(recording_removals::markFor(audioOf(7)),
      QStringLiteral(R"({"files":[{"name":"../outside/%1.wav","identity":"x"}]})").arg(idOf(7)).toUtf8());
  // The user puts files back under the names mark 3 names: one written anew, one restored from a
  // copy with its old times.
  ASSERT_TRUE(QFile::remove(audioOf(3)));
  lay(audioOf(3), wav(3, '\3'));
  const QDateTime draftTime = QFileInfo(draftOf(3)).lastModified();
  const QByteArray draftKept = damage_sweep::bytesOf(draftOf(3));
  ASSERT_TRUE(QFile::remove(draftOf(3)));
  lay(draftOf(3), draftKept);
  {
    QFile restored(draftOf(3));
    ASSERT_TRUE(restored.open(QIODevice::ReadWrite));
    ASSERT_TRUE(restored.setFileTime(draftTime, QFileDevice::FileModificationTime));
  }

  // The user's files, of every name shape, beside them.
  const QStringList userNames{QStringLiteral("Rapport.pdf"), QStringLiteral("Rapport.pdf.deleted"),
                              QStringLiteral("Rapport.draft"), QStringLiteral("Rapport.pdf.writing-ABC123"),
                              QStringLiteral(".deleted"), QStringLiteral("X.draft"), QStringLiteral("X.writing-ABC123"),
                              QStringLiteral("X.draft.writing-ABC123"), QStringLiteral("anon_.wav"),
                              QStringLiteral("anon_.wav.deleted"), idOf(1) + QStringLiteral(".unreadable-20260302-084000.draft")};
  QStringList shapes = userNames;
  const QString own = idOf(1);
  for (const QString& name : QStringList{own + QStringLiteral(".wav"), own + QStringLiteral(".draft"),
                                          own + QStringLiteral(".draft.writing-ABC123"), own + QStringLiteral(".wav.deleted")})
    for (const QString& near : oneLetterAway(name))
      if (!recording_files::audioNameOf(near)) shapes << near;  // an app name is the app's
  shapes.removeDuplicates();
  for (const QString& name : std::as_const(shapes)) lay(f.in(name), "the user's " + name.toUtf8());
  // Folders and links under the app's names; files outside the folder, reached by "..", a link and
  // a full path; the files ".deleted" alone would name beside the folder.
  for (const QString& name : QStringList{idOf(20) + QStringLiteral(".wav"), idOf(20) + QStringLiteral(".draft"),
                                          idOf(21) + QStringLiteral(".draft.writing-ABC123")}) {
    ASSERT_TRUE(QDir().mkpath(f.in(name)));
    lay(f.in(name) + QStringLiteral("/inside.txt"), "the user's");
  }
  lay(f.out(QStringLiteral("l22.wav")), wav(2, '\2'));
  lay(f.out(QStringLiteral("l22.draft")), draftBytes(QStringLiteral("Utanför.")));
  ASSERT_TRUE(QFile::link(f.out(QStringLiteral("l22.wav")), f.in(idOf(22) + QStringLiteral(".wav"))));
  ASSERT_TRUE(QFile::link(f.out(QStringLiteral("l22.draft")), f.in(idOf(22) + QStringLiteral(".draft"))));
  lay(f.in(idOf(23) + QStringLiteral(".wav")), wav(2));  // the app's, its draft a link out
  ASSERT_TRUE(QFile::link(f.out(QStringLiteral("l22.draft")), f.in(idOf(23) + QStringLiteral(".draft"))));
  ASSERT_TRUE(QFile::link(f.out(QStringLiteral("l22.draft")), f.in(idOf(23) + QStringLiteral(".draft.writing-ABC123"))));
  ASSERT_TRUE(QFile::link(f.out(QStringLiteral("nowhere")), f.in(idOf(24) + QStringLiteral(".wav"))));
  for (int n : {30, 31, 32}) layRecording(f.outside, n);
  lay(f.root.filePath(QStringLiteral("Documents.draft")), "beside the folder");
  lay(f.root.filePath(QStringLiteral("Documents.draft.writing-ABC123")), "beside the folder");

  // Visits: one of the app's own recording; others whose audio or recording leads out of the folder
  // or to what the app did not make.
  LocalRecordingJob v1 = visit(QStringLiteral("v1"), LocalJobStatus::noWords);
  v1.audioPath = audioOf(1);
  v1.recordingId = idOf(1);
  LocalRecordingJob v2 = visit(QStringLiteral("v2"));
  v2.audioPath = f.documents + QStringLiteral("/../outside/") + idOf(30) + QStringLiteral(".wav");
  LocalRecordingJob v3 = visit(QStringLiteral("v3"));
  v3.recordingId = QStringLiteral("../outside/") + idOf(31);
  LocalRecordingJob v4 = visit(QStringLiteral("v4"), LocalJobStatus::failed);
  v4.audioPath = f.in(QStringLiteral("Rapport.pdf"));
  LocalRecordingJob v5 = visit(QStringLiteral("v5"));
  v5.audioPath = f.in(idOf(22) + QStringLiteral(".wav"));
  LocalRecordingJob v6 = visit(QStringLiteral("v6"));
  v6.audioPath = f.out(idOf(32) + QStringLiteral(".wav"));
  LocalRecordingJob v7 = visit(QStringLiteral("v7"));
  v7.audioPath = f.in(idOf(20) + QStringLiteral(".wav"));
  LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(f.documents, {v1, v2, v3, v4, v5, v6, v7});

  // What the app did not make: every entry of the folder but its recordings, and everything outside.
  QMap<QString, QByteArray> users = entriesUnder(f.documents);
  for (int n = 1; n <= 7; ++n)
    for (const QString& suffix : {QStringLiteral(".wav"), QStringLiteral(".draft"), QStringLiteral(".wav.deleted")})
      if (n != 3 || suffix == QStringLiteral(".wav.deleted")) users.remove(idOf(n) + suffix);
  users.remove(idOf(23) + QStringLiteral(".wav"));
  users.remove(LocalPipelinePreferencesRepo::kFileName);
  for (int n : {4, 5, 6, 7}) users.insert(idOf(n) + QStringLiteral(".wav.deleted"),
                                         entriesUnder(f.documents).value(idOf(n) + QStringLiteral(".wav.deleted")));
  const QMap<QString, QByteArray> outsideBefore = entriesUnder(f.outside);
  const auto besideFolder = [&f] {
    QMap<QString, QByteArray> out = entriesUnder(f.root.path());
    out.removeIf([](const auto& entry) { return entry.key().startsWith(QStringLiteral("Documents/")) || entry.key() == QStringLiteral("Documents"); });
    return out;
  };
  const QMap<QString, QByteArray> besideBefore = besideFolder();

  const auto untouched = [&](const char* phase) {
    SCOPED_TRACE(phase);
    const QMap<QString, QByteArray> now = entriesUnder(f.documents);
    for (auto it = users.cbegin(); it != users.cend(); ++it)
      EXPECT_EQ(now.value(it.key()), it.value()) << "the user's " << it.key().toStdString();
    EXPECT_EQ(besideFolder(), besideBefore) << "outside the folder";
  };
  const auto named = [](const LocalPipelineService& s, const QString& path) {
    const QString found = QFileInfo(path).absoluteFilePath();
    for (const QString& p : s.removalsRefused.value())
      if (QFileInfo(p).absoluteFilePath() == found || QDir::cleanPath(p) == QDir::cleanPath(path)) return true;
    return false;
  };
  // Marks that cannot be acted on, and the user's mark-shaped files: named on Home while there.
  QStringList unusable;
  for (int n : {3, 4, 5, 6, 7}) unusable << recording_removals::markFor(audioOf(n));
  for (const QString& name : std::as_const(shapes))
    if (name.endsWith(QLatin1String(".deleted")) && recording_files::isAudioName(name.chopped(8))) unusable << f.in(name);
  ASSERT_GT(unusable.size(), 6);

  {
    Started start(f);
    LocalPipelineService& s = *start.service;
    untouched("the start");
    EXPECT_FALSE(QFileInfo::exists(audioOf(2)));
    EXPECT_FALSE(QFileInfo::exists(draftOf(2)));
    EXPECT_FALSE(QFileInfo::exists(recording_removals::markFor(audioOf(2))));
    EXPECT_TRUE(QFileInfo::exists(recording_removals::markFor(audioOf(3)))) << "files the user put back keep their mark";
    for (int n : {4, 5, 6, 7}) {
      EXPECT_TRUE(QFileInfo::exists(audioOf(n)) && QFileInfo::exists(draftOf(n))) << "named by a mark that cannot be acted on: " << n;
    }
    for (const QString& mark : std::as_const(unusable)) EXPECT_TRUE(named(s, mark)) << "not named: " << mark.toStdString();
    for (const QString& path : {*v2.audioPath, *v4.audioPath, *v5.audioPath, *v6.audioPath, *v7.audioPath})
      EXPECT_TRUE(named(s, path)) << "a visit's audio the app does not remove, not named: " << path.toStdString();
    EXPECT_TRUE(s.filesNotRemoved.value().isEmpty());

    // Every visit deleted.
    for (const char* id : {"v1", "v2", "v3", "v4", "v5", "v6", "v7"}) {
      EXPECT_EQ(runTask(s.deleteJob(QString::fromLatin1(id))), JobDeletionOutcome::deleted) << id;
    }
    runTask(s.awaitPendingWrites());
    untouched("the deletion");
    EXPECT_FALSE(QFileInfo::exists(audioOf(1)));
    EXPECT_FALSE(QFileInfo::exists(draftOf(1)));
    for (const QString& path : QStringList{f.documents + QStringLiteral("/../outside/") + idOf(31) + QStringLiteral(".wav"),
                                            f.documents + QStringLiteral("/../outside/") + idOf(31) + QStringLiteral(".draft")})
      EXPECT_TRUE(named(s, path)) << "the recording a visit names outside, not named: " << path.toStdString();
    EXPECT_TRUE(s.jobs.value().isEmpty());
  }
  {
    Started next(f);
    untouched("the next start");
    EXPECT_EQ(recording_removals::pendingIn(f.documents, {}), QStringList());
    for (const QString& mark : std::as_const(unusable)) {
      EXPECT_TRUE(named(*next.service, mark)) << "not named: " << mark.toStdString();
    }
  }
  EXPECT_EQ(entriesUnder(f.outside), outsideBefore);
}

// A mark names the files it means by their identity: the app removes a file only while it is
// still that file; one written anew, restored or linked under the name is not it, and stays with
// the mark, which is named until the user decides. A mark of an earlier version, which names no
// file, removes nothing.
TEST(OwnFilesOnlySweep, AMarkRemovesOnlyTheFilesItNamed) {
  QTemporaryDir dir;
  const QString audio = dir.filePath(idOf(1) + QStringLiteral(".wav"));
  const QString draft = RecordingDraft::pathForAudio(audio);
  struct Case {
    const char* what;
    std::function<void()> change;  // after the mark is written
    bool audioGoes;
    bool draftGoes;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, true, true},
      {"the audio written anew", [&] { QFile::remove(audio); lay(audio, wav(2)); }, false, true},
      {"the draft restored with its old times",
       [&] {
         const QByteArray bytes = damage_sweep::bytesOf(draft);
         const QDateTime time = QFileInfo(draft).lastModified();
         QFile::remove(draft);
         lay(draft, bytes);
         QFile file(draft);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
       },
       true, false},
      {"the audio written over in place", [&] {
         QFile file(audio);
         ASSERT_TRUE(file.open(QIODevice::ReadWrite));
         file.write("RIFF");
       }, false, true},
      {"the audio a link now", [&] { QFile::remove(audio); QFile::link(dir.filePath(QStringLiteral("elsewhere.wav")), audio); }, false, true},
      {"an earlier version's empty mark", [&] { lay(recording_removals::markFor(audio), QByteArray()); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lay(dir.filePath(QStringLiteral("elsewhere.wav")), wav(1));
    lay(audio, wav(2));
    lay(draft, draftBytes(QStringLiteral("16 karies.")));
    ASSERT_TRUE(recording_removals::writeMark(audio, recording_files::ownFilesOf(audio, false)));
    c.change();
    const bool done = recording_removals::actOnMark(audio, false);
    EXPECT_EQ(!QFileInfo(audio).exists() && !QFileInfo(audio).isSymLink(), c.audioGoes);
    EXPECT_EQ(!QFileInfo::exists(draft), c.draftGoes);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere.wav"))));
    EXPECT_EQ(done, c.audioGoes && c.draftGoes) << "a mark is done with once its files are gone";
    EXPECT_EQ(QFileInfo::exists(recording_removals::markFor(audio)), !done) << "a mark stays while another file stands";
    EXPECT_EQ(recording_removals::unusableIn(dir.path()).isEmpty(), done) << "a mark that stays is named";
    QFile::remove(audio);
    QFile::remove(draft);
    QFile::remove(recording_removals::markFor(audio));
  }
}

}  // namespace own_files_only_sweep_test
