#include <gtest/gtest.h>

#include "base/errors/repo_failure.h"
#include "odontogram/findings_repository.h"
#include "findings_test_support.h"
#include "odontogram_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace findings_repository_test {

using namespace std::chrono_literals;

namespace {

// What a caller sees at the moment `load` completes.
struct AtLoad {
  RepoStatus status = RepoStatus::idle;
  QStringList tooth16;
};

Task<AtLoad> loadAndLook(FindingsRepository* repo) {
  co_await repo->load();
  co_return AtLoad{repo->status(), idsOf(repo->forFdi(16))};
}

Task<void> clearInto(FindingsRepository* repo, int fdi, QStringList* out) { *out = co_await repo->clearTooth(fdi); }

Task<void> counted(Task<void> task, int* done) {
  co_await std::move(task);
  ++*done;
}

// Three changes started the moment `load` completes, each counted in `done` when it completes;
// gives the tooth's findings at that moment.
Task<QStringList> loadThenChange(FindingsRepository* repo, Finding a, Finding b, Finding c, int* done) {
  co_await repo->load();
  const QStringList before = idsOf(repo->forFdi(16));
  detach(counted(repo->add(a), done), "test");
  detach(counted(repo->update(b), done), "test");
  detach(counted(repo->add(c), done), "test");
  co_return before;
}

// The visible findings of a tooth as id@revision.
QStringList chartOf(const FindingsRepository& repo, int fdi) {
  QStringList out;
  for (const Finding& f : repo.forFdi(fdi)) out << f.id + "@" + QString::number(f.revision);
  return out;
}

// JSON with its keys sorted, for comparing documents whatever order the server gives their fields.
nlohmann::json sorted(const Json& json) { return nlohmann::json::parse(json.dump()); }
std::optional<nlohmann::json> sorted(const std::optional<Json>& json) {
  if (!json) return std::nullopt;
  return sorted(*json);
}

// The failure `writesLanded` reports, or none when the writes landed.
std::optional<QString> landedFailure(FindingsRepository& repo) {
  try {
    runTask(repo.writesLanded());
    return std::nullopt;
  } catch (const RepoFailure& failure) {
    return failure.operation();
  }
}

const char* kPersonalId = "19121212-1212";

}  // namespace

// ---- Loading ----

