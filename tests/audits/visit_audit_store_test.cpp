// The audit settings store: what each owner sees and when it is written, the cloud copy it
// restores from and when it stops copying to it, the changes and the import. The store runs over
// in-memory preferences, a fixed clock and counted ids; the cloud is the document-database
// emulator, or a peer that never answers.
#include "audits/visit_audit_store.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "audits/builtin_fk_audit_profile.h"
#include "audits/visit_audit_repo.h"
#include "base/errors/argument_error.h"
#include "cloud/firestore/doc_fields.h"
#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "support/async_test.h"
#include "support/emulator_client_fixture.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace visit_audit_store_test {

using namespace std::chrono_literals;

namespace {

const QString kAnna = QStringLiteral("uidAnna");
const QString kBo = QStringLiteral("uidBo");
const PreciseDateTime kNow(QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::LocalTime), 0);

QString settingsText(const VisitAuditConfigData& config) { return QString::fromStdString(config.toJson().dump()); }

QString configPath(const QString& uid) { return QStringLiteral("clinics/%1/visitAuditConfig/config").arg(uid); }

VisitAuditProfile profile(const QString& id, const QString& name,
                          VisitAuditProfileSource source = VisitAuditProfileSource::custom) {
  return VisitAuditProfile{id, name, source, QStringLiteral("- ") + name, kNow};
}

QStringList ids(const QList<VisitAuditProfile>& profiles) {
  QStringList out;
  for (const VisitAuditProfile& p : profiles) out << p.id;
  return out;
}

// The parts every store test shares: the preferences, the clock, the ids and a store on them.
struct StoreParts {
  StoreParts() { AppClock::setPreciseNowForTesting([] { return kNow; }); }
  ~StoreParts() { AppClock::setPreciseNowForTesting({}); }

  VisitAuditStore::Options options(std::shared_ptr<VisitAuditRepo> repo) {
    return VisitAuditStore::Options{[this] { return signedIn; }, &prefs, std::move(repo),
                                    [this] { return QStringLiteral("id-%1").arg(++lastId); }};
  }
  std::optional<VisitAuditConfigData> stored(const QString& owner) {
    const auto text = prefs.getString(VisitAuditPreferencesRepo::configKey(owner));
    if (!text) return std::nullopt;
    return VisitAuditConfigData::fromJsonString(*text);
  }

  std::optional<QString> signedIn;
  MemoryPreferences prefs;
  int lastId = 0;
};

// Signed out, no cloud at all.
class VisitAuditStoreTest : public ::testing::Test, protected StoreParts {
 protected:
  VisitAuditStore& store() {
    if (!_store) {
      auto repo = std::make_shared<VisitAuditRepo>(
          VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}});
      _store = std::make_unique<VisitAuditStore>(options(repo));
    }
    return *_store;
  }
  void seed(const VisitAuditConfigData& config) {
    prefs.setString(VisitAuditPreferencesRepo::configKey(QStringLiteral("local")), settingsText(config));
  }

  std::unique_ptr<VisitAuditStore> _store;
};

}  // namespace

