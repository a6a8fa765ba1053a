// The cloud copies of the audit settings and results: the payloads and document ids, then the
// repository against the document-database emulator (and a peer that never answers).
#include "audits/visit_audit_repo.h"

#include <gtest/gtest.h>

#include "base/errors/format_error.h"
#include "cloud/firestore/fs_paths.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace visit_audit_repo_test {

using namespace std::chrono_literals;

namespace {

// The literal paths in the tests below contain this id, so changing it here means changing them
// too.
const QString kUid = QStringLiteral("uidAnna");

// Micros is the part below the millisecond: 123 ms with 456 micros reads as .123456. The time is
// local, and the payloads write it without a zone, so the expected texts hold in any time zone.
PreciseDateTime localTime(int h, int mi, int s, int ms, int micros = 0) {
  return PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(h, mi, s, ms), Qt::LocalTime), micros);
}

// The nonzero micros show which outputs keep them (the payload's generatedAt) and which drop them
// (the document id). The third verdict covers an empty motivation.
VisitAuditResult twoPassesAndAFail() {
  VisitAuditResult result;
  result.profileId = QStringLiteral("p1");
  result.profileName = QStringLiteral("Journalkrav");
  result.generatedAt = localTime(10, 15, 0, 123, 456);
  result.auditedSource = QStringLiteral("summary");
  result.verdicts = {
      VisitAuditVerdict{QStringLiteral("r1"), QStringLiteral("Anamnes"), VisitAuditRuleStatus::pass, QStringLiteral("Finns.")},
      VisitAuditVerdict{QStringLiteral("r2"), QStringLiteral("Diagnos"), VisitAuditRuleStatus::fail, QStringLiteral("Saknas.")},
      VisitAuditVerdict{QStringLiteral("r3"), QStringLiteral("Samtycke"), VisitAuditRuleStatus::pass, QString()},
  };
  return result;
}

// The active checklist is the second one, so a test can remove the first and still have settings
// whose active id names a checklist.
VisitAuditConfigData twoProfiles() {
  VisitAuditConfigData config;
  config.autoAudit = false;
  config.activeProfileId = QStringLiteral("p2");
  config.profiles = {
      VisitAuditProfile{QStringLiteral("p1"), QStringLiteral("Egen"), VisitAuditProfileSource::custom,
                        QStringLiteral("- Anamnes"), localTime(8, 0, 0, 5)},
      VisitAuditProfile{QStringLiteral("p2"), QStringLiteral("Import"), VisitAuditProfileSource::imported,
                        QStringLiteral("# Rutin\n- Diagnos"), localTime(9, 30, 0, 0)},
  };
  return config;
}

}  // namespace

