/*
 * Checks how a recording job and its store file turn into JSON text and back. Helpers build a
 * fully populated job, lay chosen members over a minimal stored object and feed whole payloads to
 * the reader. The tests then pin the exact text written, the round trip and the line between
 * damage that is tolerated, by a default or a dropped element, and damage that makes the whole
 * read throw. Timestamps go through the process time zone, so tests that depend on it set a scoped
 * zone before they build or read a job.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "base/errors/format_error.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/local_recording_job.h"
#include "support/scoped_time_zone.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace local_recording_job_test {

namespace {

using Json = nlohmann::ordered_json;
using Repo = LocalPipelinePreferencesRepo;

// The wall-clock parts are resolved in whatever zone is in force at the call. `micros` is the part
// below the millisecond, not the whole fraction: ms 512 with micros 345 reads back as microsecond
// 512345 of the second.
PreciseDateTime localTime(int y, int mo, int d, int h, int mi, int s, int ms, int micros = 0) {
  return PreciseDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime), micros);
}

TranscriptMark mark(int fdi, FindingType type, Surfaces surfaces, QString sentence, int start, int end) {
  TranscriptMark m;
  m.fdi = fdi;
  m.type = type;
  m.surfaces = std::move(surfaces);
  m.sentence = std::move(sentence);
  m.start = start;
  m.end = end;
  return m;
}

// A job with every field set, the way a signed, audited, amended job looks after a run.
LocalRecordingJob fullJob() {
  // The times are resolved anew on each call, so a test that switches zones must call this after
  // the switch. `error` keeps its default, which is why the expected text of the full job still
  // shows it as null.
  LocalRecordingJob job;
  job.id = QStringLiteral("7d1c2f0e-3b1a-4c55-9a8e-0f5d2b6c9e11");
  job.createdAt = localTime(2024, 5, 1, 14, 3, 22, 512, 345);
  job.rawTranscript = QStringLiteral("Karies 16 mesialt");
  job.patientName = QStringLiteral("Åsa Öberg");
  job.patientSsn = QStringLiteral("19790101-1234");
  job.durationSec = 754;
  job.correctedTranscript = QStringLiteral("Karies på 16 mesialt.");
  job.summary = QStringLiteral("Karies 16 M.");
  job.status = LocalJobStatus::done;
  job.completedAt = localTime(2024, 5, 1, 14, 9, 0, 0);
  // The audit is written in its own member order (not sorted).
  job.auditResult = VisitAuditResult{QStringLiteral("p1"), QStringLiteral("Bas"), localTime(2024, 5, 1, 14, 8, 30, 250),
                                     QStringLiteral("summary"),
                                     {{QStringLiteral("r1"), QStringLiteral("Tillstånd"), VisitAuditRuleStatus::warn,
                                       QStringLiteral("Diagnos saknas.")}}};
  job.auditSyncedAt = localTime(2024, 5, 1, 14, 9, 5, 1);
  // Zero milliseconds with 7 microseconds must come out as .000007. This catches a writer that
  // forgets to pad, or that looks only at the milliseconds when it decides how many digits to
  // print.
  job.signedAt = localTime(2024, 5, 1, 15, 0, 0, 0, 7);
  job.signedByUid = QStringLiteral("uidAnna");
  job.signedByName = QStringLiteral("Anna Berg");
  job.signedNoteText = QStringLiteral("Karies 16 M.");
  job.signedNoteSha256 = QStringLiteral("ab12");
  job.amendments = {NoteAmendment{QStringLiteral("a1"), QStringLiteral("Tillägg ett"), localTime(2024, 5, 2, 8, 0, 0, 5),
                                  QStringLiteral("uidAnna"), QStringLiteral("Anna Berg"), QStringLiteral("cd34")},
                    NoteAmendment{QStringLiteral("a2"), QStringLiteral("Tillägg två"), localTime(2024, 5, 2, 8, 0, 0, 6),
                                  QStringLiteral("uidBo"), QStringLiteral("Bo"), QStringLiteral("ef56")}};
  // The end offset 21 is the sentence's length in QString units. In UTF-8 it would be 22, because
  // "å" takes two bytes, so offsets must not be computed on the encoded text.
  job.odontogramMarks = {mark(16, FindingType::caries, {Surface::M}, QStringLiteral("Karies på 16 mesialt."), 0, 21)};
  job.savedMarkKeys = {QStringLiteral("16|caries|M")};
  // A mark key is tooth, type and surface letters joined by bars. A mark without surfaces keeps
  // the last bar, and dropping it would make the key match nothing.
  job.removedMarkKeys = {QStringLiteral("36|missing|")};
  job.turns = QList<TranscriptTurn>{{0, QStringLiteral("Karies på 16 mesialt."), 0.0, 2.5}, {1, QStringLiteral("Aj."), 2.5, 3.0}};
  job.speakerModelId = QStringLiteral("spk-1");
  job.audioPath = QStringLiteral("/tmp/a.wav");
  job.languageTag = QStringLiteral("sv");
  job.asrModelId = QStringLiteral("kb-whisper-small");
  job.asrSegments = QList<TranscriptTurn>{{-1, QStringLiteral("Karies 16 mesialt"), 0.0, 3.0}};
  job.trainingSampleId = QStringLiteral("s1");
  job.ownerUid = QStringLiteral("uidAnna");
  job.recordingId = QStringLiteral("anon_7d1c2f0e");
  return job;
}

// A stored job object with the given members laid over {"id": "j1"}.
Json stored(const char* members = "{}") {
  // A member that already exists is replaced in place, so passing an "id" overrides the valid one,
  // and new members are appended in the order given. The parsed members are held in a named
  // variable because items() only refers to its object, and a temporary could be gone before the
  // loop runs.
  Json job = Json::parse(R"({"id":"j1"})");
  const Json extra = Json::parse(members);
  for (const auto& [k, v] : extra.items()) job[k] = v;
  return job;
}

QList<LocalRecordingJob> read(const std::string& payload) {
  return Repo::jobsFromPayload(QString::fromStdString(payload));
}

}  // namespace

// The comparison is on dumped text, not on parsed objects, because ordered_json keeps insertion
// order and a moved key must fail the test. The times are written as local wall-clock time without
// an offset, so no zone has to be fixed here.
TEST(LocalRecordingJob, WrittenJobHasEveryKeyInTheStoresOrder) {
  LocalRecordingJob minimal;
  minimal.id = QStringLiteral("j1");
  minimal.createdAt = localTime(2024, 5, 1, 14, 3, 22, 512);
  minimal.rawTranscript = QStringLiteral("Karies 16");
  // Absent values of the first group are null; the optional group (turns …) is left out, but for
  // the owner, null when nobody was signed in.
  EXPECT_EQ(minimal.toJson().dump(),
            R"({"id":"j1","createdAt":"2024-05-01T14:03:22.512","rawTranscript":"Karies 16","patientName":"",)"
            R"("patientSsn":"","durationSec":0,"correctedTranscript":null,"summary":null,"status":"queued",)"
            R"("error":null,"completedAt":null,"auditResult":null,"auditSyncedAt":null,"signedAt":null,)"
            R"("signedByUid":null,"signedByName":null,"signedNoteText":null,"signedNoteSha256":null,)"
            R"("amendments":[],"odontogramMarks":[],"savedMarkKeys":[],"removedMarkKeys":[],"ownerUid":null})");

  // With all the optional members present, this fixes their place too: turns to trainingSampleId
  // come before ownerUid, and recordingId comes after it. It also shows the two time forms, three
  // fraction digits when there are no extra microseconds (.000) and six otherwise (.512345).
  EXPECT_EQ(fullJob().toJson().dump(),
            R"({"id":"7d1c2f0e-3b1a-4c55-9a8e-0f5d2b6c9e11","createdAt":"2024-05-01T14:03:22.512345",)"
            R"("rawTranscript":"Karies 16 mesialt","patientName":"Åsa Öberg","patientSsn":"19790101-1234",)"
            R"("durationSec":754,"correctedTranscript":"Karies på 16 mesialt.","summary":"Karies 16 M.",)"
            R"("status":"done","error":null,"completedAt":"2024-05-01T14:09:00.000",)"
            R"("auditResult":{"profileId":"p1","profileName":"Bas","generatedAt":"2024-05-01T14:08:30.250",)"
            R"("auditedSource":"summary","verdicts":[{"ruleId":"r1","ruleTitle":"Tillstånd","status":"warn",)"
            R"("motivation":"Diagnos saknas."}]},)"
            R"("auditSyncedAt":"2024-05-01T14:09:05.001","signedAt":"2024-05-01T15:00:00.000007",)"
            R"("signedByUid":"uidAnna","signedByName":"Anna Berg","signedNoteText":"Karies 16 M.",)"
            R"("signedNoteSha256":"ab12","amendments":[)"
            R"({"id":"a1","text":"Tillägg ett","createdAt":"2024-05-02T08:00:00.005","actorUid":"uidAnna",)"
            R"("actorName":"Anna Berg","sha256":"cd34"},)"
            R"({"id":"a2","text":"Tillägg två","createdAt":"2024-05-02T08:00:00.006","actorUid":"uidBo",)"
            R"("actorName":"Bo","sha256":"ef56"}],)"
            R"("odontogramMarks":[{"fdi":16,"type":"caries","surfaces":["M"],"sentence":"Karies på 16 mesialt.",)"
            R"("start":0,"end":21}],"savedMarkKeys":["16|caries|M"],"removedMarkKeys":["36|missing|"],)"
            R"("turns":[{"speaker":0,"label":"dentist","text":"Karies på 16 mesialt.","startSec":0.0,"endSec":2.5},)"
            R"({"speaker":1,"label":"patient","text":"Aj.","startSec":2.5,"endSec":3.0}],)"
            R"("speakerModelId":"spk-1","audioPath":"/tmp/a.wav","languageTag":"sv","asrModelId":"kb-whisper-small",)"
            R"("asrSegments":[{"speaker":-1,"label":"unknown","text":"Karies 16 mesialt","startSec":0.0,"endSec":3.0}],)"
            R"("trainingSampleId":"s1","ownerUid":"uidAnna","recordingId":"anon_7d1c2f0e"})");
}

TEST(LocalRecordingJob, StoreTextRoundTripsEveryFieldWithMicroseconds) {
  for (const char* zone : {"Europe/Stockholm", "America/Sao_Paulo", "UTC"}) {
    // Must come before fullJob(), whose times would otherwise be resolved in the previous zone and
    // then read back in this one.
    ScopedTimeZone tz(zone);
    const LocalRecordingJob job = fullJob();
    // The same job is given twice, so both entries carry one id. Getting two jobs back shows that
    // the reader does not merge entries by id, and the payload shows the comma between them.
    const QString payload = Repo::jobsPayloadFor({job, job});
    const QString jobText = QString::fromStdString(job.toJson().dump());
    EXPECT_EQ(payload, QStringLiteral(R"({"version":2,"jobs":[)") + jobText + u',' + jobText + QStringLiteral("]}")) << zone;
    const QList<LocalRecordingJob> back = Repo::jobsFromPayload(payload);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], job) << zone;
    EXPECT_EQ(back[0].createdAt.microsecondOfSecond(), 512345);
    EXPECT_EQ(back[0].signedAt->microsecondOfSecond(), 7);
    EXPECT_EQ(Repo::jobsPayloadFor(back), payload) << "a rewrite changes nothing, the audit object included";
  }
}

TEST(LocalRecordingJob, TimesAreReadAsLocalTime) {
  ScopedTimeZone tz("Europe/Stockholm");
  // A time with a Z suffix is converted, not just relabelled: Stockholm is at UTC+2 on 1 May, so
  // 12:03:22.512Z becomes 14:03:22.512 and is printed without a suffix.
  const auto job = LocalRecordingJob::fromJson(stored(R"({"createdAt":"2024-05-01T12:03:22.512Z","signedAt":"nope"})"));
  EXPECT_EQ(job.createdAt.dateTime().timeSpec(), Qt::LocalTime);
  EXPECT_EQ(job.createdAt.toIsoString(), "2024-05-01T14:03:22.512");
  EXPECT_EQ(job.signedAt, std::nullopt) << "an unreadable optional time is absent";
}

// The version number does not gate the read: 7 and a missing version are both accepted, although
// the writer puts 2. A missing or null "jobs" gives an empty list, and array elements that are not
// objects are skipped, so only the real job of the five elements counts.
TEST(LocalJobStoreFile, TopLevelShapes) {
  const std::string job = stored().dump();
  struct Case {
    std::string payload;
    int jobs;
  } cases[] = {
      {R"({"version":7,"jobs":[)" + job + "]}", 1},
      {R"({"jobs":[)" + job + "]}", 1},
      {R"({"version":1})", 0},
      {R"({"version":1,"jobs":null})", 0},
      {R"({"jobs":[5,"x",null,[],)" + job + "]}", 1},
      {R"({"jobs":[)", 0},  // cut short before its first job: nothing in it is lost
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.payload).size(), c.jobs) << c.payload;

  // A top value that is not an object is some other file, not an empty store.
  for (const std::string& bad : {std::string(R"({"jobs":{}})"), std::string("{\"jobs\""), std::string(""),
                                std::string(R"({"jobs":[{"id":5}]})"), std::string(R"({"jobs":[{"createdAt":"x"}]})"),
                                "[" + job + "]", std::string("42"), std::string("null"), std::string(R"("jobs")")}) {
    // EXPECT_THROW also accepts derived types, so these rows ask only for some AppException and
    // not for a particular one. An empty text and one cut off inside the first member both fail,
    // whereas a cut just after the opening of the jobs array was accepted above.
    EXPECT_THROW(read(bad), AppException) << bad;
  }
  // One unreadable job fails the whole read.
  EXPECT_THROW(read(R"({"jobs":[)" + job + R"(,{"id":"j2","durationSec":"12"}]})"), TypeError);
}

TEST(LocalJobStoreFile, AFormatErrorNamesNoStoredText) {
  try {
    // The comma between the two patient members is missing, so parsing stops right beside a name
    // and a personal number. The JSON library's own error text quotes what it last read, and
    // passing that text on unchanged would put patient data into the message.
    Repo::jobsFromBytes(QByteArrayLiteral(R"({"jobs":[{"id":"j1","patientName":"Åsa Öberg" "patientSsn":"19790101-1234"}]})"));
    // FAIL() returns from the test, and without it a read that wrongly succeeded would pass
    // unnoticed.
    FAIL() << "not JSON";
  } catch (const FormatError& e) {
    EXPECT_FALSE(e.message().contains(QStringLiteral("Öberg")) || e.message().contains(QStringLiteral("1234"))) << e.what();
  }
  // The byte 0xff never occurs in valid UTF-8. This has to go through jobsFromBytes, since
  // building a QString first would replace the bad byte before the reader saw it.
  EXPECT_THROW(Repo::jobsFromBytes(QByteArray("{\"jobs\":[{\"id\":\"\xff\"}]}")), FormatError) << "not UTF-8";
}

// No job may come back in a running state, as nothing is working on it after a load. An
// interrupted audit counts as done if a summary is present, even an empty one, and goes back to
// the queue if it is missing or null. A summary does not rescue a job that was still summarizing.
// Unknown, wrongly cased or non-string statuses are queued instead of failing the read.
TEST(LocalRecordingJob, RunningStatesComeBackAsAfterARestart) {
  struct Case {
    const char* members;
    LocalJobStatus expected;
  } cases[] = {
      {R"({"status":"correcting"})", LocalJobStatus::queued},
      {R"({"status":"summarizing","summary":"x"})", LocalJobStatus::queued},
      {R"({"status":"auditing","summary":"Karies 16."})", LocalJobStatus::done},
      {R"({"status":"auditing","summary":""})", LocalJobStatus::done},
      {R"({"status":"auditing","summary":null})", LocalJobStatus::queued},
      {R"({"status":"auditing"})", LocalJobStatus::queued},
      {R"({"status":"paused"})", LocalJobStatus::queued},
      {R"({"status":"Done"})", LocalJobStatus::queued},
      {R"({"status":3})", LocalJobStatus::queued},
      {R"({})", LocalJobStatus::queued},
      {R"({"status":"done"})", LocalJobStatus::done},
      {R"({"status":"failed","error":"Summarization returned no text"})", LocalJobStatus::failed},
      {R"({"status":"queued"})", LocalJobStatus::queued},
  };
  for (const auto& c : cases) EXPECT_EQ(LocalRecordingJob::fromJson(stored(c.members)).status, c.expected) << c.members;
}

TEST(LocalRecordingJob, MissingMembersTakeTheirDefaults) {
  // A null transcript is treated like a missing one and gives an empty string, whereas a null id
  // is an error.
  const LocalRecordingJob job = LocalRecordingJob::fromJson(stored(R"({"rawTranscript":null,"durationSec":12.9})"));
  EXPECT_EQ(job.id, "j1");
  EXPECT_EQ(job.createdAt, PreciseDateTime::fromMicrosSinceEpoch(0));
  EXPECT_EQ(job.createdAt.dateTime().timeSpec(), Qt::LocalTime);
  EXPECT_EQ(job.rawTranscript, "");
  EXPECT_EQ(job.patientName, "");
  EXPECT_EQ(job.durationSec, 12) << "the fraction is cut off";
  EXPECT_EQ(job.summary, std::nullopt);
  EXPECT_EQ(job.completedAt, std::nullopt);
  EXPECT_EQ(job.auditResult, std::nullopt);
  EXPECT_TRUE(job.amendments.isEmpty() && job.odontogramMarks.isEmpty() && job.savedMarkKeys.isEmpty());
  EXPECT_EQ(job.turns, std::nullopt);
  EXPECT_EQ(job.asrSegments, std::nullopt);
  // For these three members a value of the wrong kind counts as absent. That differs from the
  // mark, amendment and key lists, where a wrong container throws.
  const auto oddKinds = LocalRecordingJob::fromJson(stored(R"({"auditResult":"x","turns":"x","asrSegments":{}})"));
  EXPECT_EQ(oddKinds.auditResult, std::nullopt);
  EXPECT_EQ(oddKinds.turns, std::nullopt);
  EXPECT_EQ(oddKinds.asrSegments, std::nullopt);

  // In a newest-first list a job without a creation time comes last.
  const QString payload = QStringLiteral(R"({"jobs":[{"id":"old","createdAt":"1999-01-01T00:00:00.000"},)"
                                         R"({"id":"none"},{"id":"new","createdAt":"2024-05-01T08:00:00.000"}]})");
  QList<LocalRecordingJob> jobs = Repo::jobsFromPayload(payload);
  // The job without a time has the epoch, 1970, so it sorts below the one from 1999. It stands in
  // the middle of the payload, so the expected order cannot come from the stored order alone.
  std::stable_sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
  QStringList order;
  for (const auto& j : jobs) order << j.id;
  EXPECT_EQ(order, QStringList({"new", "old", "none"}));
}

TEST(LocalRecordingJob, MarkKeysAndEmbeddedRecords) {
  // Each list mixes usable elements with ones to be skipped. Of the five marks, tooth 99, type
  // "molar" and the bare string go, which leaves 16 and 36. The saved keys hold a number and a
  // repeat, and "16|caries|MO" equals the key of the first mark, so the older flag has only
  // "36|missing|" left to add.
  const auto job = LocalRecordingJob::fromJson(stored(R"({
    "odontogramMarks":[{"fdi":16,"type":"caries","surfaces":["M","O"],"sentence":"a","start":0,"end":1},
                       {"fdi":99,"type":"caries"}, {"fdi":36,"type":"molar"}, "16|caries|M",
                       {"fdi":36,"type":"missing","sentence":"b","start":2,"end":3}],
    "savedMarkKeys":["11|crown|", 5, "11|crown|", "16|caries|MO"],
    "marksSavedToChart":true,
    "removedMarkKeys":["x", "x", null, "y"],
    "amendments":[{"id":"a1","text":"t"}, {"text":"no id"}, {"id":"a3","text":null}, 7,
                  {"id":"a2","text":"u","createdAt":"igår"}],
    "turns":[{"speaker":0,"text":"a"}, {"speaker":1}, "x", {"speaker":1,"text":"b"}]
  })"));
  // Marks with an invalid tooth or type, and elements that are no objects, are dropped.
  ASSERT_EQ(job.odontogramMarks.size(), 2);
  EXPECT_EQ(job.odontogramMarks[1].key(), "36|missing|");
  // The older flag adds every read mark's key after the stored keys, without duplicates.
  EXPECT_EQ(job.savedMarkKeys.values(), QStringList({"11|crown|", "16|caries|MO", "36|missing|"}));
  // Repeats collapse to their first occurrence and the null is skipped, so the order of first
  // appearance is kept.
  EXPECT_EQ(job.removedMarkKeys.values(), QStringList({"x", "y"}));
  // An amendment needs both an id and a text, so a1 and a2 survive. A null text only drops the
  // entry, while a text of another kind, such as a number, fails the read.
  ASSERT_EQ(job.amendments.size(), 2);
  EXPECT_EQ(job.amendments[0].id, "a1");
  EXPECT_EQ(job.amendments[1].createdAt, PreciseDateTime::fromMicrosSinceEpoch(0)) << "an unreadable time gives the epoch";
  ASSERT_TRUE(job.turns);
  // The turn without a text and the bare string are dropped, leaving "a" and "b".
  EXPECT_EQ(job.turns->size(), 2);

  // With no stored key list, the flag alone must produce the keys, in the order of the marks.
  const auto twoMarks = LocalRecordingJob::fromJson(stored(R"({"marksSavedToChart":true,
    "odontogramMarks":[{"fdi":16,"type":"caries","surfaces":["M"]},{"fdi":46,"type":"crown"}]})"));
  EXPECT_EQ(twoMarks.savedMarkKeys.values(), QStringList({"16|caries|M", "46|crown|"}));
  EXPECT_TRUE(LocalRecordingJob::fromJson(stored(R"({"marksSavedToChart":false,
    "odontogramMarks":[{"fdi":16,"type":"caries"}]})")).savedMarkKeys.isEmpty());
  EXPECT_FALSE(twoMarks.toJson().contains("marksSavedToChart")) << "the older flag is never written";
}

// Each row puts one wrong member beside a valid id, so the failure can only come from that member.
// The last rows reach into nested records: a missing field there drops the element, but a field of
// the wrong kind is an error for the whole job.
TEST(LocalRecordingJob, MembersOfTheWrongKindFailTheRead) {
  const char* cases[] = {
      R"({"id":5})",
      R"({"id":null})",
      R"({"rawTranscript":5})",
      R"({"patientSsn":19790101})",
      R"({"summary":true})",
      R"({"error":{}})",
      R"({"signedNoteSha256":[]})",
      R"({"languageTag":1})",
      R"({"durationSec":"12"})",
      R"({"odontogramMarks":{}})",
      R"({"amendments":"x"})",
      R"({"savedMarkKeys":1})",
      R"({"removedMarkKeys":{}})",
      R"({"marksSavedToChart":"yes"})",
      R"({"odontogramMarks":[{"fdi":"16","type":"caries"}]})",
      R"({"amendments":[{"id":"a","text":5}]})",
      R"({"turns":[{"speaker":"0","text":"a"}]})",
      R"({"asrSegments":[{"text":1}]})",
  };
  for (const char* members : cases) EXPECT_THROW(LocalRecordingJob::fromJson(stored(members)), TypeError) << members;
  // stored() puts an id into its result by itself, so it has to be erased to test a job without
  // one.
  Json noId = stored();
  noId.erase("id");
  EXPECT_THROW(LocalRecordingJob::fromJson(noId), TypeError);
}

TEST(LocalRecordingJob, SpeakerTaggedTranscriptUsesTheSwedishLabels) {
  LocalRecordingJob job;
  EXPECT_EQ(job.speakerTaggedTranscript(), std::nullopt) << "no turns";
  // Negative speaker numbers mean that nobody was identified. If that holds for all turns there is
  // no tagged text at all, rather than a list of unknown speakers.
  job.turns = QList<TranscriptTurn>{{-1, QStringLiteral("a"), 0, 0}, {-2, QStringLiteral("b"), 0, 0}};
  EXPECT_EQ(job.speakerTaggedTranscript(), std::nullopt) << "no turn has a speaker";
  // Once one turn has a speaker, the unidentified ones are kept and labelled "Okänd". Numbers
  // above 1 appear unchanged, so speaker 2 is "Talare 2". These labels are separate from the
  // English ones stored in the JSON, such as "dentist".
  job.turns = QList<TranscriptTurn>{{0, QStringLiteral("Karies på 16."), 0, 1},
                                    {1, QStringLiteral("Aj."), 1, 2},
                                    {-1, QStringLiteral("Hm."), 2, 3},
                                    {2, QStringLiteral("Ja."), 3, 4},
                                    {11, QStringLiteral("Nej."), 4, 5}};
  EXPECT_EQ(job.speakerTaggedTranscript(),
            QStringLiteral("Tandläkare: Karies på 16.\nPatient: Aj.\nOkänd: Hm.\nTalare 2: Ja.\nTalare 11: Nej."));
}

// The names are part of the stored format, so both directions are checked against literal text.
// Renaming one would make jobs already stored with that status fall back to queued.
TEST(LocalRecordingJob, StatusNames) {
  const std::pair<LocalJobStatus, const char*> names[] = {
      {LocalJobStatus::queued, "queued"},     {LocalJobStatus::correcting, "correcting"},
      {LocalJobStatus::summarizing, "summarizing"}, {LocalJobStatus::auditing, "auditing"},
      {LocalJobStatus::done, "done"},         {LocalJobStatus::failed, "failed"}};
  for (const auto& [status, name] : names) {
    EXPECT_EQ(localJobStatusName(status), QLatin1String(name));
    EXPECT_EQ(localJobStatusFromName(QString::fromLatin1(name)), status);
  }
  // Matching is case-sensitive, and an unknown name gives no value instead of a default, so the
  // caller decides what to fall back to.
  EXPECT_EQ(localJobStatusFromName(u"Queued"), std::nullopt);
}

}  // namespace local_recording_job_test