TEST_F(VisitAuditStoreTest, ChangesKeepTheBuiltInChecklistOutOfReach) {
  VisitAuditConfigData seeded;
  seeded.autoAudit = false;
  seeded.activeProfileId = QStringLiteral("p2");
  seeded.profiles = {profile(QStringLiteral("p1"), QStringLiteral("Egen")),
                     profile(QString(kBuiltinFkAuditProfileId), QStringLiteral("Kopia av inbyggd")),
                     profile(QStringLiteral("p2"), QStringLiteral("Import"), VisitAuditProfileSource::imported)};
  seed(seeded);
  QSignalSpy changes(&store(), &VisitAuditStore::changed);
  runTask(store().ensureLoaded());
  EXPECT_EQ(ids(store().profiles()), QStringList({QString(kBuiltinFkAuditProfileId), "p1", "p2"}))
      << "a stored copy of the built-in id is dropped";
  EXPECT_EQ(store().activeProfile().id, QStringLiteral("p2"));
  EXPECT_FALSE(store().autoAudit());
  EXPECT_EQ(changes.size(), 1);

  // Deleting or saving the built-in checklist, and setting a value again, change nothing.
  const int writes = prefs.writes();
  runTask(store().deleteProfile(QString(kBuiltinFkAuditProfileId)));
  runTask(store().setAutoAudit(false));
  runTask(store().setActiveProfile(QStringLiteral("p2")));
  try {
    runTask(store().saveProfile(QStringLiteral("- x"), QStringLiteral("x"), VisitAuditProfileSource::custom,
                                QString(kBuiltinFkAuditProfileId)));
    ADD_FAILURE() << "the built-in checklist was saved";
  } catch (const ArgumentError& e) {
    EXPECT_EQ(e.problem(), QStringLiteral("builtin profile is read-only"));
  }
  EXPECT_EQ(prefs.writes(), writes);
  EXPECT_EQ(changes.size(), 1);

  // An edit keeps id, source and place, takes the name trimmed (even to empty) and the new time.
  AppClock::setPreciseNowForTesting([] { return kNow.addMicros(5); });
  const VisitAuditProfile edited = runTask(store().saveProfile(
      QStringLiteral("  - Ny text\n"), QStringLiteral("   "), VisitAuditProfileSource::custom, QStringLiteral("p2")));
  EXPECT_EQ(edited, (VisitAuditProfile{QStringLiteral("p2"), QString(), VisitAuditProfileSource::imported,
                                       QStringLiteral("  - Ny text\n"), kNow.addMicros(5)}));
  EXPECT_EQ(ids(store().profiles()), QStringList({QString(kBuiltinFkAuditProfileId), "p1", "p2"}));
  EXPECT_EQ(store().activeProfileId(), QStringLiteral("p2"));

  // A new checklist without a name gets the default name and a new id, at the end.
  const VisitAuditProfile added =
      runTask(store().saveProfile(QStringLiteral("- a"), QString(), VisitAuditProfileSource::custom));
  EXPECT_EQ(added.id, QStringLiteral("id-1"));
  EXPECT_EQ(added.name, QStringLiteral("Egen granskningslista"));
  EXPECT_EQ(store().profiles().last(), added);

  // Deleting the active checklist makes the built-in one active.
  runTask(store().deleteProfile(QStringLiteral("p2")));
  EXPECT_EQ(store().activeProfileId(), QString(kBuiltinFkAuditProfileId));
  EXPECT_EQ(store().activeProfile(), builtinFkAuditProfile());

  // An active id that names no checklist audits with the built-in one.
  runTask(store().setActiveProfile(QStringLiteral("gone")));
  EXPECT_EQ(store().activeProfile(), builtinFkAuditProfile());

  const VisitAuditConfigData written = stored(QStringLiteral("local")).value();
  EXPECT_EQ(written.activeProfileId, QStringLiteral("gone"));
  EXPECT_EQ(ids(written.profiles), QStringList({"p1", "id-1"}));
  EXPECT_EQ(changes.size(), 5);
}

TEST_F(VisitAuditStoreTest, TextsAreCutToTwentyThousandCodeUnitsWithoutSplittingAPair) {
  const QString pair = QString::fromUtf8("\xF0\x9F\xA6\xB7");  // one character, two code units
  struct Case {
    const char* name;
    QString markdown;
    qsizetype kept;
  };
  for (const Case& c : {Case{"exactly the limit", QString(20000, u'a'), 20000},
                        Case{"over the limit", QString(25000, u'a'), 20000},
                        Case{"a pair across the limit", QString(19999, u'a') + pair + QStringLiteral("b"), 19999},
                        Case{"a pair before the limit", QString(19998, u'a') + pair + QStringLiteral("b"), 20000}}) {
    SCOPED_TRACE(c.name);
    const VisitAuditProfile saved =
        runTask(store().saveProfile(c.markdown, QStringLiteral("x"), VisitAuditProfileSource::custom));
    EXPECT_EQ(saved.markdown, c.markdown.left(c.kept));
  }
}