TEST_F(FindingsEmulatorTest, LoadEndsWithoutAQueryWhenSignedOutOrTheNumberIsBlank) {
  seedPatient("p1", kPersonalId);
  struct Case {
    const char* name;
    bool signedIn;
    QString personalId;
    RepoStatus status;
    bool queries;
  };
  const Case cases[] = {
      {"signed out", false, kPersonalId, RepoStatus::unauthenticated, false},
      {"blank number", true, " \t ", RepoStatus::patientNotFound, false},
      {"unknown number", true, "19000101-0000", RepoStatus::patientNotFound, true},
      {"number with spaces around it", true, QStringLiteral("  ") + kPersonalId + " ", RepoStatus::ready, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uid = c.signedIn ? std::optional<QString>("clinicA") : std::nullopt;
    requests = 0;
    auto repo = repository(c.personalId);
    int notifications = 0;
    QObject::connect(repo.get(), &FindingsRepository::changed, [&] { ++notifications; });
    runTask(repo->load());
    EXPECT_EQ(repo->status(), c.status);
    EXPECT_EQ(repo->patientId(), c.status == RepoStatus::ready ? std::optional<QString>("p1") : std::nullopt);
    EXPECT_EQ(repo->currentUserUid(), uid);
    EXPECT_EQ(repo->currentUserIdOrAnonymous(), c.signedIn ? "clinicA" : "anonymous");
    EXPECT_GE(notifications, 2) << "loading, then the outcome";
    EXPECT_EQ(requests > 0, c.queries) << requests << " requests";
  }
}

TEST_F(FindingsEmulatorTest, WithoutACacheTheChartIsReadyAtOnceAndTheSnapshotFillsIt) {
  seedPatient("p1", kPersonalId);
  seedFinding("p1", Json::parse(R"({"id":"f1","fdi":16,"type":"caries","surfaces":["O"],
                                    "createdAt":"2024-04-01T10:00:00Z","createdBy":"clinicA","source":"manual"})"));
  auto repo = repository(kPersonalId);
  repo->setSessionDrafts({findingOf(R"({"id":"d1","fdi":16,"createdAt":"2024-05-01T10:00:00Z"})")});

  const AtLoad atLoad = runTask(loadAndLook(repo.get()));
  EXPECT_EQ(atLoad.status, RepoStatus::ready);
  EXPECT_EQ(atLoad.tooth16, QStringList{"d1"}) << "only the drafts until the snapshot arrives";

  ASSERT_TRUE(spinUntil([&] { return repo->forFdi(16).size() == 2; }));
  EXPECT_EQ(idsOf(repo->forFdi(16)), (QStringList{"d1", "f1"}));
  // The device's copy holds the stored findings, never the drafts.
  const auto cached = prefs.getString("odoFindings:clinicA:p1");
  ASSERT_TRUE(cached);
  EXPECT_EQ(sorted(Json::parse(cached->toStdString())), sorted(Json::array({Finding::fromJson(storedFinding("p1", "f1").value()).toJson()})));
}

TEST_F(FindingsEmulatorTest, TheCacheShowsTheChartUntilTheDatabaseAnswersAndAnUnreadableOneWaitsForIt) {
  seedPatient("p1", kPersonalId);
  seedFinding("p1", Json::parse(R"({"id":"f2","fdi":16,"createdAt":"2024-04-01T10:00:00Z"})"));
  const QString key = "odoFindings:clinicA:p1";

  prefs.setString(key, R"([{"id":"f1","fdi":16,"createdAt":"2024-01-01T10:00:00Z"}])");
  auto repo = repository(kPersonalId);
  const AtLoad atLoad = runTask(loadAndLook(repo.get()));
  EXPECT_EQ(atLoad.status, RepoStatus::ready);
  EXPECT_EQ(atLoad.tooth16, QStringList{"f1"});
  ASSERT_TRUE(spinUntil([&] { return idsOf(repo->forFdi(16)) == QStringList{"f2"}; })) << "the database wins";

  LogCapture log;
  prefs.setString(key, "[1, 2]");
  auto second = repository(kPersonalId);
  const AtLoad unreadable = runTask(loadAndLook(second.get()));
  EXPECT_EQ(unreadable.status, RepoStatus::loading);
  EXPECT_EQ(log.startingWith("_hydrateFromCache error: ").size(), 1);
  ASSERT_TRUE(spinUntil([&] { return second->status() == RepoStatus::ready; }));
  EXPECT_EQ(idsOf(second->forFdi(16)), QStringList{"f2"});
}

TEST_F(FindingsEmulatorTest, ASnapshotSkipsAnUnreadableDocumentAndHoldsEachUnderItsDocumentId) {
  seedPatient("p1", kPersonalId);
  seedFinding("p1", Json::parse(R"({"id":"good","fdi":16,"createdAt":"2024-04-01T10:00:00Z"})"));
  seedFinding("p1", Json::parse(R"({"id":"bad","fdi":"sixteen","utterance":"karies på sexan"})"));
  seedFinding("p1", Json::parse(R"({"id":"renamed","fdi":21,"createdAt":"2024-04-01T10:00:00Z"})"));
  runTask(owner->setDocument(patientPath("p1") + "/odontogram_findings/renamed", DocMap{{"id", "other"}},
                             /*merge=*/true));

  LogCapture log;
  auto repo = repository(kPersonalId);
  runTask(repo->load());
  ASSERT_TRUE(spinUntil([&] { return repo->stored().size() == 2; }));
  EXPECT_EQ(idsOf(repo->stored().values()), (QStringList{"good", "renamed"}));
  EXPECT_EQ(repo->forFdi(21).value(0).id, "renamed");
  EXPECT_EQ(repo->stored().find("other"), nullptr);
  const QStringList skipped = log.startingWith("skipping bad doc ");
  ASSERT_EQ(skipped.size(), 1);
  EXPECT_TRUE(skipped[0].startsWith("skipping bad doc bad: ")) << skipped[0].toStdString();
  for (const QString& line : log.messages()) {
    EXPECT_FALSE(line.contains(kPersonalId)) << line.toStdString();
    EXPECT_FALSE(line.contains("karies")) << line.toStdString();
  }
}

// ---- Mutations ----

TEST_F(FindingsEmulatorTest, MutationsWriteRevisionsAndEventsOnlyWhenTheChartChanges) {
  const Json f1rev1 = Json::parse(R"({"id":"f1","fdi":16,"type":"caries","surfaces":["M","O"],
      "createdAt":"2024-04-01T10:00:00.000Z","createdBy":"clinicA","source":"voice"})");
  Json f1rev2 = f1rev1;
  f1rev2["revision"] = 2;
  Json deleted = f1rev2;
  deleted["deleted"] = true;
  deleted["deletedAt"] = "2024-04-02T10:00:00.000Z";
  deleted["deletedBy"] = "u2";
  deleted["deletedByName"] = "Dr Ek";
  const Finding sameRev1 = Finding::fromJson(f1rev1);
  Finding voiceMod = sameRev1;
  voiceMod.surfaces = parseSurfacesShorthand(u"MOD");
  Finding manualMod = voiceMod;
  manualMod.source = FindingSource::manual;
  const Finding draft = findingOf(R"({"id":"d1","fdi":16,"createdAt":"2024-05-01T10:00:00Z"})");

  using Act = std::function<Task<void>(FindingsRepository&, QStringList*)>;
  const auto add = [](Finding f) -> Act { return [f](FindingsRepository& r, QStringList*) { return r.add(f); }; };
  const auto update = [](Finding f) -> Act {
    return [f](FindingsRepository& r, QStringList*) { return r.update(f); };
  };
  struct Case {
    const char* name;
    std::vector<Json> stored;
    QList<Finding> drafts;
    Act act;
    std::optional<Json> expected;  // the document afterwards (updatedAt checked apart)
    QStringList events;
    QStringList cleared = {};
    // The write `writesLanded` reports as failed; none: every write landed.
    std::optional<QString> notLanded = std::nullopt;
  };
  const auto updatedFrom = [](const Finding& f, int revision) {
    Json j = f.copyWith(revision).toJson();
    j["updatedBy"] = "clinicA";
    j["updatedByName"] = "Dr Berg";
    return j;
  };
  Json restored = f1rev2;
  restored["revision"] = 3;
  restored["deletedAt"] = deleted["deletedAt"];
  restored["deletedBy"] = "u2";
  restored["deletedByName"] = "Dr Ek";
  restored["updatedBy"] = "clinicA";
  restored["updatedByName"] = "Dr Berg";
  Json cleared = f1rev1;
  cleared["deleted"] = true;
  cleared["deletedBy"] = "clinicA";
  cleared["deletedByName"] = "Dr Berg";
  cleared["revision"] = 2;

  const Case cases[] = {
      {"equal but for the revision", {f1rev2}, {}, add(sameRev1), f1rev2, {}},
      {"voice against revision 1", {f1rev1}, {}, add(voiceMod), updatedFrom(voiceMod, 2), {"f1_r2_updated"}},
      {"voice against revision 2", {f1rev2}, {}, add(voiceMod), f1rev2, {}},
      {"manual against revision 2", {f1rev2}, {}, add(manualMod), updatedFrom(manualMod, 3), {"f1_r3_updated"}},
      {"update of an unknown id", {}, {}, update(sameRev1), f1rev1, {"f1_r1_created"}},
      {"add of a deleted finding", {deleted}, {}, add(manualMod), deleted, {}},
      // Deleted elsewhere: nothing is written, and the update is not counted as landed.
      {"update of a deleted finding", {deleted}, {}, update(manualMod), deleted, {}, {}, QStringLiteral("findings.update")},
      {"restore", {deleted}, {}, [](FindingsRepository& r, QStringList*) { return r.restore("f1"); }, restored,
       {"f1_r3_restored"}},
      {"restore of a finding that is not deleted", {f1rev2}, {},
       [](FindingsRepository& r, QStringList*) { return r.restore("f1"); }, f1rev2, {}},
      {"clear a tooth", {f1rev1}, {draft},
       [](FindingsRepository& r, QStringList* ids) { return clearInto(&r, 16, ids); }, cleared,
       {"f1_r2_clearedTooth"}, {"d1", "f1"}},
      {"clear a tooth of drafts only", {}, {draft},
       [](FindingsRepository& r, QStringList* ids) { return clearInto(&r, 16, ids); }, std::nullopt, {}, {"d1"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString patient = QStringLiteral("p%1").arg(++n);
    const QString personalId = QStringLiteral("pn-%1").arg(n);
    seedPatient(patient, personalId);
    for (const Json& doc : c.stored) seedFinding(patient, doc);

    auto repo = repository(personalId);
    repo->setSessionDrafts(c.drafts);
    runTask(repo->load());
    ASSERT_TRUE(spinUntil([&] { return repo->stored().size() == qsizetype(c.stored.size()); }));
    QStringList ids;
    runTask(c.act(*repo, &ids));
    EXPECT_EQ(landedFailure(*repo), c.notLanded);

    std::optional<Json> doc = storedFinding(patient, "f1");
    if (doc && !c.events.isEmpty() && c.events[0] != "f1_r1_created") {
      // The change's own time, in UTC.
      const QString stamp = QString::fromStdString(
          doc->value(c.events[0].endsWith("clearedTooth") ? "deletedAt" : "updatedAt", std::string()));
      EXPECT_EQ(PreciseDateTime::fromIsoString(stamp), clock);
      doc->erase(c.events[0].endsWith("clearedTooth") ? "deletedAt" : "updatedAt");
    }
    EXPECT_EQ(sorted(doc), sorted(c.expected));
    if (doc && c.expected) {
      EXPECT_EQ(sorted(Finding::fromJson(*doc).toJson()), sorted(*doc)) << "stored as the finding's JSON form";
    }
    EXPECT_EQ(eventIds(patient), c.events);
    EXPECT_EQ(ids, c.cleared);
    // The local chart holds what the database holds.
    const Finding* local = repo->stored().find("f1");
    EXPECT_EQ(local ? std::optional<int>(local->revision) : std::nullopt,
              c.expected ? std::optional<int>(c.expected->value("revision", 1)) : std::nullopt);
    if (!c.drafts.isEmpty() && !c.cleared.isEmpty()) {
      EXPECT_FALSE(repo->isDraft("d1")) << "the cleared draft left the session";
    }
  }
}

TEST_F(FindingsEmulatorTest, AnAddWritesTheFindingWithoutRevisionOneAndItsEventInTheSameCommit) {
  seedPatient("p1", kPersonalId);
  auto repo = repository(kPersonalId);
  runTask(repo->load());
  const Finding f1 = findingOf(R"({"id":"f1","fdi":26,"type":"restoration","surfaces":["D","O"],
      "createdAt":"2024-05-01T12:03:22.512345Z","createdBy":"clinicA","source":"voice","recordingId":"rec1",
      "utterance":"fyllning 26 DO"})");
  runTask(repo->add(f1));
  EXPECT_EQ(idsOf(repo->forFdi(26)), QStringList{"f1"}) << "the local change comes first";
  runTask(repo->writesLanded());

  const Json stored = storedFinding("p1", "f1").value();
  EXPECT_EQ(sorted(stored), sorted(f1.toJson()));
  EXPECT_FALSE(stored.contains("revision"));

  const auto events = collection("p1", "finding_events");
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events.begin()->first, "f1_r1_created");
  const DocMap& event = events.begin()->second;
  EXPECT_EQ(event.value("findingId"), DocValue("f1"));
  EXPECT_EQ(event.value("type"), DocValue("created"));
  EXPECT_EQ(event.value("atClient"), DocValue("2024-05-01T14:03:22.512345")) << "local time, microseconds";
  EXPECT_TRUE(event.value("atServer").isTimestamp()) << event.value("atServer").toDebugString().toStdString();
  EXPECT_EQ(event.value("actorUid"), DocValue("clinicA"));
  EXPECT_EQ(event.value("actorName"), DocValue("Dr Berg"));
  EXPECT_EQ(event.value("source"), DocValue("voice"));
  EXPECT_EQ(event.value("snapshot"),
            DocValue(DocMap{{"fdi", 26}, {"type", "restoration"}, {"surfaces", DocList{"D", "O"}},
                            {"flagFollowUp", false}}));
  EXPECT_EQ(event.value("recordingId"), DocValue("rec1"));
  EXPECT_EQ(event.value("utterance"), DocValue("fyllning 26 DO"));
  QStringList keys = event.keys();
  keys.sort();
  EXPECT_EQ(keys, (QStringList{"actorName", "actorUid", "atClient", "atServer", "findingId", "recordingId",
                               "snapshot", "source", "type", "utterance"}));
}

