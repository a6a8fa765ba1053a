// The user document users/{uid} of a given user: reads, watches, merges and the settings writes.
// Each goes through the database client, or through the REST client (watches polled) where the
// database client is not used. Every write is a merge of the writer's own keys; the document's
// other keys stay as they are. A copy reads and writes the same document through the same seams.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "accounts/health_form_template.h"
#include "accounts/organization_access.h"
#include "accounts/user_settings_data.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"

class FsDatabase;
class FirestoreRestClient;

class UserDocumentAccess {
 public:
  // Construction seams; an empty member takes its default.
  struct Options {
    std::function<bool()> useCloudSdk;               // default: true (the database client)
    std::chrono::milliseconds pollInterval{30'000};  // of the REST watches
    FsDatabase* database = nullptr;                  // default: FsDatabase::instance()
    FirestoreRestClient* rest = nullptr;             // default: FirestoreRestClient::instance()
  };

  explicit UserDocumentAccess(Options options);

  // None when the document does not exist.
  Task<std::optional<DocMap>> fetchUserData(QString uid) const;
  // A missing document gives the defaults.
  Task<UserSettingsData> fetchUserSettings(QString uid) const;
  Task<std::optional<QString>> fetchTolbekDefaultTemplateId(QString uid) const;
  // One value per snapshot (none while the document does not exist). The watches of a key pass a
  // stored value of the wrong kind on as an error and go on.
  Stream<std::optional<DocMap>> watchUserData(const QString& uid) const;
  Stream<QString> watchJournalIntegration(const QString& uid) const;
  Stream<QString> watchPlanState(const QString& uid) const;
  Stream<UserOrganizationAccess> watchOrganizationAccess(const QString& uid) const;
  // Keys of the map replace the stored ones, nested maps merge key by key, other keys stay.
  Task<void> mergeUserData(QString uid, DocMap data) const;
  // Display name, e-mail and photo address with the server's time; `planMode` "free" only where
  // the document has no such key. `helpImproveEnabled` is left as it is (consent is the user's).
  Task<void> persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                  std::optional<QString> photoUrl, QString uid) const;

  // ---- Settings writes (a null value stores null) ----
  Task<void> saveHealthDeclarationTemplate(QString uid, HealthFormTemplate tmpl) const;
  // Replaces the stored template whole, so questions and languages removed from it do not linger.
  Task<void> saveHealthDeclarationTemplateJson(QString uid, DocMap json) const;
  Task<void> saveTolbekDefaultTemplateId(QString uid, std::optional<QString> id) const;
  Task<void> saveJournalIntegration(QString uid, std::optional<QString> mode) const;
  Task<void> savePlanMode(QString uid, std::optional<QString> mode) const;
  Task<void> saveSignatureName(QString uid, std::optional<QString> name) const;
  Task<void> saveTolbekClinicId(QString uid, std::optional<QString> id) const;
  Task<void> savePreferredSummaryLanguage(QString uid, std::optional<QString> language) const;
  Task<void> saveHelpImproveEnabled(QString uid, bool enabled) const;
  Task<void> saveTranscriptionLanguage(QString uid, std::optional<QString> language) const;
  Task<void> saveTolbekSettings(QString apiKey, QString journalIntegration, bool readOnly, QString uid) const;
  Task<void> saveDizoduRorariSettings(QString deliveryEmail, QString journalIntegration, bool sendSummaries,
                                      bool sendTranscripts, QString uid) const;

 private:
  Task<void> _mergeOneKey(QString uid, QString key, DocValue value) const;
  bool _useCloudSdk() const;
  FsDatabase& _database() const;
  FirestoreRestClient& _rest() const;
  static QString _docPath(const QString& uid) { return QStringLiteral("users/") + uid; }

  Options _options;
};
