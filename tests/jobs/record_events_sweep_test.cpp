// Who acts in the cloud events about a visit: the real pipeline service over the real store, a
// cloud peer that takes every write, and the account changed (to another account, signed out, or
// the session ended with the write in flight refused) at each wait of each step that tells the
// cloud (deletion, signing, amending, the audit). Whatever the moment: every event names the
// visit's owner and lies in the owner's clinic, none is written while another account (or nobody)
// is signed in, and each step that took effect has its one event once the owner is signed in again.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "jobs/local_pipeline_service.h"
#include "jobs/record_events.h"
#include "support/async_test.h"
#include "support/local_pipeline_harness.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace record_events_sweep_test {

namespace {

const QString kAnna = QStringLiteral("uidAnna");
const QString kBo = QStringLiteral("uidBo");

enum class Step { deletion, signing, amending, audit };
enum class Change { toAnother, signedOut, sessionEnded };

const char* nameOf(Step step) {
  switch (step) {
    case Step::deletion: return "deletion";
    case Step::signing: return "signing";
    case Step::amending: return "amending";
    case Step::audit: return "audit";
  }
  return "";
}
const char* nameOf(Change change) {
  switch (change) {
    case Change::toAnother: return "another account signs in";
    case Change::signedOut: return "signed out";
    case Change::sessionEnded: return "the session ends";
  }
  return "";
}

// One write the cloud took: the document, the actor it names, and the account it was sent for.
struct Written {
  QString document;
  QString actorUid;
  std::optional<QString> signedIn;
};

// An audit mirror: for which job, and who was signed in as it was asked for.
struct AuditRepo final : VisitAuditRepo {
  std::function<void()> onCall;
  std::function<std::optional<QString>()> signedIn;
  QList<std::pair<QString, std::optional<QString>>> mirrored;
  Task<bool> mirrorCurrentUserResultBestEffort(QString jobId, VisitAuditResult, ErrorCallback) override {
    const std::optional<QString> who = signedIn();
    onCall();
    if (!who) co_return false;
    mirrored.append({jobId, who});
    co_return true;
  }
};

LocalRecordingJob visitOfAnna(const QString& id) {
  LocalRecordingJob j;
  j.id = id;
  j.createdAt = PreciseDateTime(QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 0);
  j.rawTranscript = QStringLiteral("16 karies.");
  j.summary = QStringLiteral("Karies 16.");
  j.status = LocalJobStatus::done;
  j.ownerUid = kAnna;
  return j;
}

class RecordEventsSweep {
 public:
  explicit RecordEventsSweep(Step step) : _step(step) {
    auditRepo->signedIn = [this] { return h.signedInUid; };
    auditRepo->onCall = [this] { trip(true); };
    h.cloud.setHandler([this](const RecordedRequest& request) { return answer(request); });
    LocalRecordingJob signedVisit = visitOfAnna(QStringLiteral("a1"));
    signedVisit.signedAt = signedVisit.createdAt;
    signedVisit.signedByUid = kAnna;
    signedVisit.signedByName = QStringLiteral("Anna Berg");
    signedVisit.signedNoteText = signedVisit.summary;
    signedVisit.signedNoteSha256 = NoteSigningRepo::sha256Hex(*signedVisit.summary);
    h.seed({visitOfAnna(QStringLiteral("d1")), visitOfAnna(QStringLiteral("s1")), signedVisit,
            visitOfAnna(QStringLiteral("m1"))});
    setAccount(kAnna);
    LocalPipelineService::Options o = h.options();
    const QString folder = h.documents.path();
    o.store = LocalPipelinePreferencesRepo(LocalPipelinePreferencesRepo::Options{[this, folder]() -> Task<QString> {
      trip();
      co_return folder;
    }});
    o.actors = std::make_shared<ActorRepo>([this] { return h.account; }, [this]() -> Task<std::optional<QString>> {
      trip();
      co_return std::nullopt;
    });
    o.auditRepo = auditRepo;
    service = std::make_unique<LocalPipelineService>(o);
    runTask(service->ensureLoaded());
    runTask(service->awaitPendingWrites());
  }
  ~RecordEventsSweep() {
    if (service) runTask(service->flush());
  }

