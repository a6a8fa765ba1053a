// The real on-device pipeline service for tests: the job store in a temporary folder, the scripted
// language-model runtime, the real audit store over in-memory preferences (signed out, audits off,
// the checklist "p1" active; `auditWith` switches them), an auditor the test steers, a cloud peer
// that refuses every write (so each best-effort mirror shows as its logged failure), and the
// training-data capture switched off as in this build. The 45 s limit of an interrupt runs on a
// fake clock; the short settle before the model is acquired runs on the event loop's timers.
#pragma once

#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "accounts/actor_repo.h"
#include "audits/visit_audit_store.h"
#include "base/errors/app_exception.h"
#include "base/prefs/preferences.h"
#include "base/time/app_clock.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/http/authed_http.h"
#include "jobs/gemma_engine.h"
#include "jobs/local_pipeline_preferences_repo.h"
#include "jobs/local_pipeline_service.h"
#include "jobs/training_data_repo.h"
#include "jobs/training_upload_service.h"
#include "recording/corrections_dictionary.h"
#include "recording/recording_draft.h"
#include "recording/voice_profile_repo_cloud.h"
#include "support/async_test.h"
#include "support/fake_timers.h"
#include "support/loopback_http_server.h"
#include "support/scripted_language_model_runtime.h"

struct LocalPipelineHarness {
  // Writes succeed or fail as told; every attempt is counted by job id.
  struct AuditRepo final : VisitAuditRepo {
    bool succeeds = true;
    QStringList attempts;
    Task<bool> mirrorCurrentUserResultBestEffort(QString jobId, VisitAuditResult, ErrorCallback onError) override {
      attempts << jobId;
      if (succeeds) co_return true;
      onError(std::make_exception_ptr(AppException(QStringLiteral("offline"))));
      co_return false;
    }
  };

  // Audits without the model: one verdict naming what it was given; fails when told to.
  struct Auditor final : VisitAuditor {
    LocalPipelineHarness* harness;
    GemmaEngine* engine;
    Auditor(LocalPipelineHarness* h, GemmaEngine* e) : harness(h), engine(e) {}
    Task<VisitAuditResult> audit(Progress progress, VisitAuditProfile profile, StopCheck shouldAbort, QString summary,
                                 QString transcript) override {
      ++harness->audits;
      harness->modelHeldDuringAudit = engine->isOpen();
      if (shouldAbort()) throw PipelineAbortedException();
      progress(PipelinePhase::auditing, 0, 1);
      if (harness->auditFails) throw AppException(QStringLiteral("audit model failure"));
      VisitAuditResult result;
      result.profileId = profile.id;
      result.profileName = profile.name;
      result.generatedAt = AppClock::nowPrecise();
      result.auditedSource = QStringLiteral("summary");
      result.verdicts = {VisitAuditVerdict{QStringLiteral("r1"), summary, VisitAuditRuleStatus::pass, transcript}};
      co_return result;
    }
  };

  LocalPipelineHarness() {
    VisitAuditConfigData settings;
    settings.autoAudit = false;
    settings.activeProfileId = QStringLiteral("p1");
    settings.profiles = {VisitAuditProfile{QStringLiteral("p1"), QStringLiteral("Journalkrav"),
                                           VisitAuditProfileSource::custom, QStringLiteral("- Anamnes")}};
    auditPrefs.setString(VisitAuditPreferencesRepo::configKey(QStringLiteral("local")),
                         QString::fromStdString(settings.toJson().dump()));
    cloud.setHandler([](const RecordedRequest&) {
      return ScriptedResponse::json(403, R"({"error":{"code":403,"message":"refused","status":"PERMISSION_DENIED"}})");
    });
  }

  // The visits' store in `folder`, the documents folder the product would give it.
  static LocalPipelinePreferencesRepo storeIn(const QString& folder) {
    return LocalPipelinePreferencesRepo(
        LocalPipelinePreferencesRepo::Options{[folder]() -> Task<QString> { co_return folder; }});
  }

  LocalPipelineService::Options options() {
    LocalPipelineService::Options o;
    const QString folder = documents.path();
    o.store = storeIn(folder);
    o.engine = &engine;
    o.dictionary = &dictionary;
    o.syncCorrections = [this]() -> Task<void> {
      ++syncs;
      co_return;
    };
    o.disposeWhisper = [this]() -> Task<void> {
      ++whisperDisposals;
      co_return;
    };
    o.wakelock = [this](bool on) -> Task<void> {
      wakelocks << on;
      co_return;
    };
    o.timers = [this](std::chrono::milliseconds interval, std::function<void()> onTick) {
      if (interval >= std::chrono::seconds(1)) return limits.factory()(interval, std::move(onTick));
      return qtPeriodicTimers()(interval, std::move(onTick));
    };
    o.auditStore = &auditStore;
    o.auditor = [this](GemmaEngine& e) -> std::unique_ptr<VisitAuditor> { return std::make_unique<Auditor>(this, &e); };
    o.auditRepo = auditRepo;
    o.actors = std::make_shared<ActorRepo>([this] { return account; },
                                           []() -> Task<std::optional<QString>> { co_return std::nullopt; });
    o.signing = std::make_shared<NoteSigningRepo>(NoteSigningRepo::Options{&db});
    VoiceProfileRepoCloud::Options profiles;
    profiles.database = &db;
    o.voiceProfiles = std::make_shared<VoiceProfileRepoCloud>(profiles);
    o.uploads = std::make_shared<RecordingUploadsRepo>(
        RecordingUploadsRepo::Options{[folder]() -> Task<QString> { co_return folder; }, {}});
    o.training = &training;
    o.accountUid = [this] { return signedInUid; };
    o.preferences = &auditPrefs;
    o.watchAccount = [this](std::function<void()> changed) {
      const int id = ++_lastWatch;
      _accountWatches.insert(id, std::move(changed));
      return Subscription([this, id] { _accountWatches.remove(id); });
    };
    return o;
  }

