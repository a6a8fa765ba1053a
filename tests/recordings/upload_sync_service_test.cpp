// The upload-sync service on a fake clock, against the storage fake, a loopback journal service
// and the document-database emulator for the delivery receipts.
#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>

#include "accounts/user_settings_service.h"
#include "accounts/whisper_preferences_repo.h"
#include "base/async/value_notifier.h"
#include "base/prefs/preferences.h"
#include "cloud/storage/storage_miss_cache.h"
#include "jobs/recording_uploads_repo.h"
#include "recordings/upload_sync_service.h"
#include "schedule/journal_bridge_fixture.h"
#include "schedule/journal_delivery_repo.h"
#include "schedule/tolbek_template_overrides_repo.h"
#include "schedule/tolbek_upload_metadata_repo.h"
#include "support/emulator_client_fixture.h"
#include "support/fake_signed_in_user.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/storage_test_env.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace upload_sync_service_test {

using namespace std::chrono_literals;

namespace {

// The tests count passes by these texts, so they must match what the service logs, emoji and
// ellipsis included. With a differing text `waitForPasses` never reaches its count, and the checks
// for zero lines pass without proving anything.
const QString kScanLine = QStringLiteral("🔄 UploadSyncService: scanning local audio files…");
const QString kPollLine = QStringLiteral("🔄 UploadSyncService: polling summaries…");

// Each test drives the service from outside. `timers` moves the clock, `connection` and
// `connectivityEvents` play the network, `auth` plays the user, and `journal` answers the entries.
// Results are read back from the storage fake, the receipts and the captured log. A test prepares
// its files and flags first, then calls `makeService` and `start`, and waits for whole passes
// before it checks anything.
class UploadSyncTest : public EmulatorClientFixture {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    // A failed ASSERT in the base's SetUp only leaves that function, so without this check the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(docs.isValid());
    // The cache is a singleton and outlives a test. It is cleared here and in TearDown so that
    // entries from one test cannot change what the next one finds.
    StorageMissCache::instance().clear();
    runTask(owner->setDocument("users/u1", DocMap{{"signatureName", "Dr. Berg"}}, /*merge=*/true));
    auth.signIn({QStringLiteral("u1"), std::nullopt, std::nullopt});
    settings = std::make_unique<UserSettingsService>(UsersRepo(auth.usersRepoOptions(db.get(), rest.get())),
                                                     WhisperPreferencesRepo(prefs));
    // The user's default template has a text of this device: it travels as the pre-prompt.
    TolbekTemplateOverridesRepo(&prefs).saveOverride({QStringLiteral("t1"), QStringLiteral("  Use SOAP  ")});
    // The patient id picks the answer: "p201" gets 201, "p500" gets 500 and others get 200 with an
    // id. `onEntry` runs before the answer is returned, so a test can change storage while the
    // delivery is still open.
    journal.setHandler([this](const RecordedRequest& request) {
      const QString patient = QJsonDocument::fromJson(request.body).object().value("patientId").toString();
      if (onEntry) onEntry(patient);
      if (patient == "p201") return ScriptedResponse{201, "created"};
      if (patient == "p500") return ScriptedResponse{500, "Note echoed back: SECRET-NOTE"};
      return ScriptedResponse::json(200, R"({"id":4711})");
    });
  }
  void TearDown() override {
    // The service goes first because its options hold raw pointers to the settings, the storage
    // client and the database, and callbacks that capture this fixture.
    service.reset();
    StorageMissCache::instance().clear();
    EmulatorClientFixture::TearDown();
  }

