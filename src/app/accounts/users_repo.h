// The user document users/{uid}: every per-user setting of the system. Reads, merges and watches
// of a given user, and variants for the signed-in user that answer fixed signed-out values (none,
// false, "free", "DizoduRorari", the empty membership) instead of failing.
//
// Every write is a merge of the writer's own keys; other writers' keys (the voice profile, the
// membership keys of the server) are never touched. The repository keeps no state of its own
// beyond its seams; each screen or service makes its own.
//
// A facade: each member hands over to one of three pieces, UserDocumentAccess (the document of a
// given uid), user_document_fields (the pure reads of its keys and the maps the writes merge) and
// CurrentUserDocument (the signed-in user's reads, watches and writes).
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "accounts/current_user_document.h"
#include "accounts/health_form_template.h"
#include "accounts/organization_access.h"
#include "accounts/user_document_access.h"
#include "accounts/user_settings_data.h"
#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"

class FsDatabase;
class FirestoreRestClient;

class UsersRepo {
 public:
  using UidSource = CurrentUserDocument::UidSource;

  // Construction seams; an empty member takes its default. The signed-in user's sources are those
  // of CurrentUserDocument; the rest reach the document itself.
  struct Options : CurrentUserDocument::Options {
    std::chrono::milliseconds pollInterval{30'000};  // of the REST watches
    FsDatabase* database = nullptr;                  // default: FsDatabase::instance()
    FirestoreRestClient* rest = nullptr;             // default: FirestoreRestClient::instance()
  };


  UsersRepo();
  explicit UsersRepo(Options options);

  // ---- Reads of the signed-in user ----
  std::optional<QString> currentUserUid() const;
  bool hasCurrentUser() const { return currentUserUid().has_value(); }
  // Trimmed; none when absent or blank.
  std::optional<QString> currentUserEmail() const;
  std::optional<QString> currentUserDisplayName() const;
  // The display name, else the e-mail address.
  std::optional<QString> currentUserLabel() const;
  bool supportsFirebaseBackedFeatures() const;

  // None when signed out or without backend features.
  Task<std::optional<UserSettingsData>> fetchUserSettingsForCurrentUser();
  Task<std::optional<QString>> fetchTolbekDefaultTemplateIdForCurrentUser();

  ShellUserState currentShellUserStateForUid(const std::optional<QString>& uid) const;
  Stream<ShellUserState> watchCurrentShellUserState() const;
  SettingsUserState currentSettingsUserStateForUid(const std::optional<QString>& uid) const;
  SettingsUserState currentSettingsUserState() const { return currentSettingsUserStateForUid(currentUserUid()); }
  Stream<SettingsUserState> watchCurrentSettingsUserState() const;

  // These follow every sign-in change: the previous user's watch ends, and the signed-out value
  // or the new user's values follow at once. Errors of the document watch are passed on without
  // ending the stream.
  Stream<QString> watchJournalIntegrationForCurrentFirebaseUser() const;
  Stream<JournalIntegrationState> watchJournalIntegrationStateForCurrentUser() const;
  Stream<QString> watchPlanStateForCurrentFirebaseUser() const;
  Stream<UserOrganizationAccess> watchOrganizationAccessForCurrentUser() const;

  // ---- Document access of a given uid ----
  // None when the document does not exist.
  Task<std::optional<DocMap>> fetchUserData(QString uid);
  // A missing document gives the defaults.
  Task<UserSettingsData> fetchUserSettings(QString uid);
  Task<std::optional<QString>> fetchTolbekDefaultTemplateId(QString uid);
  // One value per snapshot (none while the document does not exist).
  Stream<std::optional<DocMap>> watchUserData(const QString& uid) const;
  Stream<QString> watchJournalIntegration(const QString& uid) const;
  Stream<QString> watchPlanState(const QString& uid) const;
  Stream<UserOrganizationAccess> watchOrganizationAccess(const QString& uid) const;
  // Keys of the map replace the stored ones, nested maps merge key by key, other keys stay.
  Task<void> mergeUserData(QString uid, DocMap data);
  // Display name, e-mail and photo address with the server's time; `planMode` "free" only where
  // the document has no such key. `helpImproveEnabled` is left as it is (consent is the user's).
  Task<void> persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                  std::optional<QString> photoUrl, QString uid);