TEST_F(FindingsEmulatorTest, ASecondRepositoryOfThePatientSeesTheFirstOnesChange) {
  seedPatient("p1", kPersonalId);
  seedFinding("p1", Json::parse(R"({"id":"f0","fdi":11,"createdAt":"2024-05-01T10:00:00Z"})"));
  // Another device: its own client, so only its poll brings the change.
  auto otherRest = clientWithoutToken();
  FsDatabase otherDb(FsDatabase::Options{otherRest.get(), 30s, timers.factory()});
  auto first = repository(kPersonalId);
  auto second = repository(kPersonalId, &otherDb);
  runTask(first->load());
  runTask(second->load());
  ASSERT_TRUE(spinUntil([&] { return first->stored().size() == 1 && second->stored().size() == 1; }));

  // Listened to from before the write, as a poll already under way may bring the change while the
  // write is awaited; only a notice that shows the change counts.
  int notified = 0;
  QObject::connect(second.get(), &FindingsRepository::changed, [&] { notified += second->forFdi(46).size() == 1; });
  runTask(first->add(findingOf(R"({"id":"f1","fdi":46,"type":"crown","createdAt":"2024-05-01T10:00:00Z"})")));
  runTask(first->writesLanded());
  ASSERT_TRUE(tickUntil(timers, 30s, [&] { return second->forFdi(46).size() == 1; }));
  EXPECT_GE(notified, 1);
  EXPECT_EQ(second->forFdi(46)[0].type, FindingType::crown);
}

