// Who a voice profile's steps act for: the real voice-profile service and the real pipeline
// service (which sends what waits for an owner at every sign-in) over one device's preferences, a
// document database and an object storage that take a request only for the account it was sent
// as, into that account's own documents and objects. Anna revokes her profile, saves a new one, or
// restores her backup; at each wait of the step another account signs in, or Anna signs out.
// Whatever the moment: nothing of Bo's is read, written or deleted, every write names Anna and is
// made while she is signed in, her name is her own; once she signs in again a revocation has its
// flags and exactly one deletion event (or, when her cloud copy could not be deleted, neither and
// the deletion still owed), and a restore installs her profile only while she is signed in.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrlQuery>

#include "base/prefs/known_owners.h"
#include "cloud/storage/storage_client.h"
#include "jobs/local_pipeline_service.h"
#include "recording/owner_events.h"
#include "recording/voice_profile_service.h"
#include "support/async_test.h"
#include "support/local_pipeline_harness.h"
#include "support/loopback_http_server.h"

// The file's own names, apart from those of the files compiled in one batch with it.
namespace voice_profile_account_sweep_test {

namespace {

const QString kAnna = QStringLiteral("uidAnna");
const QString kBo = QStringLiteral("uidBo");
const char* const kBucket = "revocation-bucket";

enum class Change { toAnother, signedOut };
enum class Step { revoke, save, restore };

// One write the database took: the document and who was signed in as it was sent.
struct Written {
  QString document;
  QString actorUid;
  QString actorName;
  std::optional<QString> sentFor;
};

class VoiceProfileSweep {
 public:
  // With Anna's profile on the device unless it is to be restored.
  explicit VoiceProfileSweep(Step step) {
    storage.setHandler([this](const RecordedRequest& request) { return answerStorage(request); });
    h.cloud.setHandler([this](const RecordedRequest& request) { return answerDatabase(request); });
    setAccount(kAnna);

    pipeline = h.make();
    runTask(pipeline->ensureLoaded());

    VoiceProfileService::Options o;
    o.repo.cloud.currentUid = [this] { return h.signedInUid; };
    o.repo.cloud.database = &h.db;
    o.repo.cloud.storage = &storageClient;
    o.repo.documents = [this]() -> Task<QString> {
      trip(false);
      co_return documents.path();
    };
    o.repo.temporary = [this]() -> Task<QString> { co_return documents.path(); };
    o.preferences = &h.auditPrefs;
    // The signature name of the user settings: those of the account signed in as they answer.
    o.actors = ActorRepo([this] { return h.account; },
                         [this]() -> Task<std::optional<QString>> {
                           trip(false);
                           co_return h.signedInUid == kAnna ? QStringLiteral("Dr. Anna Berg") : QStringLiteral("Dr. Bo Ek");
                         });
    o.signing.database = &h.db;
    o.newId = [] { return QStringLiteral("profile-1"); };
    service = std::make_unique<VoiceProfileService>(std::move(o));
    // Anna's profile, backed up (Bo's too), and on the device.
    profile = service->buildProfile(true, 2, {0.6f, 0.8f}, QStringLiteral("titanet_small"), {{0.6f, 0.8f}}, 0.42, 0.9);
    for (const QString& who : {kAnna, kBo}) {
      objects.insert(who + QStringLiteral("/voice-profile/v1/profile.json"), profile.toJsonBytes());
      objects.insert(who + QStringLiteral("/voice-profile/v1/enrollment.wav"), QByteArray("RIFF-take"));
    }
    known_owners::note(h.auditPrefs, kAnna);
    if (step != Step::restore) {
      VoiceProfileRepo::Options local;
      local.documents = [this]() -> Task<QString> { co_return documents.path(); };
      runTask(VoiceProfileRepo(local).saveLocalProfile(QByteArray("RIFF-take"), profile));
    }
    EXPECT_EQ(runTask(service->ensureLoaded()).has_value(), step != Step::restore);
  }
  ~VoiceProfileSweep() {
    service.reset();
    if (pipeline) runTask(pipeline->flush());
  }

  void arm(Change change, int nth) {
    _change = change;
    _nth = nth;
    _waits = 0;
    _armed = nth > 0;
  }
  int waits() const { return _waits; }
  // Whether the account changed at a wait of the cloud (before a restore's last check).
  bool changedInTheCloud() const { return _changedInTheCloud; }

