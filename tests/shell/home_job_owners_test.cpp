// The Home tab over the real pipeline service and the real job store in a temporary folder: two
// accounts of the Auth emulator on one computer each see their own on-device visits only; a store
// with a visit that does not read shows the others and says how many could not be read and where
// their text was kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>

#include "base/text/bidi_text.h"
#include "cloud/auth/cloud_auth.h"
#include "base/files/data_folder_lock.h"
#include "base/prefs/known_owners.h"
#include "base/prefs/prefs_keys.h"
#include "jobs/local_pipeline_service.h"
#include "recording/pcm_audio_format_repo.h"
#include "recording/recording_draft.h"
#include "recording/voice_profile_service.h"
#include "shell/kept_copies.h"
#include "shell/dashboard_desktop_home.h"
#include "shell/dashboard_fakes.h"
#include "shell/dashboard_side_cards.h"
#include "support/async_test.h"
#include "support/identity_harness.h"
#include "support/local_pipeline_harness.h"
#include "ui/kv/kv_label.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_install.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace home_job_owners_test {

namespace {

// Sets no owner. The job takes its place by who is signed in when it is enqueued, which is what
// the two-account test relies on.
LocalJobFields visit(const QString& patient) {
  LocalJobFields f;
  f.rawTranscript = QStringLiteral("Karies på 16.");
  f.patientName = patient;
  f.durationSec = 60;
  return f;
}

// Walks the whole tree below `root` and takes hidden labels too. A check that a name is absent is
// therefore stricter than what the user sees, while a check that a text is present does not prove
// it visible; the callers pair that one with alertTexts().
QStringList labelTexts(const QWidget* root) {
  QStringList out;
  for (const KvLabel* label : root->findChildren<KvLabel*>()) out << label->text();
  return out;
}

// A Home tab (in English unless told) over the pipeline's notifiers, the rest faked.
struct HomeRig {
  // `more` sets further services (the kept copies, the account) before the tab is made.
  explicit HomeRig(LocalPipelineService& pipeline, const QString& language = QStringLiteral("en"),
                   const std::function<void(DashboardDesktopHome::Services&)>& more = {}) {
    // Starts from the faked services and then points the job-related ones at the pipeline's own
    // notifiers. Only addresses are handed over, so the pipeline must outlive the rig: the tests
    // declare it first.
    DashboardDesktopHome::Services services = fakes.layout();
    services.jobs = &pipeline.jobs;
    services.storeUnwritable = &pipeline.storeUnwritable;
    services.keptRecordings = &pipeline.keptRecordings;
    services.filesNotRemoved = &pipeline.filesNotRemoved;
    services.removalsRefused = &pipeline.removalsRefused;
    services.visitsForNoAccount = &pipeline.keptForNoAccount;
    services.unreadableJobs = &pipeline.unreadableJobs;
    // Runs after the pipeline's notifiers are set, so a caller may replace one of them as well as
    // add to them, and before the tab is made, which is given the finished services.
    if (more) more(services);
    // Theme and catalogue go on the window before the tab is made as its child, so that they are
    // in place when the tab builds its texts.
    theme_install::install(AppTheme::light(), &window);
    catalogue = lookupAppLocalizations(QLocale(language));
    AppLocalizationsScope::install(&window, catalogue);
    home = new DashboardDesktopHome(services, &window);
    DashboardHomeProps props;
    // True for every rig, even where nobody is signed in. A test to which the account matters
    // passes it through services.accountUid instead.
    props.hasUser = true;
    home->setProps(props);
    // The window has no layout to stretch the tab, so both are given the same size by hand.
    window.resize(1280, 800);
    home->resize(1280, 800);
    window.show();
  }
  // The ids come back sorted, so a comparison says which visits show and not in what order; the
  // expected list must be sorted too. A tab without a recent card yet gives an empty list, so
  // waiting for "empty" alone does not prove that the card is there.
  QStringList shownIds() const {
    QStringList ids = home->recentCard() ? home->recentCard()->shownJobIds() : QStringList();
    ids.sort();
    return ids;
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // window, which deletes the tab as its child, goes while the fakes that the tab's services point
  // to still exist. `home` is a plain pointer and must not be deleted here.
  DashboardFakes fakes;
  QWidget window;
  std::shared_ptr<const AppLocalizations> catalogue;
  DashboardDesktopHome* home = nullptr;
};

}  // namespace

// One service and one Home live through the whole test while the account changes from Anna to Bo
// and back, so the lists have to follow the sign-in without a restart or a rebuilt tab. It needs
// the running Auth emulator and fails, rather than skips, without it.
TEST(HomeJobOwners, EachAccountOfTheComputerSeesOnlyItsOwnOnDeviceVisitsOnHome) {
  const auto authority = IdentityHarness::emulatorAuthority();
  // FAIL() returns from the test, so `authority` is not dereferenced below when it is empty.
  if (!authority) FAIL() << IdentityHarness::missingEmulatorMessage().toStdString();
  IdentityHarness identity(*authority);
  const QString password = QStringLiteral("pw-123456");
  const QString annaEmail = IdentityHarness::uniqueEmail();
  identity.createVerifiedUser(annaEmail, password);
  const QString boEmail = IdentityHarness::uniqueEmail();
  identity.createVerifiedUser(boEmail, password);

  LocalPipelineHarness h;
  ASSERT_TRUE(h.documents.isValid());
  LocalPipelineService::Options o = h.options();
  // Both are emptied because the sign-ins of this test go through CloudAuth and not through the
  // harness's signInAs().
  o.accountUid = {};  // the sign-in facade's, as in the product
  o.watchAccount = {};
  LocalPipelineService pipeline(o);
  // The only load of the test. No sign-in below is followed by another one, so each change of the
  // list comes from the service noticing the account.
  runTask(pipeline.ensureLoaded());
  HomeRig rig(pipeline);

  runTask(CloudAuth::signInWithEmailPassword(annaEmail, password));
  const LocalRecordingJob anna1 = runTask(pipeline.enqueue(visit(QStringLiteral("Anna Berg"))));
  const LocalRecordingJob anna2 = runTask(pipeline.enqueue(visit(QStringLiteral("Axel Berg"))));
  // shownIds() sorts its result, and the ids are made by enqueue(), so their order is not known
  // beforehand.
  QStringList annas{anna1.id, anna2.id};
  annas.sort();
  ASSERT_TRUE(spinUntil([&] { return rig.shownIds() == annas; }));

  runTask(CloudAuth::signOut());
  runTask(CloudAuth::signInWithEmailPassword(boEmail, password));
  // Waits for Anna's visits to go before Bo records anything. The wait for Bo's own id below then
  // shows that the card is really there and not merely empty.
  ASSERT_TRUE(spinUntil([&] { return rig.shownIds().isEmpty(); })) << "none of Anna's visits";
  const LocalRecordingJob bo = runTask(pipeline.enqueue(visit(QStringLiteral("Bo Ek"))));
  ASSERT_TRUE(spinUntil([&] { return rig.shownIds() == QStringList{bo.id}; }));
  for (const QString& text : labelTexts(rig.home)) {
    EXPECT_FALSE(text.contains(QStringLiteral("Anna"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Axel"))) << text.toStdString();
  }
  // Three visits have been enqueued by now, yet the service's own list holds one: the choice by
  // account is made in the service, before Home gets the list.
  EXPECT_EQ(pipeline.jobs.value().size(), 1);

  // Anna's two visits must come back, which shows that they were only left out of Bo's list and
  // not removed from the store.
  runTask(CloudAuth::signOut());
  runTask(CloudAuth::signInWithEmailPassword(annaEmail, password));
  ASSERT_TRUE(spinUntil([&] { return rig.shownIds() == annas; }));
  runTask(CloudAuth::signOut());
  runTask(pipeline.flush());
}

// One visit of three damaged as a disk or a crash damages it: the other two show, and Home says how
// many could not be read and names the file that keeps their text, at this start and the next.
// NUL bytes after the whole document hide nothing.
TEST(HomeJobOwners, AVisitThatDoesNotReadIsNamedOnHomeAtEveryStartAndTheOthersShow) {
  // The other two visits are copies of this one with another id and patient, so that whatever a
  // case does to the stored text is the only thing that can keep a visit from being read.
  LocalRecordingJob first;
  first.id = QStringLiteral("j1");
  first.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  first.patientName = QStringLiteral("Anna Berg");
  LocalRecordingJob second = first;
  second.id = QStringLiteral("j2");
  second.patientName = QStringLiteral("Cilla Dahl");
  // Set so that the second visit's text holds `"durationSec":60`, the piece that two of the cases
  // replace. If the value or the spacing of the JSON changed, replace() would find nothing and the
  // visit would stay readable.
  second.durationSec = 60;
  LocalRecordingJob third = first;
  third.id = QStringLiteral("j3");
  third.patientName = QStringLiteral("Bo Ek");
  // The document is put together as text, because several of the damaged forms are not valid JSON
  // and no JSON writer would produce them.
  const QByteArray head = R"({"version":1,"jobs":[)";
  const QByteArray texts[] = {QByteArray::fromStdString(first.toJsonText()), QByteArray::fromStdString(second.toJsonText()),
                              QByteArray::fromStdString(third.toJsonText())};
  const QByteArray whole = head + texts[0] + "," + texts[1] + "," + texts[2] + "]}";
  // The damaged visit stands between two whole ones, so the reader has to find where it ends and
  // go on to the third, not merely stop at the first error.
  const auto withSecond = [&](const QByteArray& damaged) -> QByteArray { return head + texts[0] + "," + damaged + "," + texts[2] + "]}"; };
  struct Case {
    const char* name;
    QByteArray stored;
    QStringList shown;
    QByteArray kept;  // a piece of the text kept; empty when nothing is
  };
  // The ids in `shown` are in ascending order, as shownIds() returns them. 0.1e400 is well-formed
  // JSON but beyond the largest double, about 1.8e308. Cutting 5 bytes takes the closing `]}` and
  // the last three bytes of the third visit, so j1 and j2 are still whole and j3 is the one kept
  // aside.
  const Case cases[] = {
      {"a value of the wrong kind", withSecond(R"({"id":"j2","patientName":"Cilla Dahl","durationSec":"zero"})"),
       {"j1", "j3"}, R"("durationSec":"zero")"},
      {"a word for a number", withSecond(QByteArray(texts[1]).replace(R"("durationSec":60)", R"("durationSec":zero)")),
       {"j1", "j3"}, R"("durationSec":zero)"},
      {"a number too large to read", withSecond(QByteArray(texts[1]).replace(R"("durationSec":60)", R"("durationSec":0.1e400)")),
       {"j1", "j3"}, R"("durationSec":0.1e400)"},
      {"a stray byte", withSecond(QByteArray(texts[1]).replace(R"("patientName":)", R"(x"patientName":)")),
       {"j1", "j3"}, R"(x"patientName":)"},
      {"cut short by 5 bytes", whole.chopped(5), {"j1", "j2"}, R"("id":"j3")"},
      {"NUL bytes after the document", whole + QByteArray(32, '\0'), {"j1", "j2", "j3"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalPipelineHarness h;
    ASSERT_TRUE(h.documents.isValid());
    {
      // The block closes the file, so its bytes are written out before the service below opens it.
      QFile store(LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(h.documents.path()));
      ASSERT_TRUE(store.open(QIODevice::WriteOnly));
      store.write(c.stored);
    }
    // Both starts use the same folder. The first ends with a flush that leaves only the two
    // readable visits in the store, so at the second start the notice has to come from the file
    // set aside before, and it must still count one visit, not two.
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the start that finds it" : "the next start");
      LocalPipelineService pipeline(h.options());
      // The tab is made before the load, so the visits and the notice reach it as changes of the
      // notifiers and not as values already there when it is built.
      HomeRig rig(pipeline);
      runTask(pipeline.ensureLoaded());
      ASSERT_TRUE(spinUntil([&] { return rig.shownIds() == c.shown; }));
      // Only the case with the NUL bytes comes here: all three visits read, and nothing is set
      // aside. The absence of a notice is watched for a while, since a single look could come
      // before a late one. The break leaves only the loop over starts; without a set-aside file
      // there is nothing for a second start to find.
      if (c.kept.isEmpty()) {
        EXPECT_FALSE(pipeline.unreadableJobs.value());
        EXPECT_TRUE(holdsFor(50, [&] { return rig.home->alertTexts().isEmpty(); }));
        break;
      }
      // A fatal check, because the optional is dereferenced in the lines that follow.
      ASSERT_TRUE(pipeline.unreadableJobs.value());
      EXPECT_EQ(pipeline.unreadableJobs.value()->count, 1);
      ASSERT_EQ(pipeline.unreadableJobs.value()->keptIn.size(), 1);
      const QString keptIn = pipeline.unreadableJobs.value()->keptIn[0];
      EXPECT_TRUE(QFileInfo(keptIn).fileName().startsWith(QStringLiteral("local_pipeline_jobs.unreadable-")));
      QFile kept(keptIn);
      ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
      EXPECT_TRUE(kept.readAll().contains(c.kept)) << "the visit's text as it stood";

      // The expected text is built with the path in the platform's separators and isolated from
      // the direction of the text around it, so that the whole notice can be compared and not just
      // a part.
      const QString notice = rig.catalogue->home_visitsUnreadable(1, bidi_text::isolated(QDir::toNativeSeparators(keptIn)));
      // The notice and the tab's text come from the same catalogue and would agree even on a wrong
      // sentence; the literal beginning pins the singular form itself.
      EXPECT_TRUE(notice.startsWith(QStringLiteral("1 visit stored on this computer could not be read")));
      ASSERT_TRUE(spinUntil([&] { return rig.home->alertTexts() == QStringList{notice}; }));
      EXPECT_TRUE(labelTexts(rig.home).contains(notice));

      // The next write keeps the two that read; the set-aside file stays.
      runTask(pipeline.flush());
      EXPECT_EQ(h.stored().size(), 2);
      EXPECT_TRUE(QFile::exists(keptIn));
    }
  }
}

// The notice in each language of the app, from its catalogue, and in its other forms: several
// visits, a number not known (a file that does not read at all) and several files, one a line.
TEST(HomeJobOwners, TheNoticeOfUnreadVisitsCountsThemOrSaysTheirNumberIsNotKnown) {
  // Nothing is loaded here: the test sets unreadableJobs by hand, and the two files are only paths
  // that it never creates.
  LocalPipelineHarness h;
  LocalPipelineService pipeline(h.options());
  const QString a = QDir(h.documents.path()).filePath(QStringLiteral("a.json"));
  const QString b = QDir(h.documents.path()).filePath(QStringLiteral("b.json"));
  const QString isolatedA = bidi_text::isolated(QDir::toNativeSeparators(a));
  // With several files each path follows a line break, so the list starts on a line of its own; a
  // single path, as in `isolatedA`, is passed without one.
  const QString files = QStringLiteral("\n") + isolatedA + QStringLiteral("\n") + bidi_text::isolated(QDir::toNativeSeparators(b));
  // Collects the notices of the languages already tried. The count and the path are the same each
  // time, so a repeated text means that a language shows another one's wording.
  QSet<QString> seen;
  for (const char* language : {"en", "sv", "uk", "ar"}) {
    SCOPED_TRACE(language);
    HomeRig rig(pipeline, QString::fromLatin1(language));
    const auto& l10n = *rig.catalogue;
    pipeline.unreadableJobs.set(LocalJobStore::Unreadable{3, {a}});
    const QString three = l10n.home_visitsUnreadable(3, isolatedA);
    EXPECT_TRUE(three.contains(isolatedA));
    EXPECT_FALSE(seen.contains(three)) << "a text of its own language";
    seen.insert(three);
    EXPECT_TRUE(spinUntil([&] { return rig.home->alertTexts() == QStringList{three}; }));
    EXPECT_TRUE(labelTexts(rig.home).contains(three));

    // A count of 0 together with files means that the number is not known. That no visit is unread
    // is said by an empty optional, as set below, which also clears the notice before the next
    // language's tab is built on the same pipeline.
    pipeline.unreadableJobs.set(LocalJobStore::Unreadable{0, {a, b}});
    const QString unknown = l10n.home_visitsUnreadable(0, files);
    // The files are the same on both sides, so the texts can differ only through the count.
    EXPECT_NE(unknown, l10n.home_visitsUnreadable(3, files));
    EXPECT_TRUE(spinUntil([&] { return rig.home->alertTexts() == QStringList{unknown}; }));
    pipeline.unreadableJobs.set(std::nullopt);
    EXPECT_TRUE(spinUntil([&] { return rig.home->alertTexts().isEmpty(); }));
  }
  const auto english = lookupAppLocalizations(QLocale(QStringLiteral("en")));
  EXPECT_EQ(english->home_visitsUnreadable(3, QStringLiteral("f")).left(6), QStringLiteral("3 visi"));
  EXPECT_TRUE(english->home_visitsUnreadable(0, QStringLiteral("f")).startsWith(QStringLiteral("The visits stored")));
}

// One rule for owners: a record whose owner reads but names no account of this computer ("uXdAnna",
// one letter of Anna's id changed), of each kind the computer keeps (a visit in the job store, the
// draft of a recording cut off by a crash, audit settings, health forms, a training sample, the
// consent of the voice profile), is named on Home with where it is, to every account and while
// nobody is signed in; it is shown to no account and used for none.
TEST(HomeJobOwners, ARecordForAnAccountNotOnThisComputerIsNamedOnHomeToEveryAccount) {
  const QString foreign = QStringLiteral("uXdAnna");
  enum class Kind { visit, draft, auditSettings, healthForms, trainingSample, voiceConsent };
  const struct {
    Kind kind;
    const char* what;
  } kinds[] = {{Kind::visit, "a visit"},
               {Kind::draft, "a recording's draft"},
               {Kind::auditSettings, "audit settings"},
               {Kind::healthForms, "health forms"},
               {Kind::trainingSample, "a training sample"},
               {Kind::voiceConsent, "the voice profile's consent"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    LocalPipelineHarness h;
    const QString documents = h.documents.path();
    const QString outbox = QDir(documents).filePath(QStringLiteral("training_outbox"));
    // The same preferences hold the known owners and serve the kept copies and the voice service
    // below, so they judge an owner by one list.
    MemoryPreferences& prefs = h.auditPrefs;
    prefs.setStringList(QStringLiteral("knownOwners"), {QStringLiteral("uidAnna"), QStringLiteral("uidBo")});
    prefs.setBool(QStringLiteral("jobOwnersNoted"), true);
    QString where;  // the place Home must name
    // Anna's visit is in the store for every kind, so the record of the unknown owner always lies
    // beside one of a known owner.
    LocalRecordingJob anna;
    anna.id = QStringLiteral("a1");
    anna.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
    anna.rawTranscript = QStringLiteral("Karies 16.");
    anna.ownerUid = QStringLiteral("uidAnna");
    QList<LocalRecordingJob> stored{anna};
    switch (k.kind) {
      // A copy of Anna's visit with another id and owner: it reads as well as hers does, so only
      // the owner can keep it out of the lists.
      case Kind::visit: {
        LocalRecordingJob other = anna;
        other.id = QStringLiteral("x1");
        other.ownerUid = foreign;
        stored << other;
        where = LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(documents);
        break;
      }
      // The draft is written for an audio file, but the place Home must name is the job store,
      // where the interrupted recording is expected as a visit once the service has loaded.
      case Kind::draft: {
        const QString audio = QDir(documents).filePath(QStringLiteral("anon_00000000-0000-4000-8000-000000000051.wav"));
        QFile wav(audio);
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        // The header is made for exactly the number of bytes that follow it, so the file is a
        // complete recording and the draft's owner is the only thing out of the ordinary.
        const QByteArray pcm(64000, '\0');
        wav.write(PcmAudioFormatRepo::wavHeader(pcm.size()) + pcm);
        wav.close();
        RecordingDraft draft;
        draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
        draft.updatedAt = draft.startedAt;
        draft.languageTag = QStringLiteral("sv");
        draft.ownerUid = foreign;
        draft.transcript = QStringLiteral("16 karies.");
        draft.writeFor(audio);
        where = LocalPipelinePreferencesRepo::nativeJobsFileInDirectory(documents);
        break;
      }
      // Here and for the health forms the owner is part of the preference's key, so the key is the
      // place that Home must name. The values are well formed; an empty list of forms is still a
      // record to be named.
      case Kind::auditSettings:
        prefs.setString(QStringLiteral("visitAudit:") + foreign, QStringLiteral("{\"version\":1,\"autoAudit\":true}"));
        where = QStringLiteral("visitAudit:") + foreign;
        break;
      case Kind::healthForms:
        prefs.setString(QStringLiteral("healthForms:") + foreign, QStringLiteral("[]"));
        where = QStringLiteral("healthForms:") + foreign;
        break;
      // The owner stands inside the sample's task.json, so that file is the place to name. The
      // test makes the outbox folder for this kind only; for the others KeptCopies is given a path
      // the test has not created.
      case Kind::trainingSample: {
        ASSERT_TRUE(QDir().mkpath(QDir(outbox).filePath(QStringLiteral("s1"))));
        where = QDir(outbox).filePath(QStringLiteral("s1/task.json"));
        QFile task(where);
        ASSERT_TRUE(task.open(QIODevice::WriteOnly));
        task.write(QStringLiteral("{\"sampleId\":\"s1\",\"lang\":\"sv\",\"ownerUid\":\"%1\"}").arg(foreign).toUtf8());
        break;
      }
      case Kind::voiceConsent: {
        ASSERT_TRUE(QDir().mkpath(QDir(documents).filePath(QStringLiteral("voice_profile"))));
        where = QDir(documents).filePath(QStringLiteral("voice_profile/profile.json"));
        VoiceProfile profile;
        profile.profileId = QStringLiteral("p1");
        profile.modelId = QStringLiteral("titanet_small");
        // Two dimensions for the two numbers of the embedding, and a consent to the current
        // version of its text: the profile agrees with itself, which leaves the consent's owner as
        // the reason not to use it.
        profile.dim = 2;
        profile.embedding = {0.5f, 0.25f};
        profile.consent = VoiceConsent{QStringLiteral("2024-05-01T14:03:22.512"), foreign, true, VoiceConsent::kTextVersion};
        QFile json(where);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(profile.toJsonBytes());
        QFile wav(QDir(documents).filePath(QStringLiteral("voice_profile/enrollment.wav")));
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        wav.write("RIFF");
        break;
      }
    }
    // Comes after the switch, since one kind adds its visit to `stored`, and before the service is
    // made, which reads the store.
    h.seed(stored);

    ASSERT_EQ(data_folder_lock::claim(documents), data_folder_lock::Claim::held);  // as the app holds it
    LocalPipelineService::Options o = h.options();
    // Held by pointer so that the service can be destroyed before the folder's lock is released at
    // the end of the round.
    auto pipelineOwner = std::make_unique<LocalPipelineService>(o);
    LocalPipelineService& pipeline = *pipelineOwner;
    // The folders are captured by value and the preferences by reference; the latter belong to the
    // harness, which is declared earlier and so outlives `kept`.
    KeptCopies kept([documents]() -> Task<QStringList> { co_return QStringList{documents}; },
                    [outbox]() -> Task<QStringList> { co_return QStringList{outbox}; },
                    [&prefs](const QString& owner) { return known_owners::isKnown(prefs, owner); },
                    [&prefs] { return KeptCopies::preferencesForNoAccount(prefs); });
    VoiceProfileService::Options voiceOptions;
    // Both folders are the test's own, so the voice service reads and writes nothing in the user's
    // real ones.
    voiceOptions.repo.documents = [documents]() -> Task<QString> { co_return documents; };
    voiceOptions.repo.temporary = [documents]() -> Task<QString> { co_return documents; };
    voiceOptions.preferences = &prefs;
    VoiceProfileService voice(std::move(voiceOptions));
    // The same pipeline, kept copies and voice service go through the three rounds, and only the
    // account and the tab are new. The empty optional is the round in which nobody is signed in.
    for (const std::optional<QString>& account :
         {std::optional<QString>(QStringLiteral("uidAnna")), std::optional<QString>(QStringLiteral("uidBo")),
          std::optional<QString>()}) {
      SCOPED_TRACE(account.value_or(QStringLiteral("nobody")).toStdString());
      h.signInAs(account);
      runTask(pipeline.ensureLoaded());
      // What the load itself writes has to be finished before the tab is built and the notice
      // looked for.
      runTask(pipeline.awaitPendingWrites());
      HomeRig rig(pipeline, QStringLiteral("en"), [&](DashboardDesktopHome::Services& services) {
        services.recordsForNoAccount = &kept.forNoAccount;
        services.keptCopies = &kept.copies;
        // The refresh runs on its own and Home does not wait for it. Its result arrives through
        // the notifiers of `kept`, which is why the notice is waited for below.
        services.refreshKeptCopies = [&kept] { detach(kept.refresh(), "test: kept copies"); };
        services.accountUid = [account] { return account; };
      });
      DashboardDesktopHome* home = rig.home;
      // Looks for one alert that has both the sentence and the place; other alerts may stand
      // beside it. The direction controls are taken out first, so that they cannot break up the
      // text being searched for.
      const auto named = [&] {
        for (const QString& text : home->alertTexts()) {
          const QString plain = bidi_text::withoutControls(text);
          if (plain.startsWith(QStringLiteral("Records are stored on this computer for an account that has not signed in"))
              && plain.contains(where))
            return true;
        }
        return false;
      };
      ASSERT_TRUE(spinUntil(named)) << home->alertTexts().join('\n').toStdString();
      // Being named in a notice must not put the record in a list: the service's jobs are checked
      // in each round, the one without an account included.
      for (const LocalRecordingJob& job : pipeline.jobs.value())
        EXPECT_NE(job.ownerUid, foreign) << "shown to " << account.value_or(QStringLiteral("nobody")).toStdString();
    }
    // Asked once, after the rounds. It tells something about the owner only for the kind that
    // wrote a profile; for the others there is no profile to load.
    EXPECT_FALSE(runTask(voice.ensureLoaded())) << "a voice whose consent names no account here is used for none";
    // The order matters: pending writes go out while the folder is still held, then the service is
    // destroyed, and only then is the folder given up.
    runTask(pipeline.flush());
    pipelineOwner.reset();
    data_folder_lock::release(documents);
  }
}

}  // namespace home_job_owners_test