// ---- Faults mended ----

// Without a cache the chart is ready before the database has answered; a change made then must
// not take a stored finding for new.
TEST_F(FindingsEmulatorTest, AddAndUpdateBeforeTheFirstSnapshotDecideOnWhatTheDatabaseHolds) {
  seedPatient("p1", kPersonalId);
  const Json revised = Json::parse(R"({"id":"f1","fdi":16,"type":"caries","surfaces":["O"],
      "createdAt":"2024-04-01T10:00:00.000Z","createdBy":"clinicA","source":"manual","revision":2})");
  const Json deleted = Json::parse(R"({"id":"f2","fdi":17,"type":"watch","surfaces":[],
      "createdAt":"2024-04-01T10:00:00.000Z","createdBy":"clinicA","source":"manual","deleted":true})");
  seedFinding("p1", revised);
  seedFinding("p1", deleted);

  auto repo = repository(kPersonalId);
  Finding fromMark = Finding::fromJson(revised);
  fromMark.revision = 1;
  fromMark.source = FindingSource::voice;
  fromMark.surfaces = parseSurfacesShorthand(u"MO");
  Finding fromSheet = Finding::fromJson(revised);
  fromSheet.revision = 1;
  fromSheet.note = QStringLiteral("deep");
  Finding undeleted = Finding::fromJson(deleted);
  undeleted.deleted = false;
  undeleted.note = QStringLiteral("again");

  int done = 0;
  EXPECT_EQ(runTask(loadThenChange(repo.get(), fromMark, fromSheet, undeleted, &done)), QStringList{})
      << "no snapshot yet";
  ASSERT_TRUE(spinUntil([&] { return done == 3; }));
  runTask(repo->writesLanded());

  Json expected = fromSheet.copyWith(3).toJson();
  expected["updatedAt"] = storedFinding("p1", "f1").value().value("updatedAt", "");
  expected["updatedBy"] = "clinicA";
  expected["updatedByName"] = "Dr Berg";
  EXPECT_EQ(sorted(storedFinding("p1", "f1")), sorted(expected))
      << "the sheet's update revised it; the mark did not overwrite it";
  EXPECT_EQ(sorted(storedFinding("p1", "f2")), sorted(deleted)) << "a deleted finding does not come back";
  EXPECT_EQ(eventIds("p1"), QStringList{"f1_r3_updated"});
}