TEST(VisitAuditRepoPayloads, ResultDocumentIdAndSummaryWithoutMotivations) {
  const VisitAuditResult result = twoPassesAndAFail();
  // Computed rather than written out, because the epoch value of a local time depends on the
  // machine's zone.
  const QString millis = QString::number(result.generatedAt.dateTime().toMSecsSinceEpoch());
  ASSERT_TRUE(millis.endsWith(QStringLiteral("123")));
  EXPECT_EQ(VisitAuditRepo::docIdFor(QStringLiteral("abc"), result), QStringLiteral("abc_") + millis);
  // A slash separates the segments of a document path, so one left in the job id would point the
  // write at another place.
  EXPECT_EQ(VisitAuditRepo::docIdFor(QStringLiteral("a/b"), result), QStringLiteral("a_b_") + millis);
  VisitAuditResult beforeEpoch;
  // -1500 microseconds are -1.5 ms. Rounding down gives -2, where plain integer division would cut
  // to -1.
  beforeEpoch.generatedAt = PreciseDateTime::fromMicrosSinceEpoch(-1500);
  EXPECT_EQ(VisitAuditRepo::docIdFor(QStringLiteral("x"), beforeEpoch), QStringLiteral("x_-2")) << "rounded down";

  const DocMap payload = VisitAuditRepo::resultMirrorPayload(QStringLiteral("abc"), result);
  // QStringList equality also compares order, so this pins the sequence of the fields as well as
  // their names.
  EXPECT_EQ(payload.keys(), QStringList({"jobId", "profileId", "profileName", "generatedAt", "auditedSource",
                                         "includesMotivations", "counts", "verdicts", "syncedAtServer"}));
  EXPECT_EQ(payload.value("jobId"), DocValue("abc"));
  EXPECT_EQ(payload.value("profileName"), DocValue("Journalkrav"));
  EXPECT_EQ(payload.value("generatedAt"), DocValue("2026-03-02T10:15:00.123456"));
  EXPECT_EQ(payload.value("auditedSource"), DocValue("summary"));
  EXPECT_EQ(payload.value("includesMotivations"), DocValue(false));
  // The payload holds only a marker here; the server puts in its own time at the write, which the
  // emulator tests read back as a real timestamp.
  EXPECT_TRUE(payload.value("syncedAtServer").isServerTimestamp());
  const DocMap counts = payload.value("counts").toMap();
  EXPECT_EQ(counts.keys(), QStringList({"pass", "warn", "fail", "notApplicable", "unknown"}));
  // Statuses that no verdict has are still written, as 0, so a reader finds all five counts.
  EXPECT_EQ(counts, (DocMap{{"pass", 2}, {"warn", 0}, {"fail", 1}, {"notApplicable", 0}, {"unknown", 0}}));
  const DocList verdicts = payload.value("verdicts").toList();
  ASSERT_EQ(verdicts.size(), 3u);
  // Comparing the whole map proves that the motivation "Saknas." is left out; looking up the three
  // expected fields would not show an extra one.
  EXPECT_EQ(verdicts[1].toMap(), (DocMap{{"ruleId", "r2"}, {"ruleTitle", "Diagnos"}, {"status", "fail"}}));

  const DocMap config = VisitAuditRepo::configMirrorPayload(twoProfiles());
  EXPECT_EQ(config.keys(), QStringList({"version", "autoAudit", "activeProfileId", "profiles", "updatedAt"}));
  EXPECT_EQ(config.value("version"), DocValue(1));
  EXPECT_TRUE(config.value("updatedAt").isServerTimestamp());
  // With no micros the fraction has three digits, .005, against the six of generatedAt above.
  EXPECT_EQ(config.value("profiles").toList().at(0).toMap().value("updatedAt"), DocValue("2026-03-02T08:00:00.005"));
}

namespace {

class VisitAuditRepoEmulatorTest : public EmulatorClientFixture {
 protected:
  // Built at first use and then kept. The lambdas read signedIn and cloud at each call, so a test
  // can change either one after the repository exists.
  VisitAuditRepo& repo() {
    if (!_repo) {
      _repo = std::make_unique<VisitAuditRepo>(
          VisitAuditRepo::Options{[this] { return signedIn; }, [this] { return cloud; }, db.get(), timers.factory()});
    }
    return *_repo;
  }
  // Reads through the owner client instead of the repository, so a fault in the repository's own
  // reading cannot hide a wrong write.
  std::optional<DocMap> stored(const QString& path) { return runTask(owner->getDocument(path)); }
  QStringList resultIds() {
    FsDatabase ownerDb(FsDatabase::Options{owner.get(), 30s, timers.factory()});
    QStringList ids;
    for (const FsDocumentSnapshot& doc : runTask(FsPaths::visitAudits(kUid, ownerDb).get()).docs) ids << doc.id();
    return ids;
  }

  std::optional<QString> signedIn = kUid;
  bool cloud = true;
  // Declared last and so destroyed first, while the members its lambdas read and the fixture's
  // database and timers still exist.
  std::unique_ptr<VisitAuditRepo> _repo;
};

}  // namespace

