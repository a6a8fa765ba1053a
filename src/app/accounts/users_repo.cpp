/*
 * Passes each UsersRepo call on to the piece that does the work and returns that piece's result as
 * it comes. Reads, watches and writes for the signed-in user go to `_currentUser`, document calls
 * for a given uid go to `_document`, and the static functions go to user_document_fields. The
 * constructor builds `_document` first and then gives it to `_currentUser`. No function here is a
 * coroutine: a Task or Stream is handed back without being awaited, so a failure inside a Task
 * reaches whoever awaits it.
 */
#include "accounts/users_repo.h"

#include "accounts/user_document_fields.h"

namespace {

// Filled by position, so the four values must stay in the order in which
// UserDocumentAccess::Options takes them. `useCloudSdk` is inherited from
// CurrentUserDocument::Options, which means both pieces get the same choice; the other three
// belong to the document alone.
UserDocumentAccess::Options documentOptions(const UsersRepo::Options& o) {
  return UserDocumentAccess::Options{o.useCloudSdk, o.pollInterval, o.database, o.rest};
}

// Converting to the base struct copies just the CurrentUserDocument part; `pollInterval`,
// `database` and `rest` are left behind because they go to the document through documentOptions.
CurrentUserDocument::Options currentUserOptions(const UsersRepo::Options& o) { return o; }

}  // namespace

// Delegates with untouched options: a poll interval of 30 000 ms and two null pointers, which
// stand for the shared instances.
UsersRepo::UsersRepo() : UsersRepo(Options{}) {}

// `_document` must be declared before `_currentUser` in the class, because members are initialised
// in declaration order and the second takes the first as an argument. `options` is read twice
// here, so it must not be moved into the first helper.
UsersRepo::UsersRepo(Options options)
    : _document(documentOptions(options)), _currentUser(currentUserOptions(options), _document) {}

// ---- Reads of the signed-in user ----

std::optional<QString> UsersRepo::currentUserUid() const { return _currentUser.currentUserUid(); }
std::optional<QString> UsersRepo::currentUserEmail() const { return _currentUser.currentUserEmail(); }
std::optional<QString> UsersRepo::currentUserDisplayName() const { return _currentUser.currentUserDisplayName(); }
std::optional<QString> UsersRepo::currentUserLabel() const { return _currentUser.currentUserLabel(); }
bool UsersRepo::supportsFirebaseBackedFeatures() const { return _currentUser.supportsFirebaseBackedFeatures(); }

// None here means signed out or no backend features. A signed-in user without a document gets a
// record of defaults instead, so callers can tell the two apart.
Task<std::optional<UserSettingsData>> UsersRepo::fetchUserSettingsForCurrentUser() {
  return _currentUser.fetchUserSettingsForCurrentUser();
}
Task<std::optional<QString>> UsersRepo::fetchTolbekDefaultTemplateIdForCurrentUser() {
  return _currentUser.fetchTolbekDefaultTemplateIdForCurrentUser();
}

// The caller supplies the uid, typically one just received from a sign-in change, so the state can
// be worked out for that value without asking for the current uid again.
ShellUserState UsersRepo::currentShellUserStateForUid(const std::optional<QString>& uid) const {
  return _currentUser.currentShellUserStateForUid(uid);
}
Stream<ShellUserState> UsersRepo::watchCurrentShellUserState() const {
  return _currentUser.watchCurrentShellUserState();
}
SettingsUserState UsersRepo::currentSettingsUserStateForUid(const std::optional<QString>& uid) const {
  return _currentUser.currentSettingsUserStateForUid(uid);
}
Stream<SettingsUserState> UsersRepo::watchCurrentSettingsUserState() const {
  return _currentUser.watchCurrentSettingsUserState();
}

Stream<QString> UsersRepo::watchJournalIntegrationForCurrentFirebaseUser() const {
  return _currentUser.watchJournalIntegrationForCurrentFirebaseUser();
}
Stream<JournalIntegrationState> UsersRepo::watchJournalIntegrationStateForCurrentUser() const {
  return _currentUser.watchJournalIntegrationStateForCurrentUser();
}
Stream<QString> UsersRepo::watchPlanStateForCurrentFirebaseUser() const {
  return _currentUser.watchPlanStateForCurrentFirebaseUser();
}
Stream<UserOrganizationAccess> UsersRepo::watchOrganizationAccessForCurrentUser() const {
  return _currentUser.watchOrganizationAccessForCurrentUser();
}

// ---- Document access of a given uid ----