// A failed write puts the local state back before it is reported, so that making the same change
// again writes it (a polled watch sees no difference to report).
TEST_F(FindingsEmulatorTest, AFailedWriteIsReportedAfterItsChangeIsUndoneAndTheRetryLands) {
  const Json f1 = Json::parse(R"({"id":"f1","fdi":16,"type":"caries","surfaces":["O"],
      "createdAt":"2024-04-01T10:00:00.000Z","createdBy":"clinicA","source":"manual"})");
  const Finding added = findingOf(R"({"id":"f9","fdi":16,"type":"watch","createdAt":"2024-05-01T10:00:00Z",
      "source":"voice","utterance":"karies på sexan"})");
  Finding changed = Finding::fromJson(f1);
  changed.note = QStringLiteral("deep");

  using Act = std::function<Task<void>(FindingsRepository&)>;
  struct Case {
    const char* name;
    QString operation;
    Act act;
    QStringList atOnce;  // the tooth right after the change
    QString event;       // of the retry
  };
  const Case cases[] = {
      {"add", "findings.add", [&](FindingsRepository& r) { return r.add(added); }, {"f9@1", "f1@1"},
       "f9_r1_created"},
      {"update", "findings.update", [&](FindingsRepository& r) { return r.update(changed); }, {"f1@2"},
       "f1_r2_updated"},
      {"clear a tooth", "findings.clearTooth",
       [](FindingsRepository& r) -> Task<void> { co_await r.clearTooth(16); }, {}, "f1_r2_clearedTooth"},
  };
  LogCapture log;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString patient = QStringLiteral("p%1").arg(++n);
    const QString personalId = QStringLiteral("19121212-12%1").arg(n);
    seedPatient(patient, personalId);
    seedFinding(patient, f1);
    auto repo = repository(personalId);
    runTask(repo->load());
    ASSERT_TRUE(spinUntil([&] { return repo->stored().size() == 1; }));

    runTask(emulator->setRules(kReadOnly));
    QList<QStringList> seen;
    QObject::connect(repo.get(), &FindingsRepository::changed, [&] { seen << chartOf(*repo, 16); });
    runTask(c.act(*repo));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), c.atOnce) << "the change shows at once";
    EXPECT_EQ(landedFailure(*repo), c.operation);
    EXPECT_EQ(chartOf(*repo, 16), QStringList{"f1@1"}) << "put back before the failure was reported";
    EXPECT_EQ(sorted(Json::parse(prefs.getString("odoFindings:clinicA:" + patient)->toStdString())),
              sorted(Json::array({f1})))
        << "the device's copy is put back too";
    EXPECT_EQ(landedFailure(*repo), std::nullopt) << "a failure is reported once";

    runTask(emulator->setRules(kAllowAll));
    runTask(c.act(*repo));
    EXPECT_EQ(landedFailure(*repo), std::nullopt);
    EXPECT_EQ(eventIds(patient), QStringList{c.event});
  }
  EXPECT_FALSE(log.startingWith("_persistOne error: ").isEmpty());
  EXPECT_FALSE(log.startingWith("clearTooth commit error: ").isEmpty());
  for (const QString& line : log.messages()) {
    EXPECT_FALSE(line.contains("19121212")) << line.toStdString();
    EXPECT_FALSE(line.contains("sexan")) << line.toStdString();
  }
}