TEST_F(VisitAuditStoreTest, AnImportIsNamedSavedActiveAndReportsACut) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QString fileName;
    QString expectedName;
    QString expectedMarkdown;
    bool truncated;
  };
  const QByteArray longText(25000, 'x');
  for (const Case& c : {
           Case{"no heading", "- Anamnes\n- Diagnos\n", "Rutiner.MD", "Rutiner", "- Anamnes\n- Diagnos\n", false},
           Case{"a heading names it", "# Journalkrav\n- Anamnes", "lista.txt", "Journalkrav",
                "# Journalkrav\n- Anamnes", false},
           Case{"too long", longText, "lang.markdown", "lang", QString(20000, u'x'), true},
           Case{"not UTF-8", "- Anamnes \xFF ok", "trasig.md", "trasig", QStringLiteral("- Anamnes \uFFFD ok"), false},
       }) {
    SCOPED_TRACE(c.name);
    const ImportedVisitAuditProfile imported = runTask(store().importProfileBytes(c.bytes, c.fileName));
    EXPECT_EQ(imported.profile.name, c.expectedName);
    EXPECT_EQ(imported.profile.markdown, c.expectedMarkdown);
    EXPECT_EQ(imported.profile.source, VisitAuditProfileSource::imported);
    EXPECT_EQ(imported.truncated, c.truncated);
    EXPECT_EQ(store().activeProfile(), imported.profile);
  }
  struct Name {
    const char* file;
    const char* name;
  };
  for (const Name& n : {Name{"a.md", "a"}, Name{"b.txt.md", "b.txt"}, Name{"c.MarkDown", "c"}, Name{"d.pdf", "d.pdf"},
                        Name{"e.md.bak", "e.md.bak"}, Name{".txt", ""}}) {
    EXPECT_EQ(VisitAuditStore::importFallbackName(QString::fromUtf8(n.file)), QString::fromUtf8(n.name)) << n.file;
  }
}

// Settings of one account that read only in part are that account's alone: another account signed
// in next, with none stored here and none in the cloud, starts from the defaults.
TEST_F(VisitAuditStoreTest, SettingsReadInPartStayWithTheirAccountWhenAnotherSignsIn) {
  QString anna = settingsText(VisitAuditConfigData{false, QStringLiteral("p2"),
                                                   {profile(QStringLiteral("p1"), QStringLiteral("Ett")),
                                                    profile(QStringLiteral("p2"), QStringLiteral("Två"))}});
  anna.replace(QStringLiteral("\"autoAudit\""), QStringLiteral("\"autoAXdit\""));
  prefs.setString(VisitAuditPreferencesRepo::configKey(QStringLiteral("uidAnna")), anna);
  VisitAuditStore store(options(std::make_shared<VisitAuditRepo>(
      VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}})));
  signedIn = QStringLiteral("uidAnna");
  runTask(store.ensureLoaded());
  ASSERT_EQ(ids(store.profiles()), (QStringList{kBuiltinFkAuditProfileId, QStringLiteral("p1"), QStringLiteral("p2")}));

  signedIn = QStringLiteral("uidBo");
  runTask(store.ensureLoaded());
  EXPECT_EQ(ids(store.profiles()), QStringList{kBuiltinFkAuditProfileId});
  EXPECT_EQ(store.activeProfileId(), kBuiltinFkAuditProfileId);
  EXPECT_TRUE(store.autoAudit());
}

