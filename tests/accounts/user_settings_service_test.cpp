/*
 * Runs UserSettingsService against the database emulator and checks what its cache holds after
 * loads, setters, sign-outs and changes of user. A test stores the user document through a second
 * client, signs a fake user in and drives the service with runTask, or with start when several
 * calls must be in flight together. The fixture's `requests` counter is set to zero after the
 * set-up, so that an answer from memory can be told from a read. Failures come from emulator rules
 * that deny everything, and HeldRequests decides which of two overlapping loads ends first. Device
 * preferences live in memory and are laid over what the document says.
 */
#include "accounts/user_settings_service.h"

#include <QCoroSignal>
#include <set>

#include "base/async/value_notifier.h"
#include "base/prefs/prefs_keys.h"
#include "support/log_capture.h"
#include "recordings/upload_sync_service.h"
#include "user_doc_fixture.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace user_settings_service_test {

namespace {

const FakeSignedInUser::User kAnna{"uidAnna", QStringLiteral("anna@clinic.se"), QStringLiteral("Anna Berg")};
// Has no display name, and a uid of his own that leads to another user document than Anna's.
const FakeSignedInUser::User kBo{"uidBo", QStringLiteral("bo@clinic.se"), std::nullopt};

class UserSettingsServiceTest : public UserDocFixture {
 protected:
  // Each service starts with an empty cache, but they share the fixture's `prefs`, so a choice
  // saved on the device is seen by the next service of the same test.
  std::unique_ptr<UserSettingsService> makeService() {
    return std::make_unique<UserSettingsService>(users(), WhisperPreferencesRepo(prefs));
  }
};

// A database client of the test's project whose n-th request waits while n is held, so that a
// test decides which of two loads in flight ends first.
struct HeldRequests {
  // Numbers of the requests that must wait, counted from 1. It has to be filled before the loads
  // start, as a request whose number is not in it goes straight on.
  std::set<int> held;
  // Goes up when a request asks for its token, even if it is then held, so a test can wait for it
  // to learn that a load has got that far.
  int issued = 0;
  // Shared so that each waiting coroutine can hold its own reference to the signal for as long as
  // it waits on it.
  std::shared_ptr<NotifierSignal> released = std::make_shared<NotifierSignal>();
  // Declared in order of dependence: `rest` holds a plain pointer to `http`, and `db` one to
  // `rest`. Members are destroyed in reverse, so neither pointer outlives its target.
  std::unique_ptr<AuthedHttp> http;
  std::unique_ptr<FirestoreRestClient> rest;
  std::unique_ptr<FsDatabase> db;

  // The wait sits in the token callback, which runs before the request is sent. A held load has
  // therefore not read the document yet and will see what is written while it waits. The callback
  // keeps `this`, so the object must stay where it was built.
  HeldRequests(const QString& projectId, FakeTimers& timers) {
    http = std::make_unique<AuthedHttp>(AuthedHttp::Options{
        [this](bool) -> Task<std::optional<QString>> {
          // Kept in a local variable, because `issued` moves on when the next request arrives
          // while this one is waiting.
          const int number = ++issued;
          // The signal wakes all waiters, whichever number was released, so the loop below looks
          // at `held` again each time. With 1 and 2 held, releasing 2 wakes request 1 as well,
          // which finds its number still there and waits on.
          const std::shared_ptr<NotifierSignal> signal = released;
          while (held.contains(number)) co_await qCoro(signal.get(), &NotifierSignal::changed);
          co_return std::nullopt;
        },
        []() -> Task<std::optional<QString>> { co_return std::nullopt; }, {}, std::chrono::seconds(30)});
    FirestoreRestClient::Options options;
    options.http = http.get();
    options.projectId = [projectId] { return projectId; };
    rest = std::make_unique<FirestoreRestClient>(std::move(options));
    db = std::make_unique<FsDatabase>(FsDatabase::Options{rest.get(), std::chrono::seconds(30), timers.factory()});
  }
  void release(int number) {
    // The number must be gone before the signal is sent, or the woken request would find itself
    // still held and wait for a signal that does not come.
    held.erase(number);
    Q_EMIT released->changed();
  }
};

}  // namespace