// The first snapshot never comes: a peer that takes the findings query and never answers.
TEST(FindingsRepositoryHungPeer, AnAddThatCannotLearnTheStoredFindingsIsReportedAsFailed) {
  HungFindingsPeer peer;
  LoopbackHttpServer& server = peer.server;
  FakeTimers& timers = peer.timers;
  const FindingsRepository::Options options = peer.options();
  FindingsRepository repo(kPersonalId, {}, options);

  runTask(repo.load());
  ASSERT_EQ(repo.status(), RepoStatus::ready);
  bool done = false;
  [](FindingsRepository* r, bool* d) -> Task<void> {
    co_await r->add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z"})"));
    *d = true;
  }(&repo, &done);
  EXPECT_TRUE(holdsFor(50, [&] { return !done; })) << "it waits for the first snapshot";
  timers.advance(5s);
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_EQ(landedFailure(repo), "findings.add");
  EXPECT_TRUE(repo.forFdi(16).isEmpty());
  for (const RecordedRequest& r : server.requests()) EXPECT_FALSE(r.path().endsWith(":commit"));

  // A chart closed while a change waits: the change ends without touching the closed chart.
  auto closing = std::make_unique<FindingsRepository>(kPersonalId, FindingsRepository::ActorProvider{}, options);
  runTask(closing->load());
  done = false;
  [](FindingsRepository* r, bool* d) -> Task<void> {
    co_await r->update(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z"})"));
    *d = true;
  }(closing.get(), &done);
  closing.reset();
  ASSERT_TRUE(spinUntil([&] { return done; }));
}

TEST_F(FindingsEmulatorTest, WritesStartedBeforeTheRepositoryIsDestroyedStillLand) {
  seedPatient("p1", kPersonalId);
  auto repo = repository(kPersonalId);
  runTask(repo->load());
  runTask(repo->add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z"})")));
  repo.reset();
  ASSERT_TRUE(spinUntil([&] { return eventIds("p1") == QStringList{"f1_r1_created"}; }));
  EXPECT_TRUE(storedFinding("p1", "f1"));
}

// A database peer whose commits never land and whose findings query answers with what the test
// says the database holds: a snapshot read before the chart's own write.
struct HeldWritesPeer : HungFindingsPeer {
  QByteArray findingsAnswer = "[]";

  HeldWritesPeer() {
    server.setHandler([this](const RecordedRequest& request) {
      if (request.path().endsWith("/clinics/clinicA:runQuery"))
        return ScriptedResponse::json(
            200, R"([{"document":{"name":"projects/demo-p/databases/(default)/documents/clinics/clinicA/patients/p1",)"
                 R"("fields":{"personalId":{"stringValue":"19121212-1212"}}}}])");
      if (request.path().endsWith("/patients/p1:runQuery")) return ScriptedResponse::json(200, findingsAnswer);
      ScriptedResponse silent;
      silent.silent = true;
      return silent;
    });
  }
};

TEST(FindingsRepositoryHeldWrites, ASnapshotReadBeforeTheWriteLandedKeepsTheChange) {
  HeldWritesPeer peer;
  FindingsRepository repo(kPersonalId, {}, peer.options());
  runTask(repo.load());
  ASSERT_TRUE(runTask(repo.firstSnapshot()));
  runTask(repo.add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z","note":"a"})")));
  ASSERT_EQ(repo.forFdi(16).size(), 1);

  // Someone else's finding arrives with a read that does not hold ours yet.
  peer.findingsAnswer =
      R"([{"document":{"name":"projects/demo-p/databases/(default)/documents/clinics/clinicA/patients/p1/)"
      R"(odontogram_findings/f2","fields":{"fdi":{"integerValue":"21"},)"
      R"("createdAt":{"stringValue":"2024-05-01T09:00:00Z"}}}}])";
  peer.timers.advance(30s);
  ASSERT_TRUE(spinUntil([&] { return !repo.forFdi(21).isEmpty(); }));
  ASSERT_EQ(repo.forFdi(16).size(), 1) << "the unlanded change stays";

  // A change on top of it starts from it: an update, not a second creation.
  runTask(repo.add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z","note":"b"})")));
  ASSERT_EQ(repo.forFdi(16).size(), 1);
  EXPECT_EQ(repo.forFdi(16).front().revision, 2);
}

// Two writes of one finding sent side by side could land in either order, and the older state would
// stay stored: a write goes out only once the one before it has ended.
TEST(FindingsRepositoryHeldWrites, AWriteGoesOutOnlyAfterTheOneBeforeItHasEnded) {
  HeldWritesPeer peer;
  FindingsRepository repo(kPersonalId, {}, peer.options());
  runTask(repo.load());
  ASSERT_TRUE(runTask(repo.firstSnapshot()));
  runTask(repo.add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z","note":"a"})")));
  runTask(repo.add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T10:00:00Z","note":"b"})")));
  const auto commits = [&] {
    int n = 0;
    for (const RecordedRequest& r : peer.server.requests()) n += r.path().endsWith(":commit") ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(spinUntil([&] { return commits() == 1; }));
  EXPECT_TRUE(holdsFor(100, [&] { return commits() == 1; })) << "the second write waits for the held first one";
}