// Settings that read only in part: the checklists that read are in use, "audit every visit" is off
// unless the switch itself read, nothing is written at the load, and their text is kept aside as
// it stood, named while that copy exists; the first change replaces them and makes no second copy.
TEST_F(VisitAuditStoreTest, SettingsThatReadInPartAreUsedAsFarAsTheyReadAndKeptAside) {
  const QString mine = settingsText(VisitAuditConfigData{false, QStringLiteral("p2"),
                                                         {profile(QStringLiteral("p1"), QStringLiteral("Ett")),
                                                          profile(QStringLiteral("p2"), QStringLiteral("Två"))}});
  struct Case {
    const char* what;
    QString stored;
    QStringList profiles;  // besides the built-in one
    bool autoAudit;
    QString active;
  };
  auto damaged = [&mine](const char* before, const char* after) {
    QString text = mine;
    EXPECT_TRUE(text.contains(QString::fromUtf8(before)));
    return text.replace(text.indexOf(QString::fromUtf8(before)), int(qstrlen(before)), QString::fromUtf8(after));
  };
  const Case cases[] = {
      {"the switch's name", damaged("\"autoAudit\"", "\"autoAXdit\""), {"p1", "p2"}, false, "p2"},
      {"the list's name", damaged("\"profiles\"", "\"prXfiles\""), {}, false, "p2"},
      {"a checklist's id", damaged("\"id\":\"p1\"", "\"iX\":\"p1\""), {"p2"}, false, "p2"},
      {"a checklist's source", damaged("\"custom\"", "\"cXstom\""), {"p1", "p2"}, false, "p2"},
      {"no JSON", damaged("{", "x"), {}, false, kBuiltinFkAuditProfileId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryPreferences local;
    local.setValue(QStringLiteral("visitAudit:local"), c.stored);
    VisitAuditStore::Options o = options(std::make_shared<VisitAuditRepo>(
        VisitAuditRepo::Options{[] { return std::optional<QString>(); }, [] { return false; }, {}, {}}));
    o.preferences = &local;
    VisitAuditStore partial(o);
    const int writes = local.writes();
    runTask(partial.ensureLoaded());
    QStringList expected{kBuiltinFkAuditProfileId};
    expected << c.profiles;
    EXPECT_EQ(ids(partial.profiles()), expected);
    EXPECT_EQ(partial.autoAudit(), c.autoAudit);
    EXPECT_EQ(partial.activeProfileId(), c.active);
    EXPECT_EQ(local.writes(), writes) << "nothing is written at the load";
    // Read as another owner's settings (a visit of theirs), they give the same.
    const std::optional<VisitAuditConfigData> asStored = partial.storedConfigOf(QStringLiteral("local"));
    ASSERT_TRUE(asStored);
    EXPECT_EQ(asStored->autoAudit, c.autoAudit);
    EXPECT_EQ(asStored->profiles.size(), c.profiles.size());
    EXPECT_EQ(local.getString(QStringLiteral("visitAudit:local")), c.stored);
    const kept_values::Places places = partial.keptPlaces();
    ASSERT_EQ(places.keptAside.size(), 1);
    EXPECT_EQ(local.keptBytes().value(places.keptAside[0]), c.stored.toUtf8());

    const VisitAuditProfile added =
        runTask(partial.saveProfile(QStringLiteral("- Ny"), QStringLiteral("Ny"), VisitAuditProfileSource::custom));
    EXPECT_EQ(local.keptValues().size(), 1) << "no second copy";
    expected << added.id;
    EXPECT_EQ(ids(partial.profiles()), expected);
    const auto written = VisitAuditConfigData::fromJsonString(*local.getString(QStringLiteral("visitAudit:local")));
    EXPECT_EQ(written.autoAudit, c.autoAudit);
    EXPECT_EQ(written.profiles.size(), c.profiles.size() + 1);
  }
}

namespace {

// Signed in or out over the emulator, or a peer that never answers while `silent` is set.
class VisitAuditStoreCloudTest : public EmulatorClientFixture, protected StoreParts {
 protected:
  void SetUp() override {
    EmulatorClientFixture::SetUp();
    if (HasFatalFailure()) return;
    silentPeer.neverAnswer();
    FirestoreRestClient::Options o;
    o.http = http.get();
    o.projectId = [project = emulator->projectId()] { return project; };
    o.baseUrl = [this, origin = emulator->origin()] {
      return silent ? QStringLiteral("http://%1/v1/").arg(silentPeer.authority()) : origin + QStringLiteral("/v1/");
    };
    switching = std::make_unique<FirestoreRestClient>(std::move(o));
    switchingDb = std::make_unique<FsDatabase>(FsDatabase::Options{switching.get(), 30s, timers.factory()});
  }

  std::unique_ptr<VisitAuditStore> makeStore() {
    auto repo = std::make_shared<VisitAuditRepo>(
        VisitAuditRepo::Options{[this] { return signedIn; }, {}, switchingDb.get(), timers.factory()});
    return std::make_unique<VisitAuditStore>(options(repo));
  }
  std::optional<DocMap> cloudCopy(const QString& uid) { return runTask(owner->getDocument(configPath(uid))); }
  std::optional<VisitAuditConfigData> cloudSettings(const QString& uid) {
    const auto doc = cloudCopy(uid);
    if (!doc) return std::nullopt;
    return VisitAuditConfigData::fromMap(doc_fields::toJson(DocValue(*doc)));
  }
  void putCloudSettings(const QString& uid, const VisitAuditConfigData& config) {
    runTask(owner->setDocument(configPath(uid), VisitAuditRepo::configMirrorPayload(config)));
  }

  bool silent = false;
  LoopbackHttpServer silentPeer;
  std::unique_ptr<FirestoreRestClient> switching;
  std::unique_ptr<FsDatabase> switchingDb;
};

}  // namespace

TEST_F(VisitAuditStoreCloudTest, EachOwnerHasItsOwnSettingsWrittenOnlyOnChange) {
  auto store = makeStore();
  QSignalSpy changes(store.get(), &VisitAuditStore::changed);

  // Signed out: "local", the defaults, nothing written.
  runTask(store->ensureLoaded());
  EXPECT_TRUE(store->isLoaded());
  EXPECT_TRUE(store->autoAudit());
  EXPECT_EQ(store->activeProfile(), builtinFkAuditProfile());
  EXPECT_EQ(prefs.writes(), 0);
  EXPECT_EQ(changes.size(), 1);

  runTask(store->saveProfile(QStringLiteral("- Anamnes"), QStringLiteral("Lokal"), VisitAuditProfileSource::custom));
  const QString local = prefs.getString(QStringLiteral("visitAudit:local")).value_or(QString());
  EXPECT_TRUE(local.startsWith(QStringLiteral("{\"version\":1,"))) << local.toStdString();
  EXPECT_EQ(ids(stored(QStringLiteral("local"))->profiles), QStringList{"id-1"}) << "no built-in checklist";

  // Anna signs in: her own settings (none yet, none in the cloud), never the local checklist.
  signedIn = kAnna;
  runTask(store->ensureLoaded());
  EXPECT_EQ(ids(store->profiles()), QStringList{QString(kBuiltinFkAuditProfileId)});
  runTask(store->saveProfile(QStringLiteral("- Diagnos"), QStringLiteral("Annas"), VisitAuditProfileSource::custom));
  ASSERT_TRUE(spinUntil([&] { return cloudSettings(kAnna).has_value(); }));  // before the next write
  runTask(store->setAutoAudit(false));
  ASSERT_TRUE(spinUntil([&] { return cloudSettings(kAnna) && !cloudSettings(kAnna)->autoAudit; }));
  EXPECT_EQ(cloudSettings(kAnna), stored(kAnna));

  // Bo never sees Anna's checklists.
  signedIn = kBo;
  runTask(store->ensureLoaded());
  EXPECT_EQ(ids(store->profiles()), QStringList{QString(kBuiltinFkAuditProfileId)});
  EXPECT_TRUE(store->autoAudit());

  // Anna on a device without settings takes the cloud copy and keeps it on the device.
  prefs = MemoryPreferences();
  signedIn = kAnna;
  auto fresh = makeStore();
  runTask(fresh->ensureLoaded());
  EXPECT_FALSE(fresh->autoAudit());
  EXPECT_EQ(ids(fresh->profiles()), QStringList({QString(kBuiltinFkAuditProfileId), "id-2"}));
  EXPECT_EQ(stored(kAnna), cloudSettings(kAnna));
}

TEST_F(VisitAuditStoreCloudTest, ConcurrentLoadsShareOneAndAChangeWaitsForIt) {
  VisitAuditConfigData cloud;
  cloud.activeProfileId = QStringLiteral("p1");
  cloud.profiles = {profile(QStringLiteral("p1"), QStringLiteral("Molnets"))};
  putCloudSettings(kAnna, cloud);
  signedIn = kAnna;
  auto store = makeStore();
  QSignalSpy changes(store.get(), &VisitAuditStore::changed);

  int finished = 0;
  auto load = [](VisitAuditStore* s, int* done) -> Task<void> {
    Task<void> loading = s->ensureLoaded();
    co_await std::move(loading);
    ++*done;
  };
  auto change = [](VisitAuditStore* s, int* done) -> Task<void> {
    Task<void> changing = s->setAutoAudit(false);
    co_await std::move(changing);
    ++*done;
  };
  detach(load(store.get(), &finished), "first load");
  detach(load(store.get(), &finished), "second load");
  detach(change(store.get(), &finished), "change during the load");
  ASSERT_TRUE(spinUntil([&] { return finished == 3; }));
  EXPECT_FALSE(store->autoAudit()) << "the change came after the restored settings";
  EXPECT_EQ(store->activeProfileId(), QStringLiteral("p1"));
  EXPECT_EQ(changes.size(), 2) << "one load and the change";
  ASSERT_TRUE(spinUntil([&] { return cloudSettings(kAnna) && !cloudSettings(kAnna)->autoAudit; }));
  EXPECT_EQ(cloudSettings(kAnna)->profiles, cloud.profiles);
}

TEST_F(VisitAuditStoreCloudTest, AfterAFailedRestoreChangesStayOnTheDeviceUntilARestartOrAnotherOwner) {
  VisitAuditConfigData cloud;
  cloud.autoAudit = false;
  cloud.profiles = {profile(QStringLiteral("p1"), QStringLiteral("Molnets"))};
  putCloudSettings(kAnna, cloud);
  signedIn = kAnna;
  silent = true;
  LogCapture log;
  auto store = makeStore();
  bool loaded = false;
  detach([](VisitAuditStore* s, bool* done) -> Task<void> {
    Task<void> loading = s->ensureLoaded();
    co_await std::move(loading);
    *done = true;
  }(store.get(), &loaded), "load");
  ASSERT_TRUE(spinUntil([&] { return silentPeer.requests().size() == 1; }));
  timers.advance(VisitAuditRepo::kFetchTimeout);
  ASSERT_TRUE(spinUntil([&] { return loaded; }));
  EXPECT_TRUE(log.messages().contains(
      QStringLiteral("⚠️ [visitAudit] mirror restore skipped: The audit settings were not read within 4 s")));
  EXPECT_TRUE(store->isLoaded());
  EXPECT_TRUE(store->autoAudit()) << "the defaults remain";

  silent = false;
  const int sent = requests;
  runTask(store->setAutoAudit(false));
  EXPECT_EQ(stored(kAnna)->autoAudit, false);
  EXPECT_TRUE(holdsFor(300, [&] { return requests == sent; })) << "no cloud write";
  EXPECT_EQ(cloudSettings(kAnna), cloud);

  // Another owner's load lifts the block.
  signedIn = kBo;
  runTask(store->setAutoAudit(false));
  ASSERT_TRUE(spinUntil([&] { return cloudSettings(kBo).has_value(); }));

  // So does a new start: Anna's device settings are read and her changes copied again.
  signedIn = kAnna;
  auto restarted = makeStore();
  runTask(restarted->saveProfile(QStringLiteral("- Ny"), QStringLiteral("Ny"), VisitAuditProfileSource::custom));
  ASSERT_TRUE(spinUntil([&] { return cloudSettings(kAnna) != cloud; }));
  EXPECT_EQ(cloudSettings(kAnna), stored(kAnna));
}

// Stored settings that cannot be read: the load fails and is tried again; a change keeps the
// unreadable text aside before replacing it, and leaves the cloud copy alone.
TEST_F(VisitAuditStoreCloudTest, UnreadableSettingsAreKeptAndNeverCopiedOverTheCloud) {
  VisitAuditConfigData cloud;
  cloud.profiles = {profile(QStringLiteral("p1"), QStringLiteral("Molnets"))};
  putCloudSettings(kAnna, cloud);
  signedIn = kAnna;
  const QString key = QStringLiteral("visitAudit:uidAnna");
  prefs.setString(key, QStringLiteral("{inte json"));
  LogCapture log;
  auto store = makeStore();
  QSignalSpy changes(store.get(), &VisitAuditStore::changed);

  runTask(store->ensureLoaded());
  EXPECT_FALSE(store->isLoaded());
  EXPECT_TRUE(log.messages().contains(QStringLiteral("⚠️ [visitAudit] load failed: FormatError: audit settings are not JSON")));
  EXPECT_EQ(changes.size(), 1);

  // Read again at the next call.
  VisitAuditConfigData readable;
  readable.autoAudit = false;
  prefs.setString(key, settingsText(readable));
  runTask(store->ensureLoaded());
  EXPECT_TRUE(store->isLoaded());
  EXPECT_FALSE(store->autoAudit());

  // A change over unreadable settings: their text is kept aside as it stood before it is replaced.
  prefs.setString(key, QStringLiteral("[1,2]"));
  auto other = makeStore();
  const int sent = requests;
  runTask(other->setAutoAudit(true));
  ASSERT_EQ(prefs.keptValues().size(), 2) << "each text that did not read, once";
  EXPECT_EQ(prefs.keptBytes().value(prefs.keptValues().last().keptIn), "[1,2]");
  EXPECT_FALSE(prefs.contains(QStringLiteral("visitAuditUnreadable:uidAnna")));
  EXPECT_EQ(stored(kAnna)->autoAudit, true);
  EXPECT_TRUE(holdsFor(300, [&] { return requests == sent; })) << "no cloud write";
  EXPECT_EQ(cloudSettings(kAnna), cloud);
}

}  // namespace visit_audit_store_test
