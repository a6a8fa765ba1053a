/*
 * Runs the saving of transcript marks into a patient's chart against an emulated database. A save
 * takes the marks, a patient's identity number and a recording id, looks the patient up, gets a
 * findings repository from an injected factory and ends in a status with the keys it saved. Tests
 * seed patients and findings first, then compare stored documents, events and request counts with
 * the result. The last test swaps the emulator for a local server that leaves the findings
 * unanswered, and drives the time limit with fake timers.
 */
#include <gtest/gtest.h>

#include "findings_test_support.h"
#include "odontogram/odontogram_mark_save_repo.h"
#include "odontogram_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace odontogram_mark_save_repo_test {

using namespace std::chrono_literals;

namespace {

// The log test searches for the digits before the hyphen, and for "sexan" out of the sentence
// below, to show that neither ends up in a log line.
const char* kPersonalId = "19121212-1212";
const char* kSentence = "karies mesialt ocklusalt på sexan";

// The mark's range stays unset, since these tests compare only what reaches the chart: the key's
// parts, the sentence and the follow-up flag.
TranscriptMark markOf(int fdi, FindingType type, const char* surfaces, const QString& sentence, bool followUp = false) {
  TranscriptMark mark;
  mark.fdi = fdi;
  mark.type = type;
  mark.surfaces = parseSurfacesShorthand(QString::fromUtf8(surfaces));
  mark.sentence = sentence;
  mark.flagFollowUp = followUp;
  return mark;
}

// Reparsing into nlohmann::json, whose objects keep their keys sorted, lets two documents compare
// equal whatever order their fields came in. The order inside arrays still counts.
nlohmann::json sorted(const Json& json) { return nlohmann::json::parse(json.dump()); }

// The callbacks handed to the repository read the fixture's members when they are called, so a
// test changes the account by setting uid before a save.
class MarkSaveTest : public FindingsEmulatorTest {
 protected:
  OdontogramMarkSaveRepo saveRepo() {
    return OdontogramMarkSaveRepo(
        []() -> Task<std::optional<QString>> { co_return QStringLiteral("Dr Berg"); },
        [this](OdontogramMarkSaveRepo::FindingsRepositoryArgs args) {
          ++repositoriesMade;
          return std::make_unique<FindingsRepository>(args.patientPersonalId, args.actorProvider, options());
        },
        [this]() -> std::optional<ActorRepo::Account> {
          if (!uid) return std::nullopt;
          return ActorRepo::Account{*uid, QStringLiteral("berg@example.org"), std::nullopt};
        });
  }
  SaveMarksResult save(const QList<TranscriptMark>& marks, const QString& personalId, const QString& recordingId) {
    // A new repository for each save, so nothing it remembers can pass from one save to the next.
    // The named local outlives the coroutine that runTask drives.
    OdontogramMarkSaveRepo repo = saveRepo();
    return runTask(repo.saveTranscriptMarksToChart(marks, personalId, recordingId));
  }

  int repositoriesMade = 0;
};

}  // namespace

// A blank number is refused without a request, while an unknown one takes a lookup to find out;
// both end as patientNotFound.
TEST_F(MarkSaveTest, TheOutcomeOfASaveThatStoresNothing) {
  seedPatient("p1", kPersonalId);
  const QList<TranscriptMark> one = {markOf(16, FindingType::caries, "MO", kSentence)};
  struct Case {
    const char* name;
    QList<TranscriptMark> marks;
    QString personalId;
    bool signedIn;
    SaveMarksStatus status;
    bool queries;
  };
  const Case cases[] = {
      {"no marks", {}, kPersonalId, true, SaveMarksStatus::nothingToSave, false},
      {"blank identity number", one, " ", true, SaveMarksStatus::patientNotFound, false},
      {"unknown identity number", one, "19000101-0000", true, SaveMarksStatus::patientNotFound, true},
      {"signed out", one, kPersonalId, false, SaveMarksStatus::unauthenticated, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uid = c.signedIn ? std::optional<QString>("clinicA") : std::nullopt;
    // Both counters restart here, so each case is judged by its own save alone.
    requests = 0;
    repositoriesMade = 0;
    const SaveMarksResult result = save(c.marks, c.personalId, "r1");
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.savedKeys.isEmpty());
    EXPECT_EQ(requests > 0, c.queries) << requests << " requests";
    // The factory runs once even for a blank number or a signed-out user; only an empty list of
    // marks returns before it.
    EXPECT_EQ(repositoriesMade, c.marks.isEmpty() ? 0 : 1);
  }
  uid = QStringLiteral("clinicA");
  EXPECT_TRUE(collection("p1", "odontogram_findings").empty());
}