TEST_F(UserSettingsServiceTest, ConcurrentCallersShareOneReadAndLaterOnesUseTheCache) {
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Berg"}, {"preferredSummaryLanguage", "en"}});
  auth.signIn(kAnna);
  auto service = makeService();
  // Leaves only the reads made by the calls below in the count.
  requests = 0;

  // Both calls are started before the event loop gets to run, so the second arrives while the
  // first one's read is still under way and has to join it.
  auto first = start(service->ensureLoaded());
  auto second = start(service->ensureLoaded());
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
  ASSERT_FALSE(first->error);
  ASSERT_FALSE(second->error);
  EXPECT_EQ(requests, 1) << "one document read for both callers";
  // Two layers of optional: the outer one is filled when the task ends with a result, the inner
  // one says whether there are settings at all.
  EXPECT_EQ((*first->value)->signatureName, "Dr. Berg");
  EXPECT_EQ(*first->value, *second->value);

  EXPECT_EQ(runTask(service->ensureLoaded())->preferredSummaryLanguage, "en");
  EXPECT_EQ(requests, 1) << "served from memory";
}

// Callers that share a load share its failure as well. The failure must not be remembered, or the
// settings would stay out of reach after the database has recovered.
TEST_F(UserSettingsServiceTest, DatabaseErrorReachesEveryWaitingCallerAndCachesNothing) {
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Berg"}});
  auth.signIn(kAnna);
  auto service = makeService();
  // Set after the document is stored and before the first load, so the read itself is what fails.
  runTask(emulator->setRules(kDenyAll));

  auto first = start(service->ensureLoaded());
  auto second = start(service->ensureLoaded());
  ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }, 20000));
  EXPECT_TRUE(first->error);
  EXPECT_TRUE(second->error);
  EXPECT_FALSE(service->cached());

  runTask(emulator->setRules(kAllowAll));
  EXPECT_EQ(runTask(service->ensureLoaded())->signatureName, "Dr. Berg") << "the next call loads again";
}

TEST_F(UserSettingsServiceTest, RefreshReadsAgainAndReplacesTheCache) {
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Old"}});
  auth.signIn(kAnna);
  auto service = makeService();
  EXPECT_EQ(runTask(service->ensureLoaded())->signatureName, "Old");
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "New"}});
  // The service does not notice another writer's change by itself; the cached record is served
  // until something refreshes it.
  EXPECT_EQ(runTask(service->ensureLoaded())->signatureName, "Old");
  requests = 0;
  // Reads although the cache is filled, which is what sets it apart from ensureLoaded.
  runTask(service->refresh());
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(service->cached()->signatureName, "New");
  EXPECT_EQ(runTask(service->ensureLoaded())->signatureName, "New");
}