  // Arms the change for the `nth` wait of the step from now on.
  void arm(Change change, int nth) {
    _change = change;
    _nth = nth;
    _waits = 0;
  }
  int waits() const { return _waits; }

  // Runs the step and lets its event go; whether it took effect, as the store shows it afterwards.
  bool run() {
    switch (_step) {
      case Step::deletion:
        runTask(service->deleteJob(QStringLiteral("d1")));
        break;
      case Step::signing:
        runTask(service->signJob(QStringLiteral("s1")));
        break;
      case Step::amending:
        runTask(service->amendJob(QStringLiteral("a1"), QStringLiteral("Tillägg.")));
        break;
      case Step::audit:
        runTask(service->auditJob(QStringLiteral("m1")));
        break;
    }
    runTask(service->flush());
    const bool effect = tookEffect();
    // The step's event goes in the background: its write is one of the step's waits too. Settled
    // once it is written or kept, or once it waits for its owner's sign-in.
    EXPECT_TRUE(spinUntil([&] {
      return !effect || events() > 0 || h.auditPrefs.contains(RecordEvents::keyFor(kAnna)) ||
             (_step == Step::audit && h.signedInUid != kAnna);
    }));
    runTask(service->flush());
    _armed = false;
    _nth = 0;
    return effect;
  }

  bool tookEffect() const {
    const QList<LocalRecordingJob> stored = h.stored();
    const auto find = [&stored](const QString& id) -> const LocalRecordingJob* {
      for (const LocalRecordingJob& j : stored)
        if (j.id == id) return &j;
      return nullptr;
    };
    switch (_step) {
      case Step::deletion: return !find(QStringLiteral("d1"));
      case Step::signing: return find(QStringLiteral("s1"))->isSigned();
      case Step::amending: return find(QStringLiteral("a1"))->amendments.size() == 1;
      case Step::audit: return find(QStringLiteral("m1"))->auditResult.has_value();
    }
    return false;
  }

  // The events of the step that reached the cloud (or the audit mirror).
  int events() const {
    if (_step == Step::audit) return int(auditRepo->mirrored.size());
    const QString document = _step == Step::deletion  ? QStringLiteral("/deletionEvents/")
                             : _step == Step::signing ? QStringLiteral("/signedNotes/s1")
                                                      : QStringLiteral("/signedNotes/a1/events/");
    int n = 0;
    for (const Written& w : written)
      if (w.document.contains(document)) ++n;
    return n;
  }

  void setAccount(std::optional<QString> uid) {
    h.account = uid ? std::optional<ActorRepo::Account>(ActorRepo::Account{
                          *uid, std::nullopt, *uid == kAnna ? QStringLiteral("Anna Berg") : QStringLiteral("Bo Ek")})
                    : std::nullopt;
    h.signInAs(std::move(uid));
  }

  LocalPipelineHarness h;
  std::shared_ptr<AuditRepo> auditRepo = std::make_shared<AuditRepo>();
  std::unique_ptr<LocalPipelineService> service;
  QList<Written> written;

 private:
  // A wait of the step: the account changes at the armed one. A session that ends during a write
  // fails that write.
  void trip(bool inWrite = false) {
    if (!_armed && _nth > 0 && _waits == 0) _armed = true;
    if (!_armed) return;
    if (++_waits != _nth) return;
    _endedNow = inWrite && _change == Change::sessionEnded;
    setAccount(_change == Change::toAnother ? std::optional<QString>(kBo) : std::nullopt);
  }

