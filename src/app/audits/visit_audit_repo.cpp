/*
 * Copies the audit settings and the audit results to the signed-in user's cloud documents and
 * reads the settings back. The methods for the current user ask for the user id and the cloud
 * switch first and end early when either says no; those that take a uid build the document from
 * the record and write it, or read it. A settings read races a timer: both share one TimedRead,
 * and whichever settles it first decides what fetchConfig returns or throws.
 */
#include "audits/visit_audit_repo.h"

#include <QPromise>
#include <array>

#include "audits/audits_log.h"
#include "base/async/stream.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"

namespace {

std::shared_ptr<VisitAuditRepo> installed;

// One read of the settings document against its time limit: whichever ends first settles it.
struct TimedRead {
  QPromise<void> settled;
  // Both the read and the timer test this before they touch data or error, so the one that comes
  // second cannot alter an outcome that has been handed over.
  bool done = false;
  std::optional<DocMap> data;
  std::exception_ptr error;

  void finish() {
    // Set before the promise finishes, because finishing may resume the waiting fetchConfig at
    // once.
    done = true;
    settled.finish();
  }
};

// Runs detached, with nobody awaiting it, so a failure is stored in the shared state instead of
// thrown. Its own shared_ptr keeps that state alive when fetchConfig has already given up and
// returned.
Task<void> readInto(FsDocumentRef ref, std::shared_ptr<TimedRead> read) {
  try {
    Task<FsDocumentSnapshot> get = ref.get();
    const FsDocumentSnapshot snapshot = co_await std::move(get);
    // The time limit has won and the caller has its timeout error; a late answer is dropped.
    if (read->done) co_return;
    if (snapshot.exists()) read->data = snapshot.data();
  } catch (...) {
    if (read->done) {
      qCDebug(lcAudits).noquote() << QStringLiteral("audit settings read ended after its time limit: ") +
                                         describeError(std::current_exception());
      co_return;
    }
    read->error = std::current_exception();
  }
  read->finish();
}

// Hands a failure to the caller's callback; a callback that throws itself is only logged.
void report(const VisitAuditRepo::ErrorCallback& onError, std::exception_ptr error) {
  if (!onError) return;
  try {
    onError(error);
  } catch (...) {
    qCWarning(lcAudits).noquote() << QStringLiteral("⚠️ [auditSync] failure callback failed: ") +
                                         describeError(std::current_exception());
  }
}

}  // namespace

VisitAuditConfigFetchTimeout::VisitAuditConfigFetchTimeout()
    : AppException(QStringLiteral("The audit settings were not read within %1 s")
                       .arg(VisitAuditRepo::kFetchTimeout.count())) {}

VisitAuditRepo::VisitAuditRepo() : VisitAuditRepo(Options{}) {}

VisitAuditRepo::VisitAuditRepo(Options options) : _options(std::move(options)) {
  // An empty std::function throws when called, so both functions are filled in here and the
  // methods below call them unchecked.
  if (!_options.currentUid) {
    _options.currentUid = []() -> std::optional<QString> {
      const auto user = CloudAuth::currentUser();
      if (!user) return std::nullopt;
      return user->uid;
    };
  }
  if (!_options.useCloudSdk) _options.useCloudSdk = [] { return true; };
}

VisitAuditRepo::~VisitAuditRepo() = default;

std::shared_ptr<VisitAuditRepo> VisitAuditRepo::instance() {
  // Made on the first call, even while another repository is installed; installing a null pointer
  // brings it back into use.
  static const std::shared_ptr<VisitAuditRepo> builtIn = std::make_shared<VisitAuditRepo>();
  return installed ? installed : builtIn;
}

void VisitAuditRepo::setInstance(std::shared_ptr<VisitAuditRepo> repo) { installed = std::move(repo); }

FsDatabase& VisitAuditRepo::_db() const { return _options.database ? *_options.database : FsDatabase::instance(); }

bool VisitAuditRepo::_useCloud() const { return _options.useCloudSdk(); }

FsDocumentRef VisitAuditRepo::_configRef(const QString& uid) const {
  return FsPaths::visitAuditConfig(uid, _db()).doc(QStringLiteral("config"));
}

std::optional<QString> VisitAuditRepo::currentUserUid() const { return _options.currentUid(); }

// ---- settings ----

DocMap VisitAuditRepo::configMirrorPayload(const VisitAuditConfigData& config) {
  DocMap payload = DocValue::fromJson(config.toJson()).toMap();
  payload.insert(QStringLiteral("updatedAt"), FsFieldValue::serverTimestamp());
  return payload;
}

Task<bool> VisitAuditRepo::mirrorConfigForCurrentFirebaseUser(VisitAuditConfigData config) {
  const std::optional<QString> uid = currentUserUid();
  if (!uid || !_useCloud()) co_return false;
  Task<void> writing = mirrorConfig(*uid, std::move(config));
  co_await std::move(writing);
  co_return true;
}

Task<void> VisitAuditRepo::mirrorConfig(QString uid, VisitAuditConfigData config) {
  DocMap payload = configMirrorPayload(config);
  const FsDocumentRef ref = _configRef(uid);
  // Replaces the whole document, so a checklist deleted on the device disappears from the copy as
  // well.
  Task<void> writing = ref.set(std::move(payload));
  co_await std::move(writing);
}

Task<std::optional<DocMap>> VisitAuditRepo::fetchConfigForCurrentFirebaseUser() {
  const std::optional<QString> uid = currentUserUid();
  if (!uid || !_useCloud()) co_return std::nullopt;
  Task<std::optional<DocMap>> fetching = fetchConfig(*uid);
  std::optional<DocMap> data = co_await std::move(fetching);
  co_return data;
}