// "Healthy" and "Restore" pressed while the chart still shows the device's copy: they act on what
// the database holds once it has answered, never write the older copy back over a newer change
// made on another device.
TEST_F(FindingsEmulatorTest, ClearingAToothAndRestoringWaitForTheDatabasesFindings) {
  seedPatient("p1", kPersonalId);
  // Another device revised f1 and brought f2 back since this device kept its copy.
  seedFinding("p1", Json::parse(R"({"id":"f1","fdi":16,"type":"caries","createdAt":"2024-04-01T10:00:00Z",
      "source":"manual","revision":3,"note":"newer"})"));
  seedFinding("p1", Json::parse(R"({"id":"f2","fdi":17,"type":"watch","createdAt":"2024-04-01T10:00:00Z",
      "source":"manual","revision":2,"note":"back"})"));
  prefs.setString("odoFindings:clinicA:p1",
                  R"([{"id":"f1","fdi":16,"type":"caries","createdAt":"2024-04-01T10:00:00Z","note":"old"},)"
                  R"( {"id":"f2","fdi":17,"type":"watch","createdAt":"2024-04-01T10:00:00Z","deleted":true}])");
  auto repo = repository(kPersonalId);
  const AtLoad atLoad = runTask(loadAndLook(repo.get()));
  ASSERT_EQ(atLoad.status, RepoStatus::ready) << "the device's copy shows";

  runTask(repo->restore(QStringLiteral("f2")));
  EXPECT_EQ(runTask(repo->clearTooth(16)), QStringList{"f1"});
  EXPECT_EQ(landedFailure(*repo), std::nullopt);
  const std::optional<Json> f1 = storedFinding("p1", "f1");
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->value("revision", 0), 4) << "cleared on top of the other device's revision";
  EXPECT_EQ(f1->value("note", ""), "newer");
  EXPECT_TRUE(f1->value("deleted", false));
  const std::optional<Json> f2 = storedFinding("p1", "f2");
  ASSERT_TRUE(f2);
  EXPECT_EQ(f2->value("revision", 0), 2) << "not deleted in the database: nothing to restore";
  EXPECT_EQ(f2->value("note", ""), "back");
  EXPECT_EQ(eventIds("p1"), QStringList{"f1_r4_clearedTooth"});
}

// A database peer whose commits land at once and whose findings query answers what the test says,
// read as if before the commit: the chart's own writes are not in it until the test puts them.
struct LandingWritesPeer : HungFindingsPeer {
  QByteArray findingsAnswer = "[]";
  int findingsReads = 0;

  LandingWritesPeer() {
    server.setHandler([this](const RecordedRequest& request) {
      if (request.path().endsWith("/clinics/clinicA:runQuery"))
        return ScriptedResponse::json(
            200, R"([{"document":{"name":"projects/demo-p/databases/(default)/documents/clinics/clinicA/patients/p1",)"
                 R"("fields":{"personalId":{"stringValue":"19121212-1212"}}}}])");
      if (request.path().endsWith("/patients/p1:runQuery")) {
        ++findingsReads;
        return ScriptedResponse::json(200, findingsAnswer);
      }
      if (request.path().endsWith(":commit"))
        return ScriptedResponse::json(200, R"({"writeResults":[],"commitTime":"2024-05-01T10:00:00Z"})");
      ScriptedResponse silent;
      silent.silent = true;
      return silent;
    });
  }
  // The answer holding f1 on tooth 16 with the given further fields, and, with `other`, someone
  // else's f2 on tooth 21.
  static QByteArray finding(const char* fields, bool other = false) {
    return QByteArray(R"([{"document":{"name":"projects/demo-p/databases/(default)/documents/clinics/clinicA/)"
                      R"(patients/p1/odontogram_findings/f1","fields":{"fdi":{"integerValue":"16"},)"
                      R"("createdAt":{"stringValue":"2024-05-01T09:00:00Z"})") +
           fields + "}}}" + (other ? "," + otherFinding() : QByteArray()) + "]";
  }
  static QByteArray otherFinding() {
    return R"({"document":{"name":"projects/demo-p/databases/(default)/documents/clinics/clinicA/patients/p1/)"
           R"(odontogram_findings/f2","fields":{"fdi":{"integerValue":"21"},)"
           R"("createdAt":{"stringValue":"2024-05-01T09:00:00Z"}}}})";
  }
  // Polls once more and waits until the repository has taken in a read of the current answer. A
  // tick that falls while a read is still out (the one the chart's own commit started, answered
  // before the test changed the answer) starts no read, so the clock goes on ticking until one has
  // been served and its snapshot taken in: a read still out when the second tick falls is given up.
  void poll(FindingsRepository& repo) {
    const int before = findingsReads;
    int snapshots = 0;
    const QMetaObject::Connection c = QObject::connect(&repo, &FindingsRepository::changed, [&] {
      if (findingsReads > before) ++snapshots;
    });
    timers.advance(std::chrono::seconds(30));
    EXPECT_TRUE(tickUntil(timers, std::chrono::seconds(30), [&] { return snapshots > 0; }));
    QObject::disconnect(c);
  }
};