// Two screens of one sign-in each refresh (or one waits in ensureLoaded while another refreshes):
// the caller whose load ends first reads what it loaded, and a load that ends after a newer one
// has filled the cache does not put its older record back.
TEST_F(UserSettingsServiceTest, OverlappingLoadsEachLeaveTheirCallerTheLoadedRecord) {
  // Two choices span the four cases: how the first caller waits, and which load is let through
  // first. The second caller refreshes in all of them.
  struct Case {
    const char* name;
    bool firstWaitsInEnsureLoaded;  // else both callers refresh
    bool firstEndsFirst;
  };
  const Case cases[] = {
      {"two refreshes, the older ends first", false, true},
      {"two refreshes, the newer ends first", false, false},
      {"a waiting reader, then a refresh; the reader's load ends first", true, true},
      {"a waiting reader, then a refresh; the refresh ends first", true, false},
  };
  auth.signIn(kAnna);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Anna"}});
    // A new client and a new service for each case, so request numbers start at 1 again and the
    // cache starts empty.
    HeldRequests requestsOf(emulator->projectId(), timers);
    UserSettingsService service(UsersRepo(auth.usersRepoOptions(requestsOf.db.get(), requestsOf.rest.get())),
                                WhisperPreferencesRepo(prefs));
    // Each load reads the user document once: the first load's read is request 1, the second's 2.
    const int endsFirst = c.firstEndsFirst ? 1 : 2;
    const int endsLast = c.firstEndsFirst ? 2 : 1;
    requestsOf.held = {1, 2};
    // The service is passed as a parameter, not captured: a parameter is kept in the coroutine's
    // frame, while captures would go with the temporary lambda. The wrapper also turns the reader
    // into a Task<void>, so both arms of the conditional have one type, and it throws if the
    // reader gets no settings.
    auto first = c.firstWaitsInEnsureLoaded ? start([](UserSettingsService& s) -> Task<void> {
      const std::optional<UserSettingsData> loaded = co_await s.ensureLoaded();
      if (!loaded || loaded->signatureName != QStringLiteral("Dr. Anna"))
        throw std::runtime_error("the waiting reader got no settings");
    }(service))
                                            : start(service.refresh());
    // The second load starts only after the first has taken its number; otherwise request 1 might
    // not belong to the older load.
    ASSERT_TRUE(spinUntil([&] { return requestsOf.issued == 1; }));
    auto second = start(service.refresh());
    ASSERT_TRUE(spinUntil([&] { return requestsOf.issued == 2; }));

    requestsOf.release(endsFirst);
    // `first` is the older load and `second` the newer one, whichever ends first. With `endsFirst`
    // at 2, `early` is the newer refresh and the older load is still held.
    auto& early = endsFirst == 1 ? first : second;
    ASSERT_TRUE(spinUntil([&] { return early->done; }));
    EXPECT_FALSE(early->error);
    ASSERT_TRUE(service.cached()) << "the caller whose load ended reads the loaded record";
    EXPECT_EQ(service.cached()->signatureName, "Dr. Anna");

    // The document changes before the other load reads it.
    writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Anna Berg"}});
    // What counts as newer is when a load started, not what it read. If load 2 ended first with
    // "Dr. Anna", load 1 now reads "Dr. Anna Berg" but is the older load, so its record is
    // discarded and the cache keeps "Dr. Anna".
    requestsOf.release(endsLast);
    auto& late = endsLast == 1 ? first : second;
    ASSERT_TRUE(spinUntil([&] { return late->done; }));
    EXPECT_FALSE(late->error);
    ASSERT_TRUE(service.cached());
    // The newer load's record stays; the older one's, ending last, replaces nothing newer.
    EXPECT_EQ(service.cached()->signatureName, c.firstEndsFirst ? "Dr. Anna Berg" : "Dr. Anna");
  }
}