TEST_F(MarkSaveTest, MarksBecomeFindingsUnderStableIdsWithOneCreationTime) {
  seedPatient("p1", kPersonalId);
  const TranscriptMark caries = markOf(16, FindingType::caries, "MO", kSentence);
  const TranscriptMark missing = markOf(36, FindingType::missing, "", "sexan nere till vänster saknas");
  // The same key again, said differently and asking for a follow-up.
  const TranscriptMark again = markOf(16, FindingType::caries, "MO", "karies på sexan igen", true);

  const SaveMarksResult result = save({caries, missing, again}, kPersonalId, "2024/05/visit.m4a");
  EXPECT_EQ(result.status, SaveMarksStatus::saved);
  // One key is reported per mark, in the order given and with repeats: three marks here, though
  // only two findings are stored.
  EXPECT_EQ(result.savedKeys, (QStringList{"16|caries|MO", "36|missing|", "16|caries|MO"}));

  // An id is "odo_", the recording id with its slashes turned into underscores, and the mark's
  // key. A slash would split a Firestore path; the recordingId field keeps the original form.
  const QString cariesId = "odo_2024_05_visit.m4a_16|caries|MO";
  const QString missingId = "odo_2024_05_visit.m4a_36|missing|";
  // The expected creation time goes through Finding's own serialisation, so the comparison doesn't
  // depend on how a time is written.
  Finding stamp;
  stamp.createdAt = clock;
  const Json createdAt = stamp.toJson()["createdAt"];

  Json expected = Json::parse(R"({"id":"odo_2024_05_visit.m4a_36|missing|","fdi":36,"type":"missing",
      "surfaces":[],"createdBy":"clinicA","source":"voice","recordingId":"2024/05/visit.m4a",
      "utterance":"sexan nere till vänster saknas"})");
  expected["createdAt"] = createdAt;
  EXPECT_EQ(sorted(storedFinding("p1", missingId).value()), sorted(expected));

  const Json revised = storedFinding("p1", cariesId).value();
  EXPECT_EQ(revised.value("revision", 0), 2) << "the second mark of the key differs: an update";
  EXPECT_EQ(revised.value("utterance", ""), "karies på sexan igen");
  EXPECT_EQ(revised.value("flagFollowUp", false), true);
  EXPECT_EQ(revised["createdAt"], createdAt);
  EXPECT_EQ(revised.value("updatedByName", ""), "Dr Berg");

  const auto events = collection("p1", "finding_events");
  QStringList ids;
  for (const auto& [id, _] : events) ids << id;
  // An event id is the finding's id, its revision and the action. The caries finding has two, r1
  // for the first mark and r2 for the repeat; the list follows the ids, not the order of the
  // marks.
  EXPECT_EQ(ids, (QStringList{cariesId + "_r1_created", cariesId + "_r2_updated", missingId + "_r1_created"}));
  const Json created = doc_fields::toJson(DocValue(events.at(missingId + "_r1_created")));
  EXPECT_EQ(created.value("actorUid", ""), "clinicA");
  EXPECT_EQ(created.value("actorName", ""), "Dr Berg") << "the signature name names the actor";
  EXPECT_EQ(created.value("recordingId", ""), "2024/05/visit.m4a");

  // Saved again as it stands: nothing changes.
  EXPECT_EQ(save({missing}, kPersonalId, "2024/05/visit.m4a").status, SaveMarksStatus::saved);
  EXPECT_EQ(collection("p1", "finding_events").size(), 3u);
}

// Without a copy on the device the chart is ready before the database has answered: the save must
// still decide on what is stored, and a copy it cannot read does not stop it.
TEST_F(MarkSaveTest, TheSaveDecidesOnWhatTheDatabaseHolds) {
  // This has the id the first mark will get, but is already at revision 2 and carries a note. The
  // mark's sentence must not overwrite it.
  const Json revised = Json::parse(R"({"id":"odo_r1_16|caries|MO","fdi":16,"type":"caries","surfaces":["M","O"],
      "note":"deep","createdAt":"2024-04-01T10:00:00.000Z","createdBy":"clinicA","source":"voice",
      "recordingId":"r1","revision":2})");
  // Deletion is a flag on a document that stays in place, so the second mark meets it under the
  // same id and must not bring it back.
  const Json deleted = Json::parse(R"({"id":"odo_r1_36|missing|","fdi":36,"type":"missing","surfaces":[],
      "createdAt":"2024-04-01T10:00:00.000Z","createdBy":"clinicA","source":"voice","recordingId":"r1",
      "deleted":true})");
  const QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO", kSentence),
                                       markOf(36, FindingType::missing, "", "saknas")};
  struct Case {
    const char* name;
    std::optional<QString> cache;
  };
  const Case cases[] = {{"no copy on the device", std::nullopt}, {"an unreadable copy", QStringLiteral("[1, 2]")}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own patient, so what the first save leaves behind can't decide the second.
    const QString patient = QStringLiteral("p%1").arg(++n);
    const QString personalId = QStringLiteral("pn-%1").arg(n);
    seedPatient(patient, personalId);
    seedFinding(patient, revised);
    seedFinding(patient, deleted);
    if (c.cache) prefs.setString("odoFindings:clinicA:" + patient, *c.cache);

    const SaveMarksResult result = save(marks, personalId, "r1");
    EXPECT_EQ(result.status, SaveMarksStatus::saved);
    // Both keys count as saved although neither document changes: the marks are already accounted
    // for in the chart.
    EXPECT_EQ(result.savedKeys, (QStringList{"16|caries|MO", "36|missing|"}));
    EXPECT_EQ(sorted(storedFinding(patient, "odo_r1_16|caries|MO").value()), sorted(revised))
        << "a revised finding keeps its revision";
    EXPECT_EQ(sorted(storedFinding(patient, "odo_r1_36|missing|").value()), sorted(deleted))
        << "a deleted finding stays deleted";
    EXPECT_TRUE(eventIds(patient).isEmpty());
  }

  // A new mark on a chart whose copy cannot be read is stored.
  const SaveMarksResult added = save({markOf(17, FindingType::watch, "", "titta på sjuan")}, "pn-2", "r1");
  EXPECT_EQ(added.status, SaveMarksStatus::saved);
  EXPECT_TRUE(storedFinding("p2", "odo_r1_17|watch|").has_value());
}