Task<std::optional<DocMap>> UsersRepo::fetchUserData(QString uid) { return _document.fetchUserData(std::move(uid)); }
Task<UserSettingsData> UsersRepo::fetchUserSettings(QString uid) { return _document.fetchUserSettings(std::move(uid)); }
// Calls that return a Task take their texts by value and move them on. Keep it so: a coroutine
// that held a reference to a caller's temporary would read a dead string after its first
// suspension.
Task<std::optional<QString>> UsersRepo::fetchTolbekDefaultTemplateId(QString uid) {
  return _document.fetchTolbekDefaultTemplateId(std::move(uid));
}
// The uid watches take the uid by reference and pass it on unmoved, since the caller keeps its own
// string.
Stream<std::optional<DocMap>> UsersRepo::watchUserData(const QString& uid) const {
  return _document.watchUserData(uid);
}
Stream<QString> UsersRepo::watchJournalIntegration(const QString& uid) const {
  return _document.watchJournalIntegration(uid);
}
Stream<QString> UsersRepo::watchPlanState(const QString& uid) const { return _document.watchPlanState(uid); }
Stream<UserOrganizationAccess> UsersRepo::watchOrganizationAccess(const QString& uid) const {
  return _document.watchOrganizationAccess(uid);
}
// Both arguments are moved, so a large map is not copied at this step; neither may be used after
// the call.
Task<void> UsersRepo::mergeUserData(QString uid, DocMap data) {
  return _document.mergeUserData(std::move(uid), std::move(data));
}
// `uid` comes last, after three optional texts. A plain QString converts to an optional one, so
// arguments in the wrong order still compile; check the order at each call.
Task<void> UsersRepo::persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                           std::optional<QString> photoUrl, QString uid) {
  return _document.persistSignInProfile(std::move(displayName), std::move(email), std::move(photoUrl), std::move(uid));
}

// ---- Pure functions ----

QString UsersRepo::journalIntegrationFromData(const std::optional<DocMap>& data) {
  return user_document_fields::journalIntegrationFromData(data);
}
QString UsersRepo::planModeFromData(const std::optional<DocMap>& data) {
  return user_document_fields::planModeFromData(data);
}
std::optional<QString> UsersRepo::tolbekDefaultTemplateIdFromData(const std::optional<DocMap>& data) {
  return user_document_fields::tolbekDefaultTemplateIdFromData(data);
}
std::optional<HealthFormTemplate> UsersRepo::healthDeclarationTemplateFromJson(const std::optional<DocMap>& json) {
  return user_document_fields::healthDeclarationTemplateFromJson(json);
}
// Starts from a loaded settings record, where healthDeclarationTemplateFromJson starts from a map.
// Both accept none as input.
std::optional<HealthFormTemplate> UsersRepo::healthDeclarationTemplateFromSettings(
    const std::optional<UserSettingsData>& settings) {
  return user_document_fields::healthDeclarationTemplateFromSettings(settings);
}
// Not static, unlike the functions above: the answer depends on whether this repository has
// backend features. "plus" stays "plus" with them and becomes "free" without them.
QString UsersRepo::normalizeSupportedPlanMode(const QString& mode) const {
  return _currentUser.normalizeSupportedPlanMode(mode);
}

// ---- Settings writes of a given uid ----

Task<void> UsersRepo::saveHealthDeclarationTemplate(QString uid, HealthFormTemplate tmpl) {
  return _document.saveHealthDeclarationTemplate(std::move(uid), std::move(tmpl));
}
// Takes the template as a ready map, while saveHealthDeclarationTemplate takes the typed one.
Task<void> UsersRepo::saveHealthDeclarationTemplateJson(QString uid, DocMap json) {
  return _document.saveHealthDeclarationTemplateJson(std::move(uid), std::move(json));
}
// None is a value to store here, not a request to skip the write: passing it replaces the earlier
// id with null. The other optional saves below follow the same rule.
Task<void> UsersRepo::saveTolbekDefaultTemplateId(QString uid, std::optional<QString> id) {
  return _document.saveTolbekDefaultTemplateId(std::move(uid), std::move(id));
}
Task<void> UsersRepo::saveJournalIntegration(QString uid, std::optional<QString> mode) {
  return _document.saveJournalIntegration(std::move(uid), std::move(mode));
}
// The mode goes on unchanged from here; normalizeSupportedPlanMode is a separate step for the
// caller.
Task<void> UsersRepo::savePlanMode(QString uid, std::optional<QString> mode) {
  return _document.savePlanMode(std::move(uid), std::move(mode));
}
Task<void> UsersRepo::saveSignatureName(QString uid, std::optional<QString> name) {
  return _document.saveSignatureName(std::move(uid), std::move(name));
}
Task<void> UsersRepo::saveTolbekClinicId(QString uid, std::optional<QString> id) {
  return _document.saveTolbekClinicId(std::move(uid), std::move(id));
}
Task<void> UsersRepo::savePreferredSummaryLanguage(QString uid, std::optional<QString> language) {
  return _document.savePreferredSummaryLanguage(std::move(uid), std::move(language));
}
Task<void> UsersRepo::saveHelpImproveEnabled(QString uid, bool enabled) {
  return _document.saveHelpImproveEnabled(std::move(uid), enabled);
}
Task<void> UsersRepo::saveTranscriptionLanguage(QString uid, std::optional<QString> language) {
  return _document.saveTranscriptionLanguage(std::move(uid), std::move(language));
}
// `uid` is last here but first in the single-value saves above. Key, integration and uid are all
// QString, so swapping them compiles and would address the wrong document.
Task<void> UsersRepo::saveTolbekSettings(QString apiKey, QString journalIntegration, bool readOnly, QString uid) {
  return _document.saveTolbekSettings(std::move(apiKey), std::move(journalIntegration), readOnly, std::move(uid));
}
// Two texts and then two flags stand side by side with the same types. Summaries come before
// transcripts, in the payload function and the signed-in variant too; keep that order when
// changing one of them.
Task<void> UsersRepo::saveDizoduRorariSettings(QString deliveryEmail, QString journalIntegration, bool sendSummaries,
                                               bool sendTranscripts, QString uid) {
  return _document.saveDizoduRorariSettings(std::move(deliveryEmail), std::move(journalIntegration), sendSummaries,
                                            sendTranscripts, std::move(uid));
}
// Builds the map without writing anything, and needs neither a uid nor a repository object. The
// parameters match saveTolbekSettings without its uid.
DocMap UsersRepo::tolbekSettingsPayload(const QString& apiKey, const QString& journalIntegration, bool readOnly) {
  return user_document_fields::tolbekSettingsPayload(apiKey, journalIntegration, readOnly);
}
DocMap UsersRepo::dizoduRorariSettingsPayload(const QString& deliveryEmail, const QString& journalIntegration,
                                              bool sendSummaries, bool sendTranscripts) {
  return user_document_fields::dizoduRorariSettingsPayload(deliveryEmail, journalIntegration, sendSummaries,
                                                           sendTranscripts);
}