TEST_F(UserSettingsServiceTest, DevicePreferencesAreLaidOverTheDocumentSignedInOrNot) {
  writeAsOther(kAnna.uid, DocMap{{"transcriptionLanguage", "sv"}, {"localModelId", "doc-model"}, {"planMode", "plus"}});
  struct Case {
    const char* name;
    bool signedIn;
    std::optional<QString> modelPref;      // saved as the device's model choice
    bool languagePrefSet;                  // a language was saved on the device …
    std::optional<QString> languagePref;   // … this one (none: automatic)
    std::optional<UserSettingsData> expected;
  };
  // The record expected from Anna's document alone. The configured flag is set because the
  // document has a language key; the signed-in cases build on this record.
  UserSettingsData anna = UserSettingsData::defaults();
  anna.planMode = "plus";
  anna.transcriptionLanguage = "sv";
  anna.transcriptionLanguageConfigured = true;
  anna.localModelId = "doc-model";
  const auto with = [](UserSettingsData s, const UserSettingsData::Changes& c) { return s.copyWith(c); };
  // Signed out with an untouched device gives no settings at all, not the defaults. One saved
  // preference is enough to give a record, which is then the defaults with that value on top.
  const Case cases[] = {
      {"signed out, nothing on the device", false, std::nullopt, false, std::nullopt, std::nullopt},
      {"signed out, a model on the device", false, QStringLiteral("tiny"), false, std::nullopt,
       with(UserSettingsData::defaults(), {.localModelId = QStringLiteral("tiny"), .localModelIdSet = true})},
      {"signed out, automatic language on the device", false, std::nullopt, true, std::nullopt,
       with(UserSettingsData::defaults(), {.transcriptionLanguageSet = true})},
      {"signed in, nothing on the device", true, std::nullopt, false, std::nullopt, anna},
      {"signed in, device language automatic over the document's sv", true, std::nullopt, true, std::nullopt,
       with(anna, {.transcriptionLanguageSet = true})},
      {"signed in, device model and language", true, QStringLiteral("base"), true, QStringLiteral("uk"),
       with(anna, {.localModelId = QStringLiteral("base"), .localModelIdSet = true,
                   .transcriptionLanguage = QStringLiteral("uk"), .transcriptionLanguageSet = true})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Separate preferences for each case, so a model or language saved by one does not reach the
    // next.
    MemoryPreferences fresh;
    WhisperPreferencesRepo device(fresh);
    if (c.modelPref) runTask(device.saveModelPreference(false, *c.modelPref));
    // Saving none is not the same as saving nothing: it records the choice of automatic detection,
    // which then overrides the document's "sv".
    if (c.languagePrefSet) runTask(device.saveTranscriptionLanguagePreference(c.languagePref));
    if (c.signedIn)
      auth.signIn(kAnna);
    else
      auth.signOut();
    UserSettingsService service(users(), device);
    EXPECT_EQ(runTask(service.ensureLoaded()), c.expected);
  }
  // A signed-in user without a document gets the defaults.
  auth.signIn(kBo);
  EXPECT_EQ(runTask(makeService()->ensureLoaded()), UserSettingsData::defaults());
}

TEST_F(UserSettingsServiceTest, SettersWriteThenUpdateTheCache) {
  // A key that none of the setters below writes. It must still be there at the end, which shows
  // that they merge into the document and do not replace it.
  writeAsOther(kAnna.uid, DocMap{{"voiceProfile", DocMap{{"enrolled", true}}}});
  auth.signIn(kAnna);
  auto service = makeService();

  // Nothing cached yet: the setter leaves the defaults with its one value, used without a read.
  runTask(service->setSignatureName(QStringLiteral("  Dr. Anna Berg ")));
  requests = 0;
  // The setter's record counts as loaded, so the cache holds the defaults plus the name and does
  // not reflect the rest of the document until a refresh.
  EXPECT_EQ(runTask(service->ensureLoaded()), UserSettingsData::defaults().copyWith(
                                                  {.signatureName = QStringLiteral("Dr. Anna Berg"), .signatureNameSet = true}));
  EXPECT_EQ(requests, 0);

  // Nothing is left after trimming, so the name is cleared, in the document as well as in the
  // cache.
  runTask(service->setSignatureName(QStringLiteral("   ")));
  runTask(service->setPlanMode(QStringLiteral("Plus")));
  runTask(service->setPreferredSummaryLanguage(QStringLiteral(" en ")));
  runTask(service->setHelpImproveEnabled(false));
  runTask(service->setTranscriptionLanguage(QStringLiteral(" uk ")));
  runTask(service->setLocalModelId(QStringLiteral("small"), true));

  const DocMap doc = stored(kAnna.uid);
  // Both parts are needed: the key must be present and hold null, whereas a key that was removed
  // would fail the first part.
  EXPECT_TRUE(doc.contains("signatureName") && doc.value("signatureName").isNull()) << "blank becomes null";
  EXPECT_EQ(doc.value("planMode"), DocValue("free")) << "anything but plus is stored as free";
  EXPECT_EQ(doc.value("preferredSummaryLanguage"), DocValue(" en ")) << "stored unchanged";
  EXPECT_EQ(doc.value("helpImproveEnabled"), DocValue(false));
  EXPECT_EQ(doc.value("transcriptionLanguage"), DocValue("uk"));
  EXPECT_FALSE(doc.contains("localModelId")) << "the model choice stays on the device";
  EXPECT_EQ(doc.value("voiceProfile"), DocValue(DocMap{{"enrolled", true}}));

  // The cache must match what was written without another read, including the values the setters
  // changed on the way, such as the plan mode that became free.
  const UserSettingsData cached = *service->cached();
  EXPECT_EQ(cached.signatureName, std::nullopt);
  EXPECT_EQ(cached.planMode, "free");
  EXPECT_EQ(cached.preferredSummaryLanguage, " en ");
  EXPECT_FALSE(cached.helpImproveEnabled);
  EXPECT_EQ(cached.transcriptionLanguage, "uk");
  EXPECT_TRUE(cached.transcriptionLanguageConfigured);
  EXPECT_EQ(cached.localModelId, "small");
  EXPECT_EQ(runTask(WhisperPreferencesRepo(prefs).readModelPreference()), (LocalWhisperModelPreference{"small", true}));

  runTask(service->setPlanMode(QStringLiteral("plus")));
  EXPECT_EQ(service->cached()->planMode, "plus");
  // Choosing no model removes the device's key instead of storing an empty value, so the device
  // again counts as having no choice of its own.
  runTask(service->setLocalModelId(std::nullopt, false));
  EXPECT_EQ(service->cached()->localModelId, std::nullopt);
  EXPECT_FALSE(prefs.contains(PrefsKeys::localWhisperModelId));
}

TEST_F(UserSettingsServiceTest, FailedWriteReachesTheCallerAndLeavesTheCache) {
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Berg"}});
  auth.signIn(kAnna);
  auto service = makeService();
  // Fills the cache while reading is still allowed, so there is a record that a failed setter
  // could spoil.
  runTask(service->ensureLoaded());
  runTask(emulator->setRules(kDenyAll));
  // Setters write first and update the cache only when the write has succeeded. In the other
  // order, the cache would show a name that the database refused.
  EXPECT_ANY_THROW(runTask(service->setSignatureName(QStringLiteral("Someone"))));
  EXPECT_ANY_THROW(runTask(service->setPlanMode(QStringLiteral("plus"))));
  EXPECT_EQ(service->cached()->signatureName, "Dr. Berg");
  EXPECT_EQ(service->cached()->planMode, "free");
}

// The language is kept on the device as well as in the document, so its setter works without a
// user. The name and plan mode have only the document and do nothing here.
TEST_F(UserSettingsServiceTest, SignedOutSettersTouchOnlyTheDevice) {
  auto service = makeService();
  runTask(service->setSignatureName(QStringLiteral("Nobody")));
  runTask(service->setPlanMode(QStringLiteral("plus")));
  EXPECT_FALSE(service->cached()) << "document setters change nothing while signed out";
  runTask(service->setTranscriptionLanguage(QStringLiteral("sv")));
  EXPECT_EQ(service->cached()->transcriptionLanguage, "sv");
  EXPECT_EQ(runTask(WhisperPreferencesRepo(prefs).readTranscriptionLanguagePreference()),
            LocalTranscriptionLanguagePreference{QStringLiteral("sv")});
  // Lists the whole collection, because with nobody signed in there is no uid to look under. The
  // project is fresh, so one document would already mean that a setter had written.
  EXPECT_TRUE(runTask(rest->runQuery(FirestoreRestQuery{std::nullopt, "users", {}, {}, std::nullopt})).empty());
}

TEST_F(UserSettingsServiceTest, SigningOutClearsEverySettingSoTheNextUserNeverSeesThem) {
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Anna"},
                                 {"tolbekApiKey", "sk-SECRET-anna"},
                                 {"healthDeclarationTemplate", DocMap{{"id", "anna-form"}, {"name", "Anna"}}}});
  writeAsOther(kBo.uid, DocMap{{"preferredSummaryLanguage", "sv"}});
  UserSettingsService service(users(), WhisperPreferencesRepo(prefs));
  // Connects the sign-in state to the service: it is given the uid changes and a pointer to
  // `service`, which is declared first and so outlives it. The test itself calls neither a load
  // for Anna nor a clear.
  UploadSyncService sync(UploadSyncService::Options{[this] { return auth.uidChanges(); }, &service});
  // Listens before the sync starts, so that the lines logged from the first load on are included.
  LogCapture logs;
  sync.start();

  auth.signIn(kAnna);
  ASSERT_TRUE(spinUntil([&] { return service.cached().has_value(); }, 10000)) << "a signed-in user starts the load";
  EXPECT_EQ(service.cached()->signatureName, "Dr. Anna");
  EXPECT_EQ(service.cachedHealthDeclarationTemplate()->id, "anna-form");
  // Lists are kept under the key they were fetched with, so after a change of key the old list is
  // not offered, as the check for "key-b" shows.
  service.setClinicsCache("key-a", {{"c1", "Clinic"}});
  service.setTemplatesCache("key-a", {{"t1", "Note", "text"}});
  EXPECT_TRUE(service.hasClinicsCacheFor("key-a"));
  EXPECT_FALSE(service.hasClinicsCacheFor("key-b"));

  auth.signOut();
  // The sign-out reaches the service through the sync's uid changes, so the clearing is waited
  // for, not expected at once.
  ASSERT_TRUE(spinUntil([&] { return !service.cached().has_value(); }));
  EXPECT_FALSE(service.cachedHealthDeclarationTemplate());
  EXPECT_EQ(service.getClinicsCache("key-a"), std::nullopt);
  EXPECT_EQ(service.getTemplatesCache("key-a"), std::nullopt);

  auth.signIn(kBo);
  // Bo's document has only a language. A name or key found here could only be left over from Anna.
  const auto bo = runTask(service.ensureLoaded());
  ASSERT_TRUE(bo);
  EXPECT_EQ(bo->signatureName, std::nullopt);
  EXPECT_EQ(bo->tolbekApiKey, std::nullopt);
  EXPECT_EQ(bo->preferredSummaryLanguage, "sv");

  // Another account signed in without a sign-out in between gets its own settings too.
  auth.signIn(kAnna);
  // Bo's record is in the cache at this point, so a filled cache proves nothing; the wait is for
  // Anna's name.
  ASSERT_TRUE(spinUntil([&] { return service.cached() && service.cached()->signatureName == "Dr. Anna"; }, 10000));

  // The stored key contains a word used nowhere else here, so a log line that quoted the key would
  // be found by it.
  for (const QString& line : logs.messages()) EXPECT_FALSE(line.contains("SECRET")) << line.toStdString();
}