  // Not part of SetUp, so that a test can first put files in place, sign out or hold the
  // connectivity check.
  void makeService() {
    RecordingUploadsRepo::Options u;
    u.documents = [this]() -> Task<QString> { co_return docs.path(); };
    u.currentUid = [this] { return auth.uid(); };
    u.uidChanges = [this] { return auth.uidChanges(); };
    u.storage = storage.client.get();
    TolbekUploadMetadataRepo::Options m;
    m.currentUid = [this] { return auth.uid(); };
    // The same id as the override saved in SetUp. With another id the uploaded metadata would have
    // no "Use SOAP" to find.
    m.defaultTemplateId = [](QString) -> Task<std::optional<QString>> { co_return QStringLiteral("t1"); };
    m.preferences = &prefs;
    m.deviceLanguageTag = [] { return QStringLiteral("en"); };

    UploadSyncService::Options o;
    o.uidChanges = [this] {
      // Counts only the service's own listening. The uploads repo gets a separate callback above
      // that leaves the counter alone.
      ++uidListens;
      return auth.uidChanges();
    };
    o.settings = settings.get();
    o.uploads = std::make_shared<RecordingUploadsRepo>(u);
    o.journal = std::make_shared<JournalDeliveryRepo>(JournalDeliveryRepo::Options{
        journalPeer.http.get(), [this] { return auth.uid(); }, journal.url(QStringLiteral("/entry")), db.get()});
    // The user's language is "sv-SE" while the device says "en", so the "sv" expected in the
    // upload test can only come from the user's setting.
    o.metadata = std::make_shared<TolbekUploadMetadataRepo>(
        []() -> Task<std::optional<QString>> { co_return QStringLiteral("sv-SE"); }, m);
    o.checkConnectivity = [this]() -> Task<QStringList> {
      // The local copy keeps the signal object alive for as long as this coroutine is suspended on
      // it. The loop reads the flag again after each signal, so a test must clear
      // `holdConnectivity` before it emits `changed`.
      const auto gate = connectivityGate;
      while (holdConnectivity) co_await qCoro(gate.get(), &NotifierSignal::changed);
      co_return QStringList(connection);
    };
    o.connectivityChanges = [this] {
      ++connectivityListens;
      return connectivityEvents.stream();
    };
    o.timers = timers.factory();
    service = std::make_unique<UploadSyncService>(o);
    uploadDone = std::make_unique<Subscription>(service->onUploadDone().listen([this](const std::monostate&) { ++uploads; }));
  }

  int lines(const QString& text) const { return int(logs.messages().filter(text).size()); }
  // Waits until `count` passes of a kind have been logged and none runs.
  void waitForPasses(const QString& line, int count) {
    // `count` is the total since the test began, not the number of new passes. The log line alone
    // does not show that a pass has finished, hence the two running checks. A failed ASSERT here
    // only ends this helper, and the calling test goes on.
    ASSERT_TRUE(spinUntil([&] {
      return lines(line) >= count && !service->uploadPassRunning() && !service->journalPassRunning();
    })) << line.toStdString() << " passes: " << lines(line);
  }
  QString pending(const QString& name) {
    const QString path = docs.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("audio");
    return path;
  }
  void putJson(const QString& name, const QByteArray& json) {
    storage.fake.putObject(storage.bucket(), "u1/" + name, json, "application/json");
  }
  // A missing object gives an empty JSON object, so a lookup in it yields an empty string instead
  // of a crash.
  QJsonObject json(const QString& name) const {
    const auto o = storage.fake.object(storage.bucket(), "u1/" + name);
    return o ? QJsonDocument::fromJson(o->data).object() : QJsonObject();
  }
  // A receipt that does not exist comes back as an empty map, which is how the tests prove that
  // none was written.
  DocMap receipt(const QString& base) {
    return runTask(owner->getDocument("clinics/u1/journalDeliveries/" + base)).value_or(DocMap());
  }
  // Counts what reached the journal, whatever it answered, so refused entries are included.
  int entriesFor(const QString& patient) const {
    int n = 0;
    for (const RecordedRequest& r : journal.requests())
      n += QJsonDocument::fromJson(r.body).object().value("patientId").toString() == patient ? 1 : 0;
    return n;
  }
  // `passes` is again a running total: the first tick of a test passes 1, the second 2.
  void tickJournal(int passes) {
    timers.advance(60s);
    waitForPasses(kPollLine, passes);
  }

