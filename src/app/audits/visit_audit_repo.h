// The cloud copies of the visit audit under the signed-in user's clinic (clinics/{uid}), written
// through the document-database client:
//   visitAuditConfig/config       the audit settings, written whole, with the server time of the write
//   visitAudits/{jobId}_{ms}      a summary of one audit result (no motivations), one per audit run
// Both are best-effort copies of what lives on the device: the settings in the preferences, the
// results in the local job records. A result that was not copied keeps its job's `auditSyncedAt`
// empty, and the pipeline tries again at the next start.
//
// Without a signed-in user, or when the cloud may not be used, nothing is read or written. The
// signed-in user and the cloud switch are asked on every call.
#pragma once

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "audits/visit_audit_records.h"
#include "base/async/periodic_timer.h"
#include "base/async/task.h"
#include "base/errors/app_exception.h"
#include "cloud/firestore/doc_value.h"

class FsDatabase;
class FsDocumentRef;

// A read of the settings document that got no answer in time.
class VisitAuditConfigFetchTimeout : public AppException {
 public:
  VisitAuditConfigFetchTimeout();
};

class VisitAuditRepo {
 public:
  using ErrorCallback = std::function<void(std::exception_ptr)>;

  // How long a read of the settings document may take.
  static constexpr std::chrono::seconds kFetchTimeout{4};

  // Construction seams; an empty member takes its default.
  struct Options {
    std::function<std::optional<QString>()> currentUid;  // default: the sign-in facade's current user id
    std::function<bool()> useCloudSdk;                   // default: true (the database client)
    FsDatabase* database = nullptr;                      // default: FsDatabase::instance()
    PeriodicTimerFactory timers;                         // default: the database's timers, else the event loop's
  };

  VisitAuditRepo();
  explicit VisitAuditRepo(Options options);
  virtual ~VisitAuditRepo();
  VisitAuditRepo(const VisitAuditRepo&) = delete;
  VisitAuditRepo& operator=(const VisitAuditRepo&) = delete;

  // The process-wide repository; a test installs its own, none goes back to the default one.
  static std::shared_ptr<VisitAuditRepo> instance();
  static void setInstance(std::shared_ptr<VisitAuditRepo> repo);

  std::optional<QString> currentUserUid() const;

  // ---- settings ----

  // False without a signed-in user or cloud; otherwise writes the settings and answers true. A
  // failing write fails the call.
  Task<bool> mirrorConfigForCurrentFirebaseUser(VisitAuditConfigData config);
  Task<void> mirrorConfig(QString uid, VisitAuditConfigData config);
  // The settings JSON ("version", "autoAudit", "activeProfileId", "profiles") and "updatedAt" as
  // the server time.
  static DocMap configMirrorPayload(const VisitAuditConfigData& config);

  // The settings document's fields; none without a signed-in user, without cloud, or when the
  // document does not exist.
  Task<std::optional<DocMap>> fetchConfigForCurrentFirebaseUser();
  // Reads the settings document; a read error, or no answer within kFetchTimeout
  // (VisitAuditConfigFetchTimeout), fails the call.
  Task<std::optional<DocMap>> fetchConfig(QString uid);
  // The fetched document read as settings ("version" and "updatedAt" ignored); none as above. A
  // document that cannot be read as settings (a profile without "id") fails the call.
  Task<std::optional<VisitAuditConfigData>> fetchConfigDataForCurrentFirebaseUser();

  // ---- results ----

  // True when the result was written for the job; false when nobody is signed in, the cloud may
  // not be used (neither the database nor `onError` is called then), or the write failed. A
  // failure goes to `onError` and is never thrown.
  virtual Task<bool> mirrorCurrentUserResultBestEffort(QString jobId, VisitAuditResult result, ErrorCallback onError);
  Task<void> mirrorResult(QString uid, QString jobId, VisitAuditResult result);

  // "jobId", "profileId", "profileName", "generatedAt" (local ISO-8601 text), "auditedSource",
  // "includesMotivations" (false), "counts" (per status, in status order, all five), "verdicts"
  // ("ruleId", "ruleTitle", "status"; no motivation).
  static DocMap payloadFor(const QString& jobId, const VisitAuditResult& result);
  // payloadFor and "syncedAtServer" as the server time.
  static DocMap resultMirrorPayload(const QString& jobId, const VisitAuditResult& result);
  // The job id, "_" and the generation time in whole milliseconds since the epoch (rounded down),
  // with every "/" replaced by "_".
  static QString docIdFor(const QString& jobId, const VisitAuditResult& result);

 private:
  FsDatabase& _db() const;
  bool _useCloud() const;
  FsDocumentRef _configRef(const QString& uid) const;

  Options _options;
};