TEST(FindingsRepositoryLandingWrites, ALandedChangeStaysUntilTheDatabaseShowsIt) {
  LandingWritesPeer peer;
  FindingsRepository repo(kPersonalId, {}, peer.options());
  runTask(repo.load());
  ASSERT_TRUE(runTask(repo.firstSnapshot()));
  runTask(repo.add(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T09:00:00Z","note":"a"})")));
  EXPECT_EQ(landedFailure(repo), std::nullopt) << "landed";

  // A read made before the commit (it holds someone else's new finding, not ours), delivered after
  // the commit landed.
  peer.findingsAnswer = "[" + LandingWritesPeer::otherFinding() + "]";
  peer.poll(repo);
  ASSERT_EQ(repo.forFdi(21).size(), 1);
  ASSERT_EQ(repo.forFdi(16).size(), 1) << "the landed change is not taken back by an older read";

  // The database shows it: from then on the snapshots have the last word.
  peer.findingsAnswer =
      LandingWritesPeer::finding(R"(,"revision":{"integerValue":"1"},"note":{"stringValue":"a"})", true);
  peer.poll(repo);
  ASSERT_EQ(repo.forFdi(16).size(), 1);
  peer.findingsAnswer =
      LandingWritesPeer::finding(R"(,"revision":{"integerValue":"2"},"deleted":{"booleanValue":true})", true);
  peer.poll(repo);
  EXPECT_TRUE(repo.forFdi(16).isEmpty()) << "deleted on another device after it";
}

// An update waits for its actor; meanwhile the finding leaves the chart or is deleted elsewhere.
// The change cannot be made, and whoever waits for the writes hears that it failed.
TEST(FindingsRepositoryLandingWrites, AnUpdateWhoseFindingWentMeanwhileIsReportedAsFailed) {
  struct Case {
    const char* name;
    QByteArray meanwhile;
  };
  const Case cases[] = {
      {"removed", "[]"},
      {"deleted elsewhere", LandingWritesPeer::finding(
                                R"(,"revision":{"integerValue":"2"},"deleted":{"booleanValue":true})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LandingWritesPeer peer;
    peer.findingsAnswer = LandingWritesPeer::finding(R"(,"revision":{"integerValue":"1"})");
    StreamController<int> actorGate = StreamController<int>::asyncBroadcast();
    FindingsRepository repo(
        kPersonalId,
        [&]() -> Task<std::optional<ActorRef>> {
          auto opened = firstValue(actorGate.stream());
          co_await opened;
          co_return ActorRef{"clinicA", "Dr Berg"};
        },
        peer.options());
    runTask(repo.load());
    ASSERT_TRUE(runTask(repo.firstSnapshot()));
    ASSERT_EQ(repo.forFdi(16).size(), 1);

    bool done = false;
    Finding changed = findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T09:00:00Z","note":"b"})");
    [](FindingsRepository* r, Finding f, bool* d) -> Task<void> {
      co_await r->update(std::move(f));
      *d = true;
    }(&repo, changed, &done);
    peer.findingsAnswer = c.meanwhile;
    peer.poll(repo);
    ASSERT_TRUE(repo.forFdi(16).isEmpty());
    actorGate.add(1);
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(landedFailure(repo), "findings.update") << "never done and gone";
    EXPECT_TRUE(repo.forFdi(16).isEmpty());
    for (const RecordedRequest& r : peer.server.requests()) EXPECT_FALSE(r.path().endsWith(":commit"));
  }
}

// The finding was deleted on another device before the update began: nothing is written, and the
// update is not counted as landed.
TEST(FindingsRepositoryLandingWrites, AnUpdateOfAFindingAlreadyDeletedElsewhereIsReportedAsFailed) {
  LandingWritesPeer peer;
  peer.findingsAnswer =
      LandingWritesPeer::finding(R"(,"revision":{"integerValue":"2"},"deleted":{"booleanValue":true})");
  FindingsRepository repo(kPersonalId, {}, peer.options());
  runTask(repo.load());
  ASSERT_TRUE(runTask(repo.firstSnapshot()));
  ASSERT_TRUE(repo.forFdi(16).isEmpty());

  runTask(repo.update(findingOf(R"({"id":"f1","fdi":16,"createdAt":"2024-05-01T09:00:00Z","note":"b"})")));
  EXPECT_EQ(landedFailure(repo), "findings.update") << "never done, never counted as landed";
  EXPECT_TRUE(repo.forFdi(16).isEmpty()) << "the chart shows what is stored";
  for (const RecordedRequest& r : peer.server.requests()) EXPECT_FALSE(r.path().endsWith(":commit"));
}

}  // namespace findings_repository_test