  void setAccount(std::optional<QString> uid) {
    h.account = uid ? std::optional<ActorRepo::Account>(ActorRepo::Account{
                          *uid, std::nullopt, *uid == kAnna ? QStringLiteral("Anna Berg") : QStringLiteral("Bo Ek")})
                    : std::nullopt;
    h.signInAs(std::move(uid));
  }

  bool ownerObjectsGone() const {
    const QStringList names = objects.keys();
    return std::none_of(names.begin(), names.end(), [](const QString& o) { return o.startsWith(kAnna); });
  }
  // Bo's objects as they were laid, and no request ever made for one of his.
  bool bosUntouched() const {
    QMap<QString, QByteArray> bos;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
      if (it.key().startsWith(kBo)) bos.insert(it.key(), it.value());
    return bos == QMap<QString, QByteArray>{{kBo + QStringLiteral("/voice-profile/v1/profile.json"), profile.toJsonBytes()},
                                           {kBo + QStringLiteral("/voice-profile/v1/enrollment.wav"), QByteArray("RIFF-take")}} &&
           !askedForBos;
  }
  QSet<QString> eventsOf(const QString& who) const {
    QSet<QString> out;
    for (const Written& w : written)
      if (w.document.contains(QStringLiteral("/clinics/") + who + QStringLiteral("/deletionEvents/"))) out.insert(w.document);
    return out;
  }
  int flagsOf(const QString& who) const {
    return int(std::count_if(written.begin(), written.end(), [&who](const Written& w) {
      return w.document.endsWith(QStringLiteral("/users/") + who);
    }));
  }

  LocalPipelineHarness h;
  LoopbackHttpServer storage;
  AuthedHttp storageHttp{AuthedHttp::Options{{}, {}, [](const QUrl&) { return false; }}};
  StorageClient storageClient{storageHttp, QStringLiteral("http://%1").arg(storage.authority()), QString::fromLatin1(kBucket)};
  QTemporaryDir documents;
  std::unique_ptr<LocalPipelineService> pipeline;
  std::unique_ptr<VoiceProfileService> service;
  VoiceProfile profile;
  QMap<QString, QByteArray> objects;
  QList<Written> written;
  bool askedForBos = false;

 private:
  // A wait of the step (`cloud`: a request to a peer): the account changes at the armed one.
  void trip(bool cloud = true) {
    if (!_armed || ++_waits != _nth) return;
    _changedInTheCloud = cloud;
    setAccount(_change == Change::toAnother ? std::optional<QString>(kBo) : std::nullopt);
  }