TEST_F(MarkSaveTest, AWriteThatFailsIsAnErrorAndTheRetryWritesAgain) {
  seedPatient("p1", kPersonalId);
  const QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO", kSentence)};
  LogCapture log;

  // The rules change between saves on the same patient, so the retry starts from whatever the
  // refused write left behind.
  runTask(emulator->setRules(kReadOnly));
  const SaveMarksResult failed = save(marks, kPersonalId, "r1");
  EXPECT_EQ(failed.status, SaveMarksStatus::error);
  EXPECT_TRUE(failed.savedKeys.isEmpty());
  EXPECT_FALSE(storedFinding("p1", "odo_r1_16|caries|MO").has_value());

  runTask(emulator->setRules(kAllowAll));
  const SaveMarksResult retried = save(marks, kPersonalId, "r1");
  EXPECT_EQ(retried.status, SaveMarksStatus::saved);
  EXPECT_TRUE(storedFinding("p1", "odo_r1_16|caries|MO").has_value());
  // A single event at revision 1 shows that the failed attempt left no event and used up no
  // revision.
  EXPECT_EQ(eventIds("p1"), QStringList{"odo_r1_16|caries|MO_r1_created"});

  // A chart the save may not read.
  runTask(emulator->setRules(
      "rules_version = '2';\n"
      "service cloud.firestore { match /databases/{db}/documents {"
      " match /clinics/{c}/patients/{p} { allow read, write: if true; } } }"));
  // The rule matches patient documents but not the collections below them, so the patient is found
  // and reading the findings is refused.
  EXPECT_EQ(save(marks, kPersonalId, "r1").status, SaveMarksStatus::error);

  // Without this, an empty log would let the loop below pass without checking a line.
  EXPECT_FALSE(log.startingWith("mark save: ").isEmpty());
  for (const QString& line : log.messages()) {
    EXPECT_FALSE(line.contains("19121212")) << line.toStdString();
    EXPECT_FALSE(line.contains("sexan")) << line.toStdString();
  }
}

// The chart's findings never come: a peer that answers the patient lookup and nothing else.
TEST(MarkSaveHungPeer, ASaveThatCannotLearnTheStoredFindingsEndsInAnErrorAfterItsLimit) {
  HungFindingsPeer peer;
  LoopbackHttpServer& server = peer.server;
  FakeTimers& timers = peer.timers;
  const FindingsRepository::Options options = peer.options();
  OdontogramMarkSaveRepo saveRepo(
      []() -> Task<std::optional<QString>> { co_return std::nullopt; },
      [&](OdontogramMarkSaveRepo::FindingsRepositoryArgs args) {
        return std::make_unique<FindingsRepository>(args.patientPersonalId, args.actorProvider, options);
      },
      [] { return std::optional<ActorRepo::Account>(ActorRepo::Account{"clinicA", std::nullopt, std::nullopt}); });

  std::optional<SaveMarksResult> result;
  // The coroutine gets its pointers as parameters, which are kept in its frame. Captures would die
  // with the temporary lambda while the save is still suspended.
  [](OdontogramMarkSaveRepo* repo, std::optional<SaveMarksResult>* out) -> Task<void> {
    QList<TranscriptMark> marks = {markOf(16, FindingType::caries, "MO", kSentence)};
    *out = co_await repo->saveTranscriptMarksToChart(marks, kPersonalId, "r1");
  }(&saveRepo, &result);
  // Past the patient lookup: the findings are asked for and never come.
  ASSERT_TRUE(spinUntil([&] {
    // The patient lookup is the query on the clinic itself, so a request to any other path means
    // the save has moved on to the findings.
    for (const RecordedRequest& r : server.requests())
      if (!r.path().endsWith("/clinics/clinicA:runQuery")) return true;
    return false;
  }));
  EXPECT_TRUE(holdsFor(50, [&] { return !result; })) << "it waits for the stored findings";
  ASSERT_TRUE(spinUntil([&] {
    // Fake time moves in steps until the save gives up, so the test needn't know how long the
    // limit is.
    timers.advance(5s);
    return result.has_value();
  }));
  EXPECT_EQ(result->status, SaveMarksStatus::error);
  // No commit request was sent: a save that doesn't know the stored findings writes nothing over
  // them.
  for (const RecordedRequest& r : server.requests()) EXPECT_FALSE(r.path().endsWith(":commit"));
}

}  // namespace odontogram_mark_save_repo_test
