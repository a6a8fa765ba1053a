// The cloud recordings of one patient for the patient page: the signed-in user's newest backend
// jobs, each tied to the patient through its recording's patient link.
#include <QSet>

#include "base/errors/format_error.h"
#include "base/text/recording_name.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/storage/storage_client.h"
#include "cloud/storage/storage_json.h"
#include "cloud/storage/storage_miss_cache.h"
#include "cloud/storage/storage_paths.h"
#include "recordings/recordings_repo.h"
#include "schedule/patient_kv.h"

namespace {

// Serves both the order of the query and the check of the cursor; the two must name the same
// field, since paging resumes by it.
const QString kCreatedAt = QStringLiteral("created_at");

// A text field of a job: empty when missing or null; any other kind fails the page.
QString jobText(const FsDocumentSnapshot& job, const QString& field) {
  const DocValue* value = job.data().find(field);
  if (!value || value->isNull()) return {};
  if (!value->isString()) throw TypeError(QStringLiteral("the job field %1 is not text").arg(field));
  return value->toString();
}

// A time field of a job in local time: none when missing or null; any other kind fails the page.
std::optional<QDateTime> jobTime(const FsDocumentSnapshot& job, const QString& field) {
  const DocValue* value = job.data().find(field);
  if (!value || value->isNull()) return std::nullopt;
  if (!value->isTimestamp()) throw TypeError(QStringLiteral("the job field %1 is not a timestamp").arg(field));
  // Only the time zone of the value changes, not the moment it stands for.
  return value->toTime()->dateTime().toLocalTime();
}

}  // namespace

// Accepts a document as a starting point only if the jobs query could have returned it: an
// existing "jobs/<id>" of this user with a timestamp to order by. A deeper path such as
// "jobs/a/b/c" fails on its number of segments.
bool RecordingsRepo::isPatientPageCursor(const FsDocumentSnapshot& document, const QString& uid) {
  const QStringList segments = document.path().split(QLatin1Char('/'));
  if (segments.size() != 2 || segments.first() != QLatin1String("jobs") || !document.exists()) return false;
  const DocValue* created = document.data().find(kCreatedAt);
  return document.get(QStringLiteral("user_id")) == DocValue(uid) && created && created->isTimestamp();
}

Task<PatientRecordingsPage> RecordingsRepo::loadForPatientPage(std::optional<FsDocumentSnapshot> cursor,
                                                               const PatientKv& patient) {
  // Trimmed here because the id in the link is trimmed too, and the two are compared for equality.
  return loadPatientPage(std::move(cursor), patient.personalId.trimmed());
}

Task<PatientRecordingsPage> RecordingsRepo::loadPatientPage(std::optional<FsDocumentSnapshot> cursor,
                                                            QString personalId) {
  const std::optional<QString> uid = currentUid();
  if (!uid) co_return PatientRecordingsPage{};
  FsDatabase& db = _options.db ? *_options.db : FsDatabase::instance();
  FsQuery query = FsPaths::jobs(db)
                      .whereEqualTo(QStringLiteral("user_id"), *uid)
                      .orderBy(kCreatedAt, /*descending=*/true)
                      .limit(kPatientPageJobs);
  // A cursor that fails the check is ignored, so the page then starts again from the newest job.
  if (cursor && isPatientPageCursor(*cursor, *uid)) query = query.startAfter(*cursor);
  const FsQuerySnapshot jobs = co_await query.get();
  if (jobs.isEmpty()) co_return PatientRecordingsPage{};

  PatientRecordingsPage page;
  QSet<QString> taken;
  for (const FsDocumentSnapshot& job : jobs.docs) {
    // Moved on before the job is examined, so jobs that yield no recording are passed as well.
    // When the page fills early, the cursor rests on the job that filled it and the next page
    // starts right after that one.
    page.cursor = job;
    std::optional<PatientRecording> recording = co_await patientRecordingOfJob(job, *uid, personalId, &taken);
    if (recording) page.recordings << *recording;
    if (page.recordings.size() == kPatientPageSize) break;
  }
  page.hasMore = page.recordings.size() == kPatientPageSize;
  co_return page;
}

