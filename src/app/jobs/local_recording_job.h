// One visit recorded on the device: the recognizer's transcript, the patient it was recorded for,
// and what the on-device pipeline and the user add to it (corrected transcript, note, chart marks,
// audit result, signature, amendments). The pipeline service changes its fields in place; each is
// stored under a key of the same name in the job store (LocalPipelinePreferencesRepo).
//
// A job with `signedAt` set is signed and locked: the note and its digest no longer change, and
// only amendments are added.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audits/visit_audit_records.h"
#include "base/time/precise_date_time.h"
#include "jobs/ordered_text_set.h"
#include "odontogram/transcript_mark.h"
#include "recording/note_amendment.h"
#include "recording/transcript_turn.h"

// Where a job stands, stored as its name.
enum class LocalJobStatus {
  queued,       // waiting for the language model (new, deferred, interrupted, or queued again)
  correcting,   // the run corrects the transcript (and extracts chart marks)
  summarizing,  // the run writes the note
  auditing,     // the run, or a manual audit, audits the visit
  done,         // the note exists; the job can be audited, signed and amended
  failed,       // the last run failed; `error` says why
  noWords,      // nothing was recognised: the job keeps the visit's audio (`audioPath`) for the user
};

QString localJobStatusName(LocalJobStatus status);
// None for a text that names no status.
std::optional<LocalJobStatus> localJobStatusFromName(QStringView name);

// A value the store's reader found written exactly as the writer writes it: a text made from a
// string without escapes (`data` and `size` its QString's), or a turn list whose every turn is in
// the writer's form (its QList's), and the value's bytes in the store (a string's quotes
// included). Writing that value gives exactly those bytes.
struct StoredVerbatimText {
  const void* data = nullptr;
  qsizetype size = 0;
  const char* begin = nullptr;
  const char* end = nullptr;
};

// A job's "turns" or "asrSegments" list as the store's reader hands it over: elements of the plain
// turn shape already made into turns, any other element kept as its JSON, in the list's order.
struct StoredTurnList {
  QList<TranscriptTurn> turns;  // the elements made into turns, in order
  // Every other element as its JSON, with the number of elements of `turns` before it.
  std::vector<std::pair<qsizetype, nlohmann::ordered_json>> others;
};
struct StoredTurnLists {
  // Set when the job's last member of that name is a list; its place in the job's JSON then holds an
  // empty list.
  std::optional<StoredTurnList> turns;
  std::optional<StoredTurnList> asrSegments;
  // The same for the long text members: set when the job's last member of that name is a string;
  // its place in the job's JSON then holds an empty string.
  std::optional<QString> rawTranscript;
  std::optional<QString> correctedTranscript;
  std::optional<QString> summary;
  std::optional<QString> signedNoteText;
  // The longer texts of the job read from strings without escapes (turn texts among them) and its
  // turn lists in the writer's form, in the order they were read.
  std::vector<StoredVerbatimText> verbatim;
  // Where the notes of "turns" and "asrSegments" stand in `verbatim`: their data is set to the
  // job's lists once the job is made from this.
  std::optional<size_t> turnsVerbatim;
  std::optional<size_t> asrSegmentsVerbatim;
};