// ---- Writes for the signed-in user ----

Task<bool> UsersRepo::saveHealthDeclarationTemplateForCurrentUser(HealthFormTemplate tmpl) {
  return _currentUser.saveHealthDeclarationTemplateForCurrentUser(std::move(tmpl));
}
// Look at the result as well as awaiting it: when signed out the call ends normally with false, so
// the lack of an exception does not prove that anything was stored.
Task<bool> UsersRepo::saveTolbekDefaultTemplateIdForCurrentUser(std::optional<QString> id) {
  return _currentUser.saveTolbekDefaultTemplateIdForCurrentUser(std::move(id));
}
Task<bool> UsersRepo::saveJournalIntegrationForCurrentUser(std::optional<QString> mode) {
  return _currentUser.saveJournalIntegrationForCurrentUser(std::move(mode));
}
// Takes no uid, as the signed-in user is looked up by `_currentUser`. Use savePlanMode when the
// write must stay with a user picked earlier.
Task<bool> UsersRepo::savePlanModeForCurrentUser(std::optional<QString> mode) {
  return _currentUser.savePlanModeForCurrentUser(std::move(mode));
}
Task<bool> UsersRepo::saveSignatureNameForCurrentUser(std::optional<QString> name) {
  return _currentUser.saveSignatureNameForCurrentUser(std::move(name));
}
Task<bool> UsersRepo::saveTolbekClinicIdForCurrentUser(std::optional<QString> id) {
  return _currentUser.saveTolbekClinicIdForCurrentUser(std::move(id));
}
// Same order as saveTolbekSettings with the trailing uid dropped.
Task<bool> UsersRepo::saveTolbekSettingsForCurrentUser(QString apiKey, QString journalIntegration, bool readOnly) {
  return _currentUser.saveTolbekSettingsForCurrentUser(std::move(apiKey), std::move(journalIntegration), readOnly);
}
Task<bool> UsersRepo::saveDizoduRorariSettingsForCurrentUser(QString deliveryEmail, QString journalIntegration,
                                                             bool sendSummaries, bool sendTranscripts) {
  return _currentUser.saveDizoduRorariSettingsForCurrentUser(std::move(deliveryEmail), std::move(journalIntegration),
                                                             sendSummaries, sendTranscripts);
}
Task<bool> UsersRepo::savePreferredSummaryLanguageForCurrentUser(std::optional<QString> language) {
  return _currentUser.savePreferredSummaryLanguageForCurrentUser(std::move(language));
}
Task<bool> UsersRepo::saveHelpImproveEnabledForCurrentUser(bool enabled) {
  return _currentUser.saveHelpImproveEnabledForCurrentUser(enabled);
}
// False and a stored null are different outcomes: passing none while signed in still writes and
// gives true.
Task<bool> UsersRepo::saveTranscriptionLanguageForCurrentUser(std::optional<QString> language) {
  return _currentUser.saveTranscriptionLanguageForCurrentUser(std::move(language));
}