// Turns a job into a recording, or into no value when the job does not belong on this patient's
// page. The cheap tests on the job's own fields come first, then the patient link, and the
// existence checks run only for a match.
Task<std::optional<PatientRecording>> RecordingsRepo::patientRecordingOfJob(FsDocumentSnapshot job, QString uid,
                                                                             QString personalId, QSet<QString>* taken) {
  // All five fields are read before any test, so a field of the wrong kind fails the page even for
  // a job that would have been skipped.
  const QString summaryPath = jobText(job, QStringLiteral("summary_path"));
  const QString transcriptPath = jobText(job, QStringLiteral("transcript_path"));
  const QString status = jobText(job, QStringLiteral("status"));
  const std::optional<QDateTime> createdAt = jobTime(job, kCreatedAt);
  const std::optional<QDateTime> updatedAt = jobTime(job, QStringLiteral("updated_at"));

  const QString path = summaryPath.isEmpty() ? transcriptPath : summaryPath;
  if (path.isEmpty()) co_return std::nullopt;
  const QStringList parts = path.split(QLatin1Char('/'));
  // The path needs the user id first, a folder, and the file name last: "u1/x/visit.aac.json" has
  // three parts, while "u1/visit.json" is skipped.
  if (parts.size() < 3) co_return std::nullopt;
  QString audioFileName = parts.last();
  // Five is the length of ".json": "visit.aac.json" becomes "visit.aac", and a name without that
  // ending is kept as it is.
  if (audioFileName.endsWith(QLatin1String(".json"))) audioFileName.chop(5);
  const QString base = RecordingName::parse(parts.last());
  // Stops paths under another user's id, and spares the link request for a recording already on
  // this page.
  if (parts.first() != uid || taken->contains(base)) co_return std::nullopt;

  const StoragePaths paths(uid);
  const std::optional<QVariantMap> link =
      co_await storage_json::fetchJsonOrNull(storage().ref(paths.patientLink(base)), kPatientLinkMaxBytes, kMissLifetime);
  if (!link) co_return std::nullopt;
  const QString linkedId = link->value(QStringLiteral("social_security_number")).toString().trimmed();
  // The test for empty matters: without it, a link with no number would match a patient who has no
  // personal id.
  if (linkedId.isEmpty() || linkedId != personalId) co_return std::nullopt;
  // Recorded only after the link matched. Jobs come newest first, so a recording with several jobs
  // is shown through its newest one.
  taken->insert(base);

  PatientRecording recording;
  recording.audioFileName = audioFileName;
  recording.hasAudio = co_await objectExists(paths.audio(audioFileName));
  if (!transcriptPath.isEmpty()) recording.hasTranscript = co_await objectExists(transcriptPath);
  if (!summaryPath.isEmpty()) recording.hasSummary = co_await objectExists(summaryPath);
  recording.jobStatus = status;
  recording.createdAt = createdAt;
  recording.updatedAt = updatedAt;
  const QVariant nearest = link->value(QStringLiteral("nearest_booking_date"));
  // The date is optional: a missing, empty or unreadable one leaves the field unset, whereas a job
  // field of the wrong kind fails the page.
  if (nearest.typeId() == QMetaType::QString && !nearest.toString().isEmpty()) {
    const QDateTime parsed = QDateTime::fromString(nearest.toString(), Qt::ISODateWithMs);
    if (parsed.isValid()) recording.nearestBooking = parsed;
  }
  co_return recording;
}

// Asks for the object's metadata and not its content. Only "object-not-found" means false; other
// errors go on to the caller, so a failed request is not shown as a missing file.
Task<bool> RecordingsRepo::objectExists(QString path) {
  const StorageReference ref = storage().ref(path);
  if (StorageMissCacheRef::isKnownMissing(ref)) co_return false;
  try {
    co_await ref.getMetadata();
  } catch (const StorageClientException& e) {
    if (e.code() != QLatin1String("object-not-found")) throw;
    StorageMissCacheRef::markMissing(ref, kMissLifetime);
    co_return false;
  }
  co_return true;
}