  // Object storage as the product meets it: a request is taken for the account it was sent as,
  // under that account's own folder only.
  ScriptedResponse answerStorage(const RecordedRequest& request) {
    const std::optional<QString> sentFor = h.signedInUid;
    trip();
    const QString path = request.path();
    const QString objectsPath = QStringLiteral("/v0/b/%1/o").arg(QLatin1String(kBucket));
    const QUrlQuery query(QUrl(QString::fromUtf8(request.target)));
    const QString name = path.startsWith(objectsPath + QLatin1Char('/'))
                             ? QUrl::fromPercentEncoding(path.mid(objectsPath.size() + 1).toUtf8())
                             : query.queryItemValue(request.method == "POST" ? QStringLiteral("name") : QStringLiteral("prefix"),
                                                    QUrl::FullyDecoded);
    askedForBos = askedForBos || name.startsWith(kBo);
    if (!sentFor) return ScriptedResponse::json(401, R"({"error":{"code":401,"message":"no session"}})");
    if (!name.startsWith(*sentFor + QLatin1Char('/'))) return ScriptedResponse::json(403, R"({"error":{"code":403,"message":"not yours"}})");
    if (request.method == "DELETE") {
      if (!objects.remove(name)) return ScriptedResponse::json(404, R"({"error":{"code":404,"message":"none"}})");
      return ScriptedResponse{204, {}, {}};
    }
    const QByteArray metadata = QJsonDocument(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("bucket"), QLatin1String(kBucket)}}).toJson();
    if (request.method == "POST") {
      objects.insert(name, request.body);
      return ScriptedResponse::json(200, metadata);
    }
    if (path.startsWith(objectsPath + QLatin1Char('/'))) {
      if (!objects.contains(name)) return ScriptedResponse::json(404, R"({"error":{"code":404,"message":"none"}})");
      if (query.queryItemValue(QStringLiteral("alt")) != QStringLiteral("media")) return ScriptedResponse::json(200, metadata);
      return ScriptedResponse{200, objects.value(name), {{"Content-Type", "application/octet-stream"}}};
    }
    QJsonArray prefixes;
    QJsonArray items;
    QSet<QString> seen;
    for (const QString& object : objects.keys()) {
      if (!object.startsWith(name)) continue;
      const QString rest = object.mid(name.size());
      if (rest.contains(QLatin1Char('/'))) {
        const QString folder = name + rest.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
        if (!seen.contains(folder)) prefixes.append(folder);
        seen.insert(folder);
      } else {
        items.append(QJsonObject{{QStringLiteral("name"), object}, {QStringLiteral("bucket"), QLatin1String(kBucket)}});
      }
    }
    return ScriptedResponse::json(
        200, QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), prefixes}, {QStringLiteral("items"), items}}).toJson());
  }

  // The database: a write is taken for the account it was sent as, into that account's user
  // document and clinic only.
  ScriptedResponse answerDatabase(const RecordedRequest& request) {
    const std::optional<QString> sentFor = h.signedInUid;
    trip();
    const QJsonArray writes = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("writes")).toArray();
    QList<Written> taken;
    for (const QJsonValue& w : writes) {
      const QJsonObject update = w.toObject().value(QStringLiteral("update")).toObject();
      const QJsonObject fields = update.value(QStringLiteral("fields")).toObject();
      const auto text = [&fields](const char* key) {
        return fields.value(QLatin1String(key)).toObject().value(QStringLiteral("stringValue")).toString();
      };
      taken.append({update.value(QStringLiteral("name")).toString(), text("actorUid"), text("actorName"), sentFor});
    }
    if (!sentFor) return ScriptedResponse::json(401, R"({"error":{"code":401,"message":"no session","status":"UNAUTHENTICATED"}})");
    for (const Written& w : std::as_const(taken)) {
      if (!w.document.endsWith(QStringLiteral("/users/") + *sentFor) &&
          !w.document.contains(QStringLiteral("/clinics/") + *sentFor + QLatin1Char('/')))
        return ScriptedResponse::json(403, R"({"error":{"code":403,"message":"not yours","status":"PERMISSION_DENIED"}})");
    }
    written << taken;
    return ScriptedResponse::json(200, R"({"writeResults":[{}],"commitTime":"2026-03-02T09:00:00Z"})");
  }

  Change _change = Change::toAnother;
  int _nth = 0;
  int _waits = 0;
  bool _armed = false;
  bool _changedInTheCloud = false;
};

// The writes of a step as the peers took them: each Anna's, made while she was signed in, with her
// own name; nothing of Bo's asked for.
void checkEveryWriteIsAnnasOwn(const VoiceProfileSweep& sweep) {
  EXPECT_TRUE(sweep.bosUntouched()) << "Bo's copy";
  EXPECT_TRUE(sweep.eventsOf(kBo).isEmpty());
  EXPECT_EQ(sweep.flagsOf(kBo), 0);
  for (const Written& w : sweep.written) {
    EXPECT_EQ(w.sentFor, kAnna) << "written while another account was signed in: " << w.document.toStdString();
    if (w.document.contains(QStringLiteral("/deletionEvents/"))) {
      EXPECT_EQ(w.actorUid, kAnna);
      EXPECT_TRUE(w.actorName == QStringLiteral("Dr. Anna Berg") || w.actorName == QStringLiteral("Anna Berg"))
          << "the actor's name is another's: " << w.actorName.toStdString();
    }
  }
}

}  // namespace