Task<std::optional<DocMap>> VisitAuditRepo::fetchConfig(QString uid) {
  const FsDocumentRef ref = _configRef(uid);
  auto read = std::make_shared<TimedRead>();
  read->settled.start();
  PeriodicTimerFactory timers = _options.timers ? _options.timers : _db().timers();
  if (!timers) timers = qtPeriodicTimers();
  // The timer holds the state weakly and tests done because a periodic timer can tick again after
  // the read has been settled or dropped.
  std::unique_ptr<PeriodicTimer> limit = timers(kFetchTimeout, [weak = std::weak_ptr<TimedRead>(read)] {
    const std::shared_ptr<TimedRead> r = weak.lock();
    if (!r || r->done) return;
    r->error = std::make_exception_ptr(VisitAuditConfigFetchTimeout());
    r->finish();
  });
  detach(readInto(ref, read), "audit settings read");
  QFuture<void> settled = read->settled.future();
  co_await settled;
  limit.reset();
  if (read->error) std::rethrow_exception(read->error);
  co_return read->data;
}

Task<std::optional<VisitAuditConfigData>> VisitAuditRepo::fetchConfigDataForCurrentFirebaseUser() {
  Task<std::optional<DocMap>> fetching = fetchConfigForCurrentFirebaseUser();
  const std::optional<DocMap> data = co_await std::move(fetching);
  if (!data) co_return std::nullopt;
  // Goes back to JSON so that the reader for the stored settings serves the cloud copy too; its
  // TypeError passes on to the caller.
  co_return VisitAuditConfigData::fromMap(doc_fields::toJson(DocValue(*data)));
}

// ---- results ----

QString VisitAuditRepo::docIdFor(const QString& jobId, const VisitAuditResult& result) {
  const qint64 micros = result.generatedAt.toMicrosSinceEpoch();
  qint64 millis = micros / 1000;
  // Integer division rounds toward zero, so a negative time with a remainder needs one less: -1500
  // µs gives -1 and becomes -2, while -2000 µs stays -2 and 1500 µs stays 1.
  if (micros % 1000 < 0) --millis;  // rounded down before the epoch as well
  QString id = jobId + QLatin1Char('_') + QString::number(millis);
  // A slash would split the id into path segments. Job a/b at 1500 µs gets a_b_1, and copying the
  // same result again reaches the same document instead of adding one.
  id.replace(QLatin1Char('/'), QLatin1Char('_'));
  return id;
}

DocMap VisitAuditRepo::payloadFor(const QString& jobId, const VisitAuditResult& result) {
  // Lists the statuses by hand so that one without verdicts still gets its zero: two passes and
  // one fail give pass 2, warn 0, fail 1, notApplicable 0, unknown 0. A status added to the enum
  // must be added here too, or it goes uncounted.
  static constexpr std::array kStatuses{VisitAuditRuleStatus::pass, VisitAuditRuleStatus::warn,
                                        VisitAuditRuleStatus::fail, VisitAuditRuleStatus::notApplicable,
                                        VisitAuditRuleStatus::unknown};
  DocMap counts;
  for (const VisitAuditRuleStatus status : kStatuses)
    counts.insert(visitAuditRuleStatusName(status), qint64(result.countOf(status)));
  DocList verdicts;
  verdicts.reserve(size_t(result.verdicts.size()));
  for (const VisitAuditVerdict& verdict : result.verdicts) {
    verdicts.emplace_back(DocMap{
        {QStringLiteral("ruleId"), verdict.ruleId},
        {QStringLiteral("ruleTitle"), verdict.ruleTitle},
        {QStringLiteral("status"), visitAuditRuleStatusName(verdict.status)},
    });
  }
  return DocMap{
      {QStringLiteral("jobId"), jobId},
      {QStringLiteral("profileId"), result.profileId},
      {QStringLiteral("profileName"), result.profileName},
      {QStringLiteral("generatedAt"), result.generatedAt.toIsoString()},
      {QStringLiteral("auditedSource"), result.auditedSource},
      {QStringLiteral("includesMotivations"), false},
      {QStringLiteral("counts"), std::move(counts)},
      {QStringLiteral("verdicts"), std::move(verdicts)},
  };
}

DocMap VisitAuditRepo::resultMirrorPayload(const QString& jobId, const VisitAuditResult& result) {
  DocMap payload = payloadFor(jobId, result);
  payload.insert(QStringLiteral("syncedAtServer"), FsFieldValue::serverTimestamp());
  return payload;
}

Task<bool> VisitAuditRepo::mirrorCurrentUserResultBestEffort(QString jobId, VisitAuditResult result,
                                                             ErrorCallback onError) {
  const std::optional<QString> uid = currentUserUid();
  if (!uid || !_useCloud()) co_return false;
  try {
    Task<void> writing = mirrorResult(*uid, std::move(jobId), std::move(result));
    co_await std::move(writing);
  } catch (...) {
    // What the callback itself throws is swallowed by report, so the caller still gets the answer
    // false.
    report(onError, std::current_exception());
    co_return false;
  }
  co_return true;
}

Task<void> VisitAuditRepo::mirrorResult(QString uid, QString jobId, VisitAuditResult result) {
  DocMap payload = resultMirrorPayload(jobId, result);
  const FsDocumentRef ref = FsPaths::visitAudits(uid, _db()).doc(docIdFor(jobId, result));
  Task<void> writing = ref.set(std::move(payload));
  co_await std::move(writing);
}