TEST_F(UserSettingsServiceTest, LoadsAndSettersStillRunningAtSignOutLeaveNothingBehind) {
  writeAsOther(kAnna.uid, DocMap{{"signatureName", "Dr. Anna"}});
  auth.signIn(kAnna);
  UserSettingsService service(users(), WhisperPreferencesRepo(prefs));

  auto load = start(service.ensureLoaded());
  auto setter = start(service.setSignatureName(QStringLiteral("Anna B")));
  // Both must still be waiting, or the clear below would come after their end and the test would
  // show nothing about work in flight.
  ASSERT_FALSE(load->done);
  ASSERT_FALSE(setter->done);
  // Called directly, as this test runs no sync service that would pass the sign-out on.
  service.clear();  // the sign-out arrives while both wait for the database
  auth.signOut();
  ASSERT_TRUE(spinUntil([&] { return load->done && setter->done; }, 10000));
  // The task ends normally with an inner none, even though its read was for a user who had a
  // document.
  EXPECT_EQ(*load->value, std::nullopt) << "the waiting caller gets nothing of the previous user";
  // The setter has ended as well by now, and it must not put its record into a cache that was
  // emptied while it waited.
  EXPECT_FALSE(service.cached());

  auth.signIn(kBo);
  // Bo has no document, so he gets the defaults. Either "Dr. Anna" or "Anna B" here would be a
  // remnant of the load or the setter.
  const auto bo = runTask(service.ensureLoaded());
  ASSERT_TRUE(bo);
  EXPECT_EQ(bo->signatureName, std::nullopt);
}

}  // namespace user_settings_service_test