  LogCapture logs;
  QTemporaryDir docs;
  StorageTestEnv storage;
  MemoryPreferences prefs;
  FakeSignedInUser auth;
  std::unique_ptr<UserSettingsService> settings;
  JournalBridgePeer journalPeer;
  // Refers into `journalPeer`, so it has to stay declared after it.
  LoopbackHttpServer& journal = journalPeer.server;
  std::function<void(const QString&)> onEntry;
  QStringList connection{QStringLiteral("wifi")};
  bool holdConnectivity = false;
  // Shared, so that a waiting connectivity check can hold its own reference.
  std::shared_ptr<NotifierSignal> connectivityGate = std::make_shared<NotifierSignal>();
  StreamController<QStringList> connectivityEvents;
  int uidListens = 0;
  int connectivityListens = 0;
  int uploads = 0;
  std::unique_ptr<UploadSyncService> service;
  std::unique_ptr<Subscription> uploadDone;
};

}  // namespace

TEST_F(UploadSyncTest, StartUploadsAtOnceAndAfterTheUidEventAndPollsSummariesFrom60s) {
  makeService();
  service->start();
  // One pass at start, one more when the sign-in stream gives the current user.
  waitForPasses(kScanLine, 2);
  EXPECT_EQ(lines(kPollLine), 0);

  // The clock stands at 59 s here and at 119 s after the next tick, so the 60 s mark is crossed
  // once and one poll is expected.
  timers.advance(59s);
  EXPECT_TRUE(holdsFor(50, [&] { return lines(kPollLine) == 0; }));
  tickJournal(1);

  // A second start only asks for one more upload pass.
  service->start();
  waitForPasses(kScanLine, 3);
  EXPECT_EQ(uidListens, 1);
  EXPECT_EQ(connectivityListens, 1);
  EXPECT_EQ(timers.startedCount(), 1);

  // A connectivity change uploads again; offline, a pass touches nothing.
  connectivityEvents.add({QStringLiteral("ethernet")});
  waitForPasses(kScanLine, 4);
  // Set before the event, because the pass that the event triggers asks for the connection again.
  connection = {QStringLiteral("none")};
  const int requests = int(storage.fake.requests().size());
  connectivityEvents.add({QStringLiteral("none")});
  // The poll count is already 1, so this wait only lets running passes end. The check below then
  // shows that neither the event nor the tick added a scan or a poll.
  tickJournal(1);
  EXPECT_TRUE(holdsFor(50, [&] { return lines(kScanLine) == 4 && lines(kPollLine) == 1; }));
  EXPECT_EQ(int(storage.fake.requests().size()), requests);
}

