#include "jobs/recording_take_up.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "jobs/jobs_log.h"
#include "jobs/local_pipeline.h"
#include "jobs/recording_uploads_repo.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "recording/wav_header_repair.h"

namespace recording_take_up {

namespace {

void removeLogged(const QString& path, const char* what) {
  if (!QFile::exists(path) || QFile::remove(path)) return;
  qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] %1 not deleted: ").arg(QLatin1String(what)) + path;
}

// When the recording ended, as best known: the later of the draft's last write and its start plus
// the audio's length (a draft without words is written only at the start).
PreciseDateTime endOf(const RecordingDraft& draft, qint64 audioSeconds) {
  return PreciseDateTime(std::max(draft.updatedAt, draft.startedAt.addSecs(audioSeconds)));
}

}  // namespace

void removeStoredFiles(const QString& audioPath, bool keepAudio) {
  removeLogged(RecordingDraft::pathForAudio(audioPath), "draft of a stored recording");
  if (!keepAudio) removeLogged(audioPath, "audio of a stored recording");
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

  const QDir dir(folder);
  const QString audioPattern = RecordingUploadsRepo::anonymousLocalWavFileName(QStringLiteral("*"));
  const QString draftPattern = QFileInfo(RecordingDraft::pathForAudio(audioPattern)).fileName();
  QStringList ids;
  for (const QString& name : dir.entryList({audioPattern, draftPattern}, QDir::Files | QDir::NoSymLinks))
    ids << recordingIdOf(name);
  ids.sort();
  ids.removeDuplicates();

  Outcome out;
  for (const QString& id : std::as_const(ids)) {
    const QString audio = dir.filePath(id + QStringLiteral(".wav"));
    const QString draftPath = RecordingDraft::pathForAudio(audio);
    if (running(audio) || running(QDir::toNativeSeparators(audio))) continue;

    const bool keptByAJob = keptAudio.contains(QFileInfo(audio).fileName());
    if (keptByAJob || storedIds.contains(id)) {
      // The store took this visit and the process ended before its files went.
      if (QFile::exists(draftPath) || (!keptByAJob && QFile::exists(audio)))
        qCInfo(lcJobs).noquote() << QStringLiteral("🧹 [pipeline] files of a stored recording removed: ") + audio;
      removeStoredFiles(audio, keptByAJob);
      continue;
    }

    const bool hasFile = QFile::exists(audio);
    if (hasFile && wav_header_repair::repair(audio) == wav_header_repair::Outcome::repaired)
      qCInfo(lcJobs).noquote() << QStringLiteral("🔧 [pipeline] WAV header of a recording left behind repaired: ") + audio;
    const std::optional<RecordingDraft> draft = RecordingDraft::readFor(audio);
    if (!draft) {
      if (!hasFile) continue;  // a draft that does not read, beside no audio: nothing to go by
      qCWarning(lcJobs).noquote() << QStringLiteral("⚠️ [pipeline] a recording cut off by a crash is kept, with no "
                                                    "draft to make a job of: ") +
                                         audio;
      out.kept << audio;
      continue;
    }
    const qint64 audioBytes = hasFile ? QFileInfo(audio).size() - PcmAudioFormatRepo::kHeaderBytes : 0;
    const QString words = draft->transcript.trimmed();
    if (words.isEmpty() && audioBytes <= 0) {
      qCInfo(lcJobs).noquote() << QStringLiteral("🧹 [pipeline] a recording left behind with neither words nor "
                                                 "audio removed: ") +
                                      audio;
      removeLogged(draftPath, "draft of an empty recording");
      removeLogged(audio, "audio of an empty recording");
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
    // job does.
    fields.ownerUid = draft->ownerUid;
    if (audioBytes > 0) fields.audioPath = audio;
    LocalRecordingJob job = LocalPipeline::newJob(std::move(fields));
    job.createdAt = endOf(*draft, job.durationSec);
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