struct LocalRecordingJob {
  QString id;  // random UUID version 4; the job's identity everywhere, also in cloud document ids
  PreciseDateTime createdAt;  // end of the recording, local time
  QString rawTranscript;      // the recognizer's final transcript, trimmed
  QString patientName;        // empty without a patient
  QString patientSsn;         // the personal identity number; empty without one
  qint64 durationSec = 0;     // whole seconds, the fraction cut off
  std::optional<QString> correctedTranscript;
  std::optional<QString> summary;  // the clinical note
  LocalJobStatus status = LocalJobStatus::queued;
  std::optional<QString> error;  // why the last run failed
  std::optional<PreciseDateTime> completedAt;
  std::optional<VisitAuditResult> auditResult;  // the last visit audit
  std::optional<PreciseDateTime> auditSyncedAt;  // none while the cloud mirror is outstanding
  std::optional<PreciseDateTime> signedAt;
  std::optional<QString> signedByUid;
  std::optional<QString> signedByName;
  std::optional<QString> signedNoteText;    // the note exactly as signed
  std::optional<QString> signedNoteSha256;  // 64 lowercase hexadecimal digits
  QList<NoteAmendment> amendments;          // in the order they were made
  QList<TranscriptMark> odontogramMarks;
  OrderedTextSet savedMarkKeys;    // keys of marks saved to the patient's chart
  OrderedTextSet removedMarkKeys;  // keys of marks the user removed; never brought back
  std::optional<QList<TranscriptTurn>> turns;  // only when the recording had more than one turn
  std::optional<QString> speakerModelId;       // only together with `turns`
  // The visit's audio, kept for the training-data capture (a job with the recognizer's windows,
  // `asrSegments`: the capture takes it, or it is deleted, once the note is written or the run
  // failed) or as the visit's own record (a visit with no words, one cut off by a crash), which
  // only deleting the job deletes. See `audioAwaitsTrainingCapture`.
  std::optional<QString> audioPath;
  std::optional<QString> languageTag;
  std::optional<QString> asrModelId;
  std::optional<QList<TranscriptTurn>> asrSegments;  // the recognizer's timed windows
  std::optional<QString> trainingSampleId;
  // The account that recorded the visit; none for a job stored before jobs had owners (or recorded
  // while nobody was signed in) until the pipeline gives it one (see LocalPipelineService); empty
  // (kOwnerUnreadable) for a job whose owner could not be read, which no account is ever given.
  // Only its owner sees and acts on a job.
  std::optional<QString> ownerUid;
  static inline const QString kOwnerUnreadable = QString(QLatin1String(""));
  // The recording the job was made from: the base name its audio and draft share ("anon_<id>"). A
  // recording whose job the store holds is no leftover: the start-up only removes its files.
  std::optional<QString> recordingId;

  bool isSigned() const { return signedAt.has_value(); }
  // Whether `audioPath` waits for the training capture rather than being the visit's own record.
  bool audioAwaitsTrainingCapture() const {
    return audioPath && status != LocalJobStatus::noWords && asrSegments && !asrSegments->isEmpty();
  }

  // When some turn has a speaker, the turns in order as "<Swedish label>: <text>", one a line
  // ("Tandläkare", "Patient", "Talare 2", "Okänd" for an unknown speaker); otherwise none.
  std::optional<QString> speakerTaggedTranscript() const;

  // The stored object: every key of the record in the store's order; absent values of the first
  // group are written as null, the optional group at the end (turns … recordingId) is left out when
  // absent, but for "ownerUid", written as null.
  nlohmann::ordered_json toJson() const;
  // The compact text of toJson(), byte for byte, made without building the tree.
  std::string toJsonText() const;
  // Whether toJsonText() would give exactly these bytes; checked without making the text. A text
  // of the job that is the next of `verbatim` (in the order read) and stands where it was read from
  // is taken as it stands.
  bool matchesJsonText(std::string_view text, const std::vector<StoredVerbatimText>& verbatim = {}) const;
  // Reads a stored object. Running states come back as after a restart: correcting and
  // summarizing as queued, auditing as done with a note and queued without. Throws TypeError for a
  // format error (an id that is not text, a text member of another kind, a list member that is no
  // list, …), also one inside an embedded mark, amendment or turn.
  static LocalRecordingJob fromJson(const nlohmann::ordered_json& json);
  // The same for a job whose turn lists the store's reader has read already.
  static LocalRecordingJob fromJson(const nlohmann::ordered_json& json, StoredTurnLists&& lists);

  friend bool operator==(const LocalRecordingJob& a, const LocalRecordingJob& b) = default;

 private:
  static LocalRecordingJob fromJsonWith(const nlohmann::ordered_json& json, StoredTurnLists* lists);
};