  // The database as the product meets it: a write is taken under the account it was sent for (the
  // one signed in as it was sent) into that account's own clinic only; one sent for nobody, or
  // whose session ended while it was under way, is refused as unauthenticated.
  ScriptedResponse answer(const RecordedRequest& request) {
    const std::optional<QString> sentFor = h.signedInUid;
    trip(true);
    const QJsonArray writes = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("writes")).toArray();
    QList<Written> taken;
    for (const QJsonValue& w : writes) {
      const QJsonObject update = w.toObject().value(QStringLiteral("update")).toObject();
      const QString actor = update.value(QStringLiteral("fields"))
                                .toObject()
                                .value(QStringLiteral("actorUid"))
                                .toObject()
                                .value(QStringLiteral("stringValue"))
                                .toString();
      taken.append({update.value(QStringLiteral("name")).toString(), actor, sentFor});
    }
    if (_endedNow || !sentFor) {
      _endedNow = false;
      return ScriptedResponse::json(401, R"({"error":{"code":401,"message":"no session","status":"UNAUTHENTICATED"}})");
    }
    for (const Written& w : std::as_const(taken)) {
      if (!w.document.contains(QStringLiteral("/clinics/") + *sentFor + QLatin1Char('/')))
        return ScriptedResponse::json(403, R"({"error":{"code":403,"message":"not yours","status":"PERMISSION_DENIED"}})");
    }
    written << taken;
    return ScriptedResponse::json(200, R"({"writeResults":[{}],"commitTime":"2026-03-02T09:00:00Z"})");
  }

  Step _step;
  Change _change = Change::toAnother;
  int _nth = 0;
  int _waits = 0;
  bool _armed = false;
  bool _endedNow = false;
};

}  // namespace

// Each step, with the account changed at each of its waits in each way (and once not at all): every
// event is the owner's, in the owner's clinic, written while the owner was signed in; a step that
// took effect has exactly one event once the owner has signed in again, and another account's sign
// in sends nothing of it.
TEST(RecordEventsSweep, AnEventIsItsRecordsOwnersWhoeverIsSignedInAtAnyWait) {
  int points = 0;
  for (const Step step : {Step::deletion, Step::signing, Step::amending, Step::audit}) {
    for (const Change change : {Change::toAnother, Change::signedOut, Change::sessionEnded}) {
      for (int nth = 0;; ++nth) {
        SCOPED_TRACE(std::string(nameOf(step)) + ", " + nameOf(change) + " at wait " + std::to_string(nth));
        RecordEventsSweep sweep(step);
        sweep.arm(change, nth);
        const bool tookEffect = sweep.run();
        const bool changed = nth > 0 && sweep.waits() >= nth;
        if (nth > 0 && !changed) break;  // the step has no more waits
        ++points;
        if (nth == 0) {
          EXPECT_TRUE(tookEffect) << "without a change the step takes effect";
        }
        // Another account, then the owner again.
        sweep.setAccount(kBo);
        QCoreApplication::processEvents();
        sweep.setAccount(kAnna);
        const int expected = tookEffect ? 1 : 0;
        EXPECT_TRUE(spinUntil([&] { return sweep.events() == expected; }))
            << "events: " << sweep.events() << ", took effect: " << tookEffect;
        runTask(sweep.service->flush());
        for (const Written& w : sweep.written) {
          EXPECT_TRUE(w.document.contains(QStringLiteral("/clinics/uidAnna/"))) << w.document.toStdString();
          EXPECT_EQ(w.actorUid, kAnna) << w.document.toStdString();
          EXPECT_EQ(w.signedIn, kAnna) << "written while another account was signed in: " << w.document.toStdString();
        }
        for (const auto& [job, who] : sweep.auditRepo->mirrored) EXPECT_EQ(who, kAnna) << job.toStdString();
        EXPECT_FALSE(sweep.h.auditPrefs.contains(RecordEvents::keyFor(kAnna))) << "sent, none kept";
      }
    }
  }
  EXPECT_GT(points, 20);
}

}  // namespace record_events_sweep_test