  // Who the pipeline sees signed in (nobody at first); the change reaches it on a later turn of the
  // event loop, as the sign-in facade's does.
  void signInAs(std::optional<QString> uid) {
    signedInUid = std::move(uid);
    for (const int id : _accountWatches.keys()) {
      QTimer::singleShot(0, [this, id] {
        if (const std::function<void()> changed = _accountWatches.value(id)) changed();
      });
    }
  }

  // Audits on, with the active checklist's text replaced when one is given.
  void auditWith(std::optional<QString> markdown = std::nullopt) {
    runTask(auditStore.setAutoAudit(true));
    if (markdown) {
      runTask(auditStore.saveProfile(*markdown, QStringLiteral("Journalkrav"), VisitAuditProfileSource::custom,
                                     QStringLiteral("p1")));
    }
  }

  std::unique_ptr<LocalPipelineService> make() { return std::make_unique<LocalPipelineService>(options()); }

  // The next model answers, one per call; an empty text stands for no answer.
  void answer(const QStringList& answers) {
    for (const QString& a : answers) runtime->script().answers.push_back(a.isEmpty() ? QStringList{} : QStringList{a});
  }
  int modelCalls() const { return int(runtime->calls().userTexts.size()); }

  QList<LocalRecordingJob> stored() const {
    return LocalPipelinePreferencesRepo::readJobsFromDirectory(documents.path()).value_or(QList<LocalRecordingJob>{});
  }
  void seed(const QList<LocalRecordingJob>& jobs) const {
    LocalPipelinePreferencesRepo::saveNativeJobsToDirectory(documents.path(), jobs);
  }

  std::optional<QString> signedInUid;
  QMap<int, std::function<void()>> _accountWatches;
  int _lastWatch = 0;
  QTemporaryDir documents;
  std::shared_ptr<ScriptedLanguageModelRuntime> runtime = std::make_shared<ScriptedLanguageModelRuntime>();
  GemmaEngine engine{runtime, QStringLiteral("windows_x64")};
  CorrectionsDictionary dictionary;
  FakeTimers limits;
  MemoryPreferences auditPrefs;
  VisitAuditStore auditStore{VisitAuditStore::Options{
      [] { return std::optional<QString>(); }, &auditPrefs,
      std::make_shared<VisitAuditRepo>(VisitAuditRepo::Options{[] { return std::optional<QString>(); }, {}, {}, {}}),
      {}}};
  std::shared_ptr<AuditRepo> auditRepo = std::make_shared<AuditRepo>();
  bool auditFails = false;
  int audits = 0;
  bool modelHeldDuringAudit = false;
  std::optional<ActorRepo::Account> account =
      ActorRepo::Account{QStringLiteral("uidAnna"), std::nullopt, QStringLiteral("Anna Berg")};
  int syncs = 0;
  int whisperDisposals = 0;
  QList<bool> wakelocks;

  LoopbackHttpServer cloud;
  AuthedHttp http{AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }}};
  FirestoreRestClient rest{FirestoreRestClient::Options{
      &http, [] { return QStringLiteral("demo-p"); },
      [this] { return QStringLiteral("http://%1/v1/").arg(cloud.authority()); }}};
  FakeTimers dbTimers;
  FsDatabase db{FsDatabase::Options{&rest, std::chrono::seconds(30), dbTimers.factory()}};
  TrainingDataService training{
      std::make_shared<TrainingDataRepo>(TrainingDataRepo::Options{[] { return std::optional<QString>(); },
                                                                   [] { return false; },
                                                                   [this]() -> Task<QString> { co_return documents.path(); }}),
      TrainingDataService::Options{false, QString(), {},
                                   []() -> Task<std::optional<UserSettingsData>> { co_return std::nullopt; },
                                   [] { return std::optional<UserSettingsData>(); }, nullptr}};
};

namespace local_pipeline_harness {

// A visit of a minute in Swedish with `text` as its transcript.
inline LocalJobFields visit(const QString& text) {
  LocalJobFields f;
  f.rawTranscript = text;
  f.languageTag = QStringLiteral("sv");
  f.durationSec = 60;
  return f;
}

// The draft a recording of patient Anna Berg in Swedish leaves, started on 2 March 2026 at 08:40
// by `owner`, with `words` heard so far.
inline RecordingDraft draftOf(const QString& words, const QString& owner) {
  RecordingDraft draft;
  draft.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 40));
  draft.updatedAt = draft.startedAt.addSecs(5);
  draft.languageTag = QStringLiteral("sv");
  draft.patientName = QStringLiteral("Anna Berg");
  draft.ownerUid = owner;
  draft.transcript = words;
  return draft;
}

}  // namespace local_pipeline_harness