TEST_F(UploadSyncTest, TheUploadPassUploadsDeletesAndSkipsOnlyTheFailingFile) {
  const QString inCloud = pending("recording_20240102_080000.aac");
  const QString fresh = pending("recording_20240102_090000.aac");
  const QString failing = pending("recording_20240102_100000.aac");
  const QString other = pending("recording_20240102_110000.wav");
  // The cloud copy holds "cloud" and the local file "audio", so the content check below can tell
  // whether the object was overwritten.
  storage.fake.putObject(storage.bucket(), "u1/audio/recording_20240102_080000.aac", "cloud", "audio/aac");
  storage.fake.failObject(storage.bucket(), "u1/audio/recording_20240102_100000.aac", 500);
  auth.signOut();  // nothing happens until the user signs in
  makeService();
  service->start();
  ASSERT_TRUE(holdsFor(50, [&] { return lines(kScanLine) == 0; }));

  auth.signIn({QStringLiteral("u1"), std::nullopt, std::nullopt});
  waitForPasses(kScanLine, 1);
  // The event is waited for separately, then the count is held for 50 ms so that a late second
  // event would be noticed.
  ASSERT_TRUE(spinUntil([&] { return uploads == 1; }));
  EXPECT_TRUE(holdsFor(50, [&] { return uploads == 1; })) << "the file already in the cloud gives no event";

  EXPECT_FALSE(QFile::exists(inCloud));
  EXPECT_EQ(storage.fake.object(storage.bucket(), "u1/audio/recording_20240102_080000.aac")->data, "cloud");
  EXPECT_FALSE(QFile::exists(fresh));
  const auto uploaded = storage.fake.object(storage.bucket(), "u1/audio/recording_20240102_090000.aac");
  ASSERT_TRUE(uploaded.has_value());
  QList<QPair<QString, QString>> metadata = uploaded->customMetadata;
  // Sorted so that the comparison does not depend on the order in which the metadata was sent.
  std::sort(metadata.begin(), metadata.end());
  // The saved "  Use SOAP  " arrives trimmed, and "sv-SE" is cut down to "sv".
  EXPECT_EQ(metadata, (QList<QPair<QString, QString>>{{"prePrompt", "Use SOAP"}, {"targetLanguage", "sv"}}));
  EXPECT_TRUE(QFile::exists(failing)) << "kept for a later pass";
  EXPECT_TRUE(QFile::exists(other));
  EXPECT_EQ(lines("⚠️  Metadata error for recording_20240102_100000.aac"), 1);
  EXPECT_EQ(lines("✅ Uploaded recording_20240102_090000.aac (meta: prePrompt included)"), 1);
  EXPECT_EQ(lines("🌐 Upload targetLanguage for recording_20240102_090000.aac: sv"), 1);
}

TEST_F(UploadSyncTest, TheJournalPassDeliversEachPendingSummaryOnce) {
  struct Case {
    const char* base;
    const char* summary;
    const char* journalSent;
    const char* patient;
    const char* sent;  // the text the journal got, none when nothing was sent
    bool delivered;
  };
  // The rows cover the choices one by one. The summary is preferred and "text" is the fallback
  // (p2), while a summary of blanks counts as empty (p3). Only the exact word "Uploaded" stops a
  // delivery, so lower-case "uploaded" is still sent (p4) and p5 is not. A 201 is refused just
  // like a 500; only the 200 counts as delivered.
  const Case cases[] = {
      {"recording_20240102_080000", R"({"summary":"Caries 16.","text":"raw"})", "Pending", "p1", "Caries 16.", true},
      {"recording_20240102_081000", R"({"text":"Only text"})", "Pending", "p2", "Only text", true},
      {"recording_20240102_082000", R"({"summary":"   "})", "Pending", "p3", nullptr, false},
      {"recording_20240102_083000", R"({"summary":"Lower case"})", "uploaded", "p4", "Lower case", true},
      {"recording_20240102_084000", R"({"summary":"Done before"})", "Uploaded", "p5", nullptr, false},
      {"recording_20240102_085000", R"({"summary":"Created"})", "Pending", "p201", "Created", false},
      {"recording_20240102_086000", R"({"summary":"Broken"})", "Pending", "p500", "Broken", false},
  };
  for (const Case& c : cases) {
    putJson(QStringLiteral("summaries/%1.aac.json").arg(c.base), c.summary);
    putJson(QStringLiteral("patients/%1.json").arg(c.base),
            QStringLiteral(R"({"id":"%1","firstName":"Anna","journalSent":"%2"})").arg(c.patient, c.journalSent).toUtf8());
  }
  // A summary without a patient link is never sent.
  putJson("summaries/recording_20240102_087000.aac.json", R"({"summary":"Nobody"})");
  makeService();
  service->start();
  tickJournal(1);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(entriesFor(c.patient), c.sent ? 1 : 0);
    if (c.sent) {
      for (const RecordedRequest& r : journal.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(r.body).object();
        if (body.value("patientId").toString() == c.patient) {
          EXPECT_EQ(body.value("text").toString(), c.sent);
        }
      }
    }
    const QString link = json(QStringLiteral("patients/%1.json").arg(c.base)).value("journalSent").toString();
    if (c.delivered) {
      EXPECT_EQ(link, "Uploaded");
      const DocMap r = receipt(c.base);
      EXPECT_EQ(r.value("recordingId"), DocValue(QString::fromLatin1(c.base)));
      EXPECT_EQ(r.value("httpStatus"), DocValue(200));
    } else {
      // Comparing with the starting value covers both kinds of row: p5 stays "Uploaded" without a
      // receipt, and the refused or empty ones stay "Pending".
      EXPECT_EQ(link, QString::fromLatin1(c.journalSent)) << "the link is left as it was";
      EXPECT_TRUE(receipt(c.base).isEmpty());
    }
  }
  EXPECT_EQ(lines("ℹ️  Empty summary in recording_20240102_082000.aac.json – skipping"), 1);
  EXPECT_EQ(lines("⚠️  Journal entry failed (201)"), 1);
  EXPECT_EQ(lines("⚠️  Journal entry failed (500)"), 1);
  EXPECT_EQ(logs.messages().filter("SECRET-NOTE").size(), 0) << "the journal's answer is not logged";

  // The next tick sends again only what was refused.
  tickJournal(2);
  EXPECT_EQ(entriesFor("p201"), 2);
  EXPECT_EQ(entriesFor("p500"), 2);
  EXPECT_EQ(entriesFor("p1"), 1);
  EXPECT_EQ(entriesFor("p4"), 1);
}