// At each wait of the revocation, in each way the account changes (and once not at all): every
// write is Anna's, made while she is signed in, with her own name; Bo's copy and documents are
// never touched; once Anna signs in again the revocation has exactly one event and its flags, or,
// when her cloud copy could not be deleted, neither and the deletion owed; nothing stays kept.
TEST(VoiceProfileAccountSweep, TheRevocationIsTheAccountsThatStartedItWhoeverIsSignedInAtAnyWait) {
  int points = 0;
  for (const Change change : {Change::toAnother, Change::signedOut}) {
    for (int nth = 0;; ++nth) {
      SCOPED_TRACE(std::string(change == Change::toAnother ? "Bo signs in" : "Anna signs out") + " at wait " +
                   std::to_string(nth));
      VoiceProfileSweep sweep(Step::revoke);
      sweep.arm(change, nth);
      const bool cloudGone = runTask(sweep.service->revoke());
      if (nth > 0 && sweep.waits() < nth) break;  // the step has no more waits
      ++points;
      EXPECT_FALSE(sweep.service->profile.value().has_value());
      EXPECT_EQ(cloudGone, sweep.ownerObjectsGone());
      EXPECT_EQ(sweep.service->cloudDeletionPending.value(), !cloudGone);
      if (nth == 0) {
        EXPECT_TRUE(cloudGone) << "without a change the cloud copy goes";
      }

      // Bo, then Anna again: what waits for Anna is sent at her sign-in, none of it at Bo's.
      sweep.setAccount(kBo);
      QCoreApplication::processEvents();
      sweep.setAccount(kAnna);
      const int events = cloudGone ? 1 : 0;
      EXPECT_TRUE(spinUntil([&] { return int(sweep.eventsOf(kAnna).size()) == events && (sweep.flagsOf(kAnna) > 0) == cloudGone; }))
          << "events: " << sweep.eventsOf(kAnna).size() << ", flags: " << sweep.flagsOf(kAnna);
      EXPECT_TRUE(spinUntil([&] { return !sweep.h.auditPrefs.contains(OwnerEvents::keyFor(kAnna)); })) << "sent, none kept";
      runTask(sweep.pipeline->flush());
      checkEveryWriteIsAnnasOwn(sweep);
    }
  }
  EXPECT_GT(points, 10);
}

// A save (with its backup) and a restore, with the account changed at each of their waits: the
// backup and the flags are Anna's or not written; a restore installs her backup only when she is
// still signed in once it is fetched; nothing of Bo's is asked for.
TEST(VoiceProfileAccountSweep, ASaveAndARestoreAreTheAccountsThatStartedThemWhoeverIsSignedInAtAnyWait) {
  int points = 0;
  for (const Step step : {Step::save, Step::restore}) {
    for (const Change change : {Change::toAnother, Change::signedOut}) {
      for (int nth = 0;; ++nth) {
        SCOPED_TRACE(std::string(step == Step::save ? "a save" : "a restore") + ", " +
                     (change == Change::toAnother ? "Bo signs in" : "Anna signs out") + " at wait " + std::to_string(nth));
        VoiceProfileSweep sweep(step);
        const VoiceProfile next = sweep.service->buildProfile(true, 2, {0.8f, 0.6f}, QStringLiteral("titanet_small"),
                                                              {{0.8f, 0.6f}}, 0.5, 0.9);
        sweep.arm(change, nth);
        bool restored = false;
        if (step == Step::save)
          runTask(sweep.service->save(next, QByteArray("RIFF-next")));
        else
          restored = runTask(sweep.service->restoreFromCloud());
        if (nth > 0 && sweep.waits() < nth) break;
        ++points;
        if (step == Step::save) {
          ASSERT_TRUE(sweep.service->profile.value().has_value());
          EXPECT_EQ(sweep.service->profile.value()->version, next.version) << "saved on the device";
          if (nth == 0) {
            EXPECT_TRUE(sweep.objects.contains(kAnna + QStringLiteral("/voice-profile/v2/enrollment.wav")));
            EXPECT_GT(sweep.flagsOf(kAnna), 0);
          }
        } else {
          EXPECT_EQ(restored, sweep.service->profile.value().has_value());
          if (nth == 0 || sweep.changedInTheCloud()) {
            EXPECT_EQ(restored, nth == 0) << "installed only while Anna is signed in once it is fetched";
          }
        }
        checkEveryWriteIsAnnasOwn(sweep);
      }
    }
  }
  EXPECT_GT(points, 10);
}

}  // namespace voice_profile_account_sweep_test
