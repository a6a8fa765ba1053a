// The user document of the signed-in user: who is signed in, their settings read and watched, and
// the settings writes on their document. Signed out, or without backend features, the reads and
// watches answer fixed values (none, false, "free", "DizoduRorari", the empty membership) instead
// of failing, and the writes answer false.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "accounts/health_form_template.h"
#include "accounts/organization_access.h"
#include "accounts/user_document_access.h"
#include "accounts/user_settings_data.h"
#include "base/async/stream.h"
#include "base/async/task.h"

struct ShellUserState {
  std::optional<QString> email;
  bool isSignedIn = false;
  std::optional<QString> label;
  bool operator==(const ShellUserState&) const = default;
};

struct SettingsUserState {
  std::optional<QString> email;
  bool hasCurrentFirebaseUser = false;
  bool isSignedIn = false;
  std::optional<QString> label;
  bool supportsFirebaseBackedFeatures = false;
  bool operator==(const SettingsUserState&) const = default;
};

struct JournalIntegrationState {
  bool hasCurrentFirebaseUser = false;
  QString journalIntegration;
  bool operator==(const JournalIntegrationState&) const = default;
};

class CurrentUserDocument {
 public:
  using UidSource = std::function<std::optional<QString>()>;

  // Construction seams; an empty member takes its default.
  struct Options {
    UidSource currentUid;          // default: the sign-in facade's current user
    UidSource currentEmail;        // same source
    UidSource currentDisplayName;  // same source
    // The signed-in user's id (or none) at every sign-in change, starting with the current state.
    std::function<Stream<std::optional<QString>>()> uidChanges;
    std::function<bool()> useCloudSdk;      // default: true (the database client)
    std::function<bool()> supportsBackend;  // default: true
  };

  // `document` reads and writes the signed-in user's document.
  CurrentUserDocument(Options options, UserDocumentAccess document);

  std::optional<QString> currentUserUid() const;
  // Trimmed; none when absent or blank.
  std::optional<QString> currentUserEmail() const;
  std::optional<QString> currentUserDisplayName() const;
  // The display name, else the e-mail address.
  std::optional<QString> currentUserLabel() const;
  bool supportsFirebaseBackedFeatures() const;
  // "plus" only for "plus" with backend features; "free" for everything else.
  QString normalizeSupportedPlanMode(const QString& mode) const;

  // None when signed out or without backend features.
  Task<std::optional<UserSettingsData>> fetchUserSettingsForCurrentUser() const;
  Task<std::optional<QString>> fetchTolbekDefaultTemplateIdForCurrentUser() const;

  ShellUserState currentShellUserStateForUid(const std::optional<QString>& uid) const;
  Stream<ShellUserState> watchCurrentShellUserState() const;
  SettingsUserState currentSettingsUserStateForUid(const std::optional<QString>& uid) const;
  Stream<SettingsUserState> watchCurrentSettingsUserState() const;

  // These follow every sign-in change: the previous user's watch ends, and the signed-out value
  // or the new user's values follow at once. Errors of the document watch are passed on without
  // ending the stream.
  Stream<QString> watchJournalIntegrationForCurrentFirebaseUser() const;
  Stream<JournalIntegrationState> watchJournalIntegrationStateForCurrentUser() const;
  Stream<QString> watchPlanStateForCurrentFirebaseUser() const;
  Stream<UserOrganizationAccess> watchOrganizationAccessForCurrentUser() const;

  // ---- Writes: true when written, false when signed out or without backend features. A failed
  // write fails the call. ----
  Task<bool> saveHealthDeclarationTemplateForCurrentUser(HealthFormTemplate tmpl) const;
  Task<bool> saveTolbekDefaultTemplateIdForCurrentUser(std::optional<QString> id) const;
  Task<bool> saveJournalIntegrationForCurrentUser(std::optional<QString> mode) const;
  Task<bool> savePlanModeForCurrentUser(std::optional<QString> mode) const;
  Task<bool> saveSignatureNameForCurrentUser(std::optional<QString> name) const;
  Task<bool> saveTolbekClinicIdForCurrentUser(std::optional<QString> id) const;
  Task<bool> saveTolbekSettingsForCurrentUser(QString apiKey, QString journalIntegration, bool readOnly) const;
  Task<bool> saveDizoduRorariSettingsForCurrentUser(QString deliveryEmail, QString journalIntegration,
                                                    bool sendSummaries, bool sendTranscripts) const;
  Task<bool> savePreferredSummaryLanguageForCurrentUser(std::optional<QString> language) const;
  Task<bool> saveHelpImproveEnabledForCurrentUser(bool enabled) const;
  Task<bool> saveTranscriptionLanguageForCurrentUser(std::optional<QString> language) const;

 private:
  using UidWrite = std::function<Task<void>(QString uid)>;
  Task<bool> _writeForCurrentFirebaseUser(UidWrite write) const;

  Options _options;
  UserDocumentAccess _document;
};