TEST_F(UploadSyncTest, ALinkChangedDuringDeliveryStaysPendingForTheNewPatient) {
  const QString base = QStringLiteral("recording_20240102_080000");
  putJson("summaries/" + base + ".aac.json", R"({"summary":"Caries 16."})");
  putJson("patients/" + base + ".json", R"({"id":"p1","journalSent":"Pending"})");
  // While the first entry is on its way the user links another patient.
  onEntry = [&](const QString& patient) {
    // Limited to p1. If p2's own entry also rewrote the link, the second pass would find it
    // changed once more.
    if (patient == "p1") putJson("patients/" + base + ".json", R"({"id":"p2","journalSent":"Pending"})");
  };
  makeService();
  service->start();
  tickJournal(1);
  // The journal answered 200 for p1, yet the link now names p2. Marking it "Uploaded" would mean
  // that p2 never gets the summary, so neither the link nor a receipt is written.
  EXPECT_EQ(json("patients/" + base + ".json").value("journalSent").toString(), "Pending");
  EXPECT_EQ(json("patients/" + base + ".json").value("id").toString(), "p2");
  EXPECT_TRUE(receipt(base).isEmpty());

  tickJournal(2);
  EXPECT_EQ(entriesFor("p2"), 1);
  EXPECT_EQ(json("patients/" + base + ".json").value("journalSent").toString(), "Uploaded");
  EXPECT_EQ(receipt(base).value("httpStatus"), DocValue(200));
}

TEST_F(UploadSyncTest, ATriggerDuringAPassRunsOneMoreAfterIt) {
  // Set before `start`, so that the first pass stops at the connectivity check and is still
  // running when the triggers arrive.
  holdConnectivity = true;
  makeService();
  service->start();
  ASSERT_TRUE(service->uploadPassRunning());
  // The sign-in stream's first event (it starts the settings load) and two connectivity changes
  // come while the pass waits.
  connectivityEvents.add({QStringLiteral("wifi")});
  connectivityEvents.add({QStringLiteral("ethernet")});
  // Filled settings show that the sign-in event has been handled, so all three triggers fall
  // within the held pass.
  ASSERT_TRUE(spinUntil([&] { return settings->cached().has_value(); }));
  holdConnectivity = false;
  Q_EMIT connectivityGate->changed();
  // The held pass plus one for the three triggers together gives 2; a pass for each trigger would
  // give 4.
  waitForPasses(kScanLine, 2);
  EXPECT_TRUE(holdsFor(100, [&] { return lines(kScanLine) == 2; }));
}

}  // namespace upload_sync_service_test