TEST_F(VisitAuditRepoEmulatorTest, SettingsAreWrittenWholeAndReadBack) {
  const QString path = QStringLiteral("clinics/uidAnna/visitAuditConfig/config");
  EXPECT_EQ(runTask(repo().fetchConfigDataForCurrentFirebaseUser()), std::nullopt) << "no document yet";

  const QDateTime before = QDateTime::currentDateTimeUtc();
  // The leftover field tells a replacing write from a merging one, which would keep it.
  runTask(owner->setDocument(path, DocMap{{"stale", true}}));
  EXPECT_TRUE(runTask(repo().mirrorConfigForCurrentFirebaseUser(twoProfiles())));
  const DocMap doc = stored(path).value_or(DocMap());
  EXPECT_FALSE(doc.contains("stale"));
  EXPECT_EQ(doc.value("version"), DocValue(1));
  EXPECT_EQ(doc.value("activeProfileId"), DocValue("p2"));
  ASSERT_TRUE(doc.value("updatedAt").isTimestamp());
  // The server sets this time, so a minute of slack allows for a clock that differs from the
  // test's.
  EXPECT_GE(doc.value("updatedAt").toDateTime(), before.addSecs(-60));
  EXPECT_EQ(runTask(repo().fetchConfigDataForCurrentFirebaseUser()), twoProfiles());

  // A checklist removed on this device is gone from the copy as well.
  VisitAuditConfigData fewer = twoProfiles();
  fewer.profiles.removeFirst();
  EXPECT_TRUE(runTask(repo().mirrorConfigForCurrentFirebaseUser(fewer)));
  EXPECT_EQ(runTask(repo().fetchConfigDataForCurrentFirebaseUser()), fewer);

  // A profile without an id makes the read fail.
  DocMap broken = doc;
  // The rest of the document stays as first written, so only the missing id can cause the failure.
  // It throws instead of giving nullopt, which keeps damaged settings apart from absent ones.
  broken.insert(QStringLiteral("profiles"), DocList{DocMap{{"name", "Utan id"}, {"markdown", "- x"}}});
  runTask(owner->setDocument(path, broken));
  EXPECT_THROW(runTask(repo().fetchConfigDataForCurrentFirebaseUser()), TypeError);

  // Signed out or without cloud nothing is read or written.
  for (const bool signedOut : {true, false}) {
    SCOPED_TRACE(signedOut ? "signed out" : "no cloud");
    // Each pass closes one gate and leaves the other open: first no user with cloud on, then a
    // user with cloud off.
    signedIn = signedOut ? std::nullopt : std::optional<QString>(kUid);
    cloud = signedOut;
    // The return values alone could hide a request whose answer was thrown away; an unchanged
    // count shows that none was sent.
    const int sent = requests;
    EXPECT_FALSE(runTask(repo().mirrorConfigForCurrentFirebaseUser(twoProfiles())));
    EXPECT_EQ(runTask(repo().fetchConfigForCurrentFirebaseUser()), std::nullopt);
    EXPECT_EQ(runTask(repo().fetchConfigDataForCurrentFirebaseUser()), std::nullopt);
    EXPECT_EQ(requests, sent);
  }
}

