#include "jobs/recording_take_up.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "base/errors/app_exception.h"
#include "base/files/file_identity.h"
#include "base/files/owner_only_file.h"
#include "base/files/set_aside.h"
#include "jobs/jobs_log.h"
#include "jobs/local_pipeline.h"
#include "jobs/recording_files.h"
#include "jobs/recording_removals.h"
#include "jobs/recording_uploads_repo.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "recording/wav_header_repair.h"

namespace recording_take_up {

namespace {

// When the recording ended, as best known: the later of the draft's last write and its start plus
// the audio's length (a draft without words is written only at the start). A draft whose times do
// not read goes by its audio: the file's last change, else its making plus its length, else the
// draft file's last change.
PreciseDateTime endOf(const RecordingDraft& draft, qint64 audioSeconds, const QString& audio, const QString& draftPath) {
  if (draft.startedAt.isValid()) return PreciseDateTime(std::max(draft.updatedAt, draft.startedAt.addSecs(audioSeconds)));
  const QFileInfo file(audio);
  if (file.exists() && file.lastModified().isValid()) return PreciseDateTime(file.lastModified());
  if (file.exists() && file.birthTime().isValid()) return PreciseDateTime(file.birthTime().addSecs(audioSeconds));
  return PreciseDateTime(QFileInfo(draftPath).lastModified());
}

// The draft of a recording, with the bytes it was read from: the newest whole one of its file and
// the copies a kill left of its rewrites (written whole, then killed before their rename), else its
// file as it reads.
struct FoundDraft {
  RecordingDraft::Read read;
  QByteArray bytes;
};
struct Drafts {
  std::optional<FoundDraft> used;
  std::optional<QByteArray> unread;  // the file's bytes, when it does not read whole
};
Drafts draftOf(const QString& draftPath) {
  const auto readFile = [](const QString& path, std::optional<QByteArray>* bytesRead) -> std::optional<FoundDraft> {
    // The app's own files only: a link of a draft's name is no draft.
    if (!file_identity::of(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    FoundDraft found;
    found.bytes = file.readAll();
    if (bytesRead) *bytesRead = found.bytes;
    std::optional<RecordingDraft::Read> read = RecordingDraft::read(found.bytes);
    if (!read) return std::nullopt;
    found.read = std::move(*read);
    return found;
  };
  Drafts out;
  std::optional<QByteArray> ownBytes;
  std::optional<FoundDraft> own = readFile(draftPath, &ownBytes);
  if (ownBytes && (!own || !own->read.whole)) out.unread = ownBytes;
  std::optional<FoundDraft> newest = own && own->read.whole ? own : std::nullopt;
  for (const QString& copy : owner_only_file::cutShortCopies(draftPath)) {
    std::optional<FoundDraft> found = readFile(copy, nullptr);
    if (!found || !found->read.whole) continue;
    if (!newest || found->read.draft.updatedAt > newest->read.draft.updatedAt) newest = std::move(found);
  }
  out.used = newest ? newest : own;
  return out;
}

}  // namespace

void removeStoredFiles(const QString& folder, const QString& audioPath, bool keepAudio, QStringList* refused) {
  // The draft first (with the copies a kill left of its rewrites), then the audio; what stays is
  // named for removal.
  recording_removals::removeOrMark(folder, audioPath, keepAudio, refused);
}

QString recordingIdOf(const QString& path) { return QFileInfo(path).completeBaseName(); }

Outcome takeUp(const QString& folder, const QList<LocalRecordingJob>& jobs,
               const std::function<bool(const QString& audioPath)>& running) {
  QSet<QString> storedIds;
  QSet<QString> keptAudio;  // file names of audio a stored job keeps
  for (const LocalRecordingJob& job : jobs) {
    if (job.recordingId) storedIds.insert(*job.recordingId);
    if (job.audioPath) keptAudio.insert(QFileInfo(*job.audioPath).fileName());
  }

  Outcome out;
  const std::optional<QString> root = recording_files::resolvedFolder(folder);
  if (!root) return out;
  const QDir dir(folder);
  // The recordings by the names of their files, regular files only (a copy kept aside of a draft
  // that could not be read whole is the user's, not a recording's).
  QStringList ids;
  for (const QString& name : QDir(*root).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    const std::optional<QString> audio = recording_files::audioNameOf(name);
    if (audio) ids << recordingIdOf(*audio);
  }
  ids.sort();
  ids.removeDuplicates();

  for (const QString& id : std::as_const(ids)) {
    const QString audio = dir.filePath(id + QStringLiteral(".wav"));
    const QString draftPath = RecordingDraft::pathForAudio(audio);
    if (running(audio) || running(QDir::toNativeSeparators(audio))) continue;
    // Files the app means to remove (a deleted visit's, one whose removal failed) are no visit.
    if (recording_removals::isMarked(audio)) continue;

    const bool keptByAJob = keptAudio.contains(QFileInfo(audio).fileName());
    if (keptByAJob || storedIds.contains(id)) {
      // The store took this visit and the process ended before its files went.
      if (QFile::exists(draftPath) || (!keptByAJob && QFile::exists(audio)))
        qCInfo(lcJobs).noquote() << QStringLiteral("🧹 [pipeline] files of a stored recording removed: ") + audio;
      removeStoredFiles(folder, audio, keptByAJob, &out.refused);
      continue;
    }

    // Only the app's own audio is a recording's (a folder or a link of its name is none).
    const bool hasFile = bool(file_identity::of(audio));
    if (!hasFile && !file_identity::of(draftPath)) {
      // Copies a kill left of the draft of a visit whose files went (a deleted visit): nothing of a
      // visit is left to take up.
      recording_removals::removeDraftCopies(folder, audio, &out.refused);
      continue;
    }
    if (hasFile && wav_header_repair::repair(audio) == wav_header_repair::Outcome::repaired)
      qCInfo(lcJobs).noquote() << QStringLiteral("🔧 [pipeline] WAV header of a recording left behind repaired: ") + audio;
    const Drafts drafts = draftOf(draftPath);
    const std::optional<FoundDraft>& found = drafts.used;
    if (!found) {
      if (!hasFile) {
        // Copies a kill left of a draft that is gone, beside no audio: nothing of a visit.
        recording_removals::removeDraftCopies(folder, audio, &out.refused);
        continue;
      }
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] a recording cut off by a crash is kept, with no "
                                                    "draft to make a job of: ") +
                                         audio;
      out.kept << audio;
      continue;
    }
    const RecordingDraft& draftRead = found->read.draft;
    const RecordingDraft* const draft = &draftRead;
    if (drafts.unread) {
      // The draft's bytes are kept aside before the job made of what read lets the draft go; while
      // they cannot be, the recording stays as it is.
      try {
        const std::optional<QString> owner =
            draft->ownerUid && !draft->ownerUid->isEmpty() ? draft->ownerUid : std::nullopt;
        const QString kept = set_aside::keep(set_aside::Source::file(draftPath, owner), *drafts.unread);
        qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] the draft of a recording cut off by a crash "
                                                      "could not be read whole; kept as it stood in ") +
                                           kept;
      } catch (const AppException& e) {
        qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] a recording cut off by a crash is not taken up "
                                                      "yet: its draft could not be read whole and not be kept aside: ") +
                                           e.message();
        continue;
      }
    }
    const qint64 audioBytes = hasFile ? QFileInfo(audio).size() - PcmAudioFormatRepo::kHeaderBytes : 0;
    const QString words = draft->transcript.trimmed();
    if (words.isEmpty() && audioBytes <= 0) {
      qCInfo(lcJobs).noquote() << QStringLiteral("🧹 [pipeline] a recording left behind with neither words nor "
                                                 "audio removed: ") +
                                      audio;
      recording_removals::removeOrMark(folder, audio, false, &out.refused);
      continue;
    }

    LocalJobFields fields;
    fields.rawTranscript = words;
    fields.languageTag = draft->languageTag;
    fields.asrModelId = draft->asrModelId;
    fields.durationSec = std::max<qint64>(0, audioBytes) / PcmAudioFormatRepo::kBytesPerSecond;
    fields.patientName = draft->patientName;
    fields.patientSsn = draft->patientSsn;
    // A draft of before drafts named their account goes to the first account signed in, as an old
    // job does; one whose owner does not read to no account (kOwnerUnreadable).
    fields.ownerUid = draft->ownerUid;
    if (audioBytes > 0) fields.audioPath = audio;
    LocalRecordingJob job = LocalPipeline::newJob(std::move(fields));
    job.createdAt = endOf(*draft, job.durationSec, audio, draftPath);
    job.recordingId = id;
    qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] a recording cut off by a crash becomes job %1 (%2): ")
                                           .arg(job.id, localJobStatusName(job.status)) +
                                       audio;
    out.jobs << std::move(job);
    out.takenUp << audio;
  }
  return out;
}

}  // namespace recording_take_up