  // ---- Pure functions (TypeError when a key holds another kind than text) ----
  static QString journalIntegrationFromData(const std::optional<DocMap>& data);
  static QString planModeFromData(const std::optional<DocMap>& data);
  static std::optional<QString> tolbekDefaultTemplateIdFromData(const std::optional<DocMap>& data);
  static std::optional<HealthFormTemplate> healthDeclarationTemplateFromJson(const std::optional<DocMap>& json);
  static std::optional<HealthFormTemplate> healthDeclarationTemplateFromSettings(
      const std::optional<UserSettingsData>& settings);
  // "plus" only for "plus" with backend features; "free" for everything else.
  QString normalizeSupportedPlanMode(const QString& mode) const;

  // ---- Settings writes of a given uid (a null value stores null) ----
  Task<void> saveHealthDeclarationTemplate(QString uid, HealthFormTemplate tmpl);
  // Replaces the stored template whole, so questions and languages removed from it do not linger.
  Task<void> saveHealthDeclarationTemplateJson(QString uid, DocMap json);
  Task<void> saveTolbekDefaultTemplateId(QString uid, std::optional<QString> id);
  Task<void> saveJournalIntegration(QString uid, std::optional<QString> mode);
  Task<void> savePlanMode(QString uid, std::optional<QString> mode);
  Task<void> saveSignatureName(QString uid, std::optional<QString> name);
  Task<void> saveTolbekClinicId(QString uid, std::optional<QString> id);
  Task<void> savePreferredSummaryLanguage(QString uid, std::optional<QString> language);
  Task<void> saveHelpImproveEnabled(QString uid, bool enabled);
  Task<void> saveTranscriptionLanguage(QString uid, std::optional<QString> language);
  Task<void> saveTolbekSettings(QString apiKey, QString journalIntegration, bool readOnly, QString uid);
  Task<void> saveDizoduRorariSettings(QString deliveryEmail, QString journalIntegration, bool sendSummaries,
                                      bool sendTranscripts, QString uid);
  static DocMap tolbekSettingsPayload(const QString& apiKey, const QString& journalIntegration, bool readOnly);
  static DocMap dizoduRorariSettingsPayload(const QString& deliveryEmail, const QString& journalIntegration,
                                            bool sendSummaries, bool sendTranscripts);

  // ---- Writes for the signed-in user: true when written, false when signed out or without
  // backend features. A failed write fails the call. ----
  Task<bool> saveHealthDeclarationTemplateForCurrentUser(HealthFormTemplate tmpl);
  Task<bool> saveTolbekDefaultTemplateIdForCurrentUser(std::optional<QString> id);
  Task<bool> saveJournalIntegrationForCurrentUser(std::optional<QString> mode);
  Task<bool> savePlanModeForCurrentUser(std::optional<QString> mode);
  Task<bool> saveSignatureNameForCurrentUser(std::optional<QString> name);
  Task<bool> saveTolbekClinicIdForCurrentUser(std::optional<QString> id);
  Task<bool> saveTolbekSettingsForCurrentUser(QString apiKey, QString journalIntegration, bool readOnly);
  Task<bool> saveDizoduRorariSettingsForCurrentUser(QString deliveryEmail, QString journalIntegration,
                                                    bool sendSummaries, bool sendTranscripts);
  Task<bool> savePreferredSummaryLanguageForCurrentUser(std::optional<QString> language);
  Task<bool> saveHelpImproveEnabledForCurrentUser(bool enabled);
  Task<bool> saveTranscriptionLanguageForCurrentUser(std::optional<QString> language);

 private:
  UserDocumentAccess _document;
  CurrentUserDocument _currentUser;
};