TEST_F(VisitAuditRepoEmulatorTest, ResultsLandOnePerAuditRunAndFailuresGoToTheCallbackOnly) {
  const QDateTime before = QDateTime::currentDateTimeUtc();
  int failures = 0;
  const VisitAuditRepo::ErrorCallback onError = [&](std::exception_ptr) { ++failures; };

  const VisitAuditResult first = twoPassesAndAFail();
  VisitAuditResult again = first;
  // Same job, but 10:20:00.000 against 10:15:00.123 is 299877 ms later, so the id differs and the
  // second run does not overwrite the first.
  again.generatedAt = localTime(10, 20, 0, 0);
  EXPECT_TRUE(runTask(repo().mirrorCurrentUserResultBestEffort(QStringLiteral("abc"), first, onError)));
  EXPECT_TRUE(runTask(repo().mirrorCurrentUserResultBestEffort(QStringLiteral("abc"), again, onError)));
  EXPECT_EQ(failures, 0);
  QStringList ids = resultIds();
  // Both ids share the prefix and the number of digits, so sorting them as text puts the earlier
  // run first.
  ids.sort();
  EXPECT_EQ(ids, QStringList({VisitAuditRepo::docIdFor(QStringLiteral("abc"), first),
                              VisitAuditRepo::docIdFor(QStringLiteral("abc"), again)}));

  const DocMap doc =
      stored(QStringLiteral("clinics/uidAnna/visitAudits/") + VisitAuditRepo::docIdFor(QStringLiteral("abc"), first))
          .value_or(DocMap());
  EXPECT_EQ(doc.value("counts").toMap(),
            (DocMap{{"pass", 2}, {"warn", 0}, {"fail", 1}, {"notApplicable", 0}, {"unknown", 0}}));
  EXPECT_EQ(doc.value("includesMotivations"), DocValue(false));
  EXPECT_FALSE(doc.value("verdicts").toList().at(0).toMap().contains("motivation"));
  ASSERT_TRUE(doc.value("syncedAtServer").isTimestamp());
  EXPECT_GE(doc.value("syncedAtServer").toDateTime(), before.addSecs(-60));

  // Signed out: false, and neither the database nor the callback hears of it.
  signedIn.reset();
  const int sent = requests;
  EXPECT_FALSE(runTask(repo().mirrorCurrentUserResultBestEffort(QStringLiteral("xyz"), first, onError)));
  EXPECT_EQ(requests, sent);
  EXPECT_EQ(failures, 0);

  // A refused write reaches only the callback.
  signedIn = kUid;
  // The user is signed in again before this, so the refusal comes from the rules and not from the
  // signed-out check.
  runTask(emulator->setRules(kDenyAll));
  // Starts as true so that the false below must come from the call.
  bool result = true;
  EXPECT_NO_THROW(result = runTask(repo().mirrorCurrentUserResultBestEffort(QStringLiteral("xyz"), first, onError)));
  EXPECT_FALSE(result);
  EXPECT_EQ(failures, 1);
  // The direct write lets the error through; the best-effort one turns the same refusal into false
  // and one callback.
  EXPECT_THROW(runTask(repo().mirrorResult(kUid, QStringLiteral("xyz"), first)), AppException);
}

// A peer that takes the request and never answers: the read fails once 4 s have passed.
TEST(VisitAuditRepoTimeLimit, ASettingsReadWithoutAnswerFailsAfterFourSeconds) {
  LoopbackHttpServer server;
  server.neverAnswer();
  AuthedHttp http{AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }}};
  FirestoreRestClient rest{FirestoreRestClient::Options{
      &http, [] { return QStringLiteral("demo-p"); },
      [&server] { return QStringLiteral("http://%1/v1/").arg(server.authority()); }}};
  FakeTimers timers;
  // The database gets 30 s on the same fake timers, so a failure at 4 s can only come from the
  // repository's own limit.
  FsDatabase db{FsDatabase::Options{&rest, 30s, timers.factory()}};
  // The cloud check is left empty, and the read still goes out: an empty check does not hold it
  // back.
  VisitAuditRepo repo(VisitAuditRepo::Options{[] { return std::optional<QString>(kUid); }, {}, &db, timers.factory()});

  struct Outcome {
    bool done = false;
    QString error;
  };
  // Shared with the coroutine, because a failed ASSERT leaves the test early and the detached read
  // could still write to it.
  auto outcome = std::make_shared<Outcome>();
  // The lambda captures nothing and takes its data as parameters, which are kept in the
  // coroutine's frame. The lambda object itself is gone after this statement, so captures would
  // dangle once the coroutine resumes.
  detach([](Task<std::optional<DocMap>> fetch, std::shared_ptr<Outcome> out) -> Task<void> {
    try {
      co_await std::move(fetch);
    } catch (const VisitAuditConfigFetchTimeout& e) {
      out->error = e.message();
    }
    // Reached after a normal answer too, but then error stays empty and the last check fails.
    out->done = true;
  }(repo.fetchConfigForCurrentFirebaseUser(), outcome), "test");

  // Fake time may move only once the read is under way, which the arrived request proves.
  ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
  // One millisecond short of the limit; the later step of 1 ms makes exactly 4000. Watching for a
  // while in between gives a read that fails too early the chance to show it.
  timers.advance(3999ms);
  EXPECT_TRUE(holdsFor(200, [&] { return !outcome->done; }));
  timers.advance(1ms);
  ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
  EXPECT_EQ(outcome->error, QStringLiteral("The audit settings were not read within 4 s"));
}

}  // namespace visit_audit_repo_test
