/*
 * Ties a document access that works per uid to whoever is signed in. Reads take the current uid
 * once and give none without a user or backend support. Watches follow the uid changes, replacing
 * the inner watch at each value and giving a fixed value while signed out. Saves go through
 * _writeForCurrentFirebaseUser, which supplies the uid and reports whether a write was made. The
 * account sources and the two support switches come from the options, which the constructor
 * completes with defaults.
 */
#include "accounts/current_user_document.h"

#include <memory>

#include "cloud/auth/cloud_auth.h"

namespace {

const QString kOwnRegister = QStringLiteral("DizoduRorari");

// Turns blank text into none, so callers can fall back on absence alone: " ab " gives "ab", and "
// " gives none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString t = text->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

// Follows the signed-in user: on each value of `uids` the watch of the previous value ends; none
// gives `signedOut` at once, a user id starts that user's watch. Watch errors and errors of `uids`
// reach the listener without ending the stream; the stream ends when `uids` ends.
template <typename T>
Stream<T> followSignedInUser(Stream<std::optional<QString>> uids, T signedOut,
                             std::function<Stream<T>(const QString&)> watchUid) {
  return Stream<T>([uids, signedOut, watchUid](StreamListener<T> l) {
    // Shared because three closures work on the same inner watch: the uid handler replaces it,
    // while the done handler and the final cancel end it. It starts empty and the first uid
    // already cancels it, so cancel has to accept an empty Subscription.
    auto inner = std::make_shared<Subscription>();
    Subscription outer = uids.listen(
        [inner, l, signedOut, watchUid](const std::optional<QString>& uid) {
          // Ended before anything new is delivered, so that the previous user's data does not
          // follow the signed-out value or mix with the next user's. For the uids a, none, b: a's
          // watch starts, then ends and signedOut goes out, then b's watch starts. After none the
          // holder still has the cancelled watch, so cancel must also bear being repeated.
          inner->cancel();
          if (!uid) {
            if (l.onData) l.onData(signedOut);
            return;
          }
          *inner = watchUid(*uid).listen(StreamListener<T>{l.onData, l.onError, {}});
        },
        l.onError,
        [inner, l] {
          // Reached when the uids end. An inner watch gets an empty done handler, so its own end
          // leaves the stream open for the next uid.
          inner->cancel();
          if (l.onDone) l.onDone();
        });
    // A shared holder lets copies of the cancel closure act on one and the same subscription.
    auto outerHolder = std::make_shared<Subscription>(std::move(outer));
    return Subscription([outerHolder, inner] {
      // The outer one goes first, so no further uid can start a new watch after the inner one has
      // ended.
      outerHolder->cancel();
      inner->cancel();
    });
  });
}

}  // namespace

CurrentUserDocument::CurrentUserDocument(Options options, UserDocumentAccess document)
    : _options(std::move(options)), _document(std::move(document)) {
  // Options left empty get their default here, so the methods call them unchecked. The uid, e-mail
  // and name defaults look up the user at each call rather than now, so the object may be built
  // before anyone signs in.
  if (!_options.currentUid)
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  if (!_options.currentEmail)
    _options.currentEmail = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->email;
      return std::nullopt;
    };
  if (!_options.currentDisplayName)
    _options.currentDisplayName = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->displayName;
      return std::nullopt;
    };
  // Reduces each sign-in event to its uid without dropping repeats: an event with an unchanged
  // user passes the same uid again, and followSignedInUser then restarts the watch.
  if (!_options.uidChanges)
    _options.uidChanges = [] {
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) -> std::optional<QString> {
        if (user) return user->uid;
        return std::nullopt;
      });
    };
  if (!_options.useCloudSdk) _options.useCloudSdk = [] { return true; };
  if (!_options.supportsBackend) _options.supportsBackend = [] { return true; };
}

// ---- Reads and watches ----

std::optional<QString> CurrentUserDocument::currentUserUid() const { return _options.currentUid(); }

std::optional<QString> CurrentUserDocument::currentUserEmail() const {
  return trimmedOrNone(_options.currentEmail());
}

std::optional<QString> CurrentUserDocument::currentUserDisplayName() const {
  return trimmedOrNone(_options.currentDisplayName());
}

std::optional<QString> CurrentUserDocument::currentUserLabel() const {
  // A blank display name is already none at this point, so the label falls through to the e-mail
  // address.
  if (auto name = currentUserDisplayName()) return name;
  return currentUserEmail();
}

bool CurrentUserDocument::supportsFirebaseBackedFeatures() const {
  // One of the two is enough; the features are off just when both give false.
  return _options.useCloudSdk() || _options.supportsBackend();
}

QString CurrentUserDocument::normalizeSupportedPlanMode(const QString& mode) const {
  // The comparison is exact: "Plus" or an empty mode gives "free", and so does "plus" itself while
  // the features are unsupported.
  return supportsFirebaseBackedFeatures() && mode == QLatin1String("plus") ? QStringLiteral("plus")
                                                                          : QStringLiteral("free");
}

Task<std::optional<UserSettingsData>> CurrentUserDocument::fetchUserSettingsForCurrentUser() const {
  // Fixed before the wait, so the settings are those of the user at this moment. A caller that
  // must notice a change of user meanwhile has to compare uids itself.
  const auto uid = currentUserUid();
  if (!uid || !supportsFirebaseBackedFeatures()) co_return std::nullopt;
  co_return co_await _document.fetchUserSettings(*uid);
}

Task<std::optional<QString>> CurrentUserDocument::fetchTolbekDefaultTemplateIdForCurrentUser() const {
  const auto uid = currentUserUid();
  if (!uid || !supportsFirebaseBackedFeatures()) co_return std::nullopt;
  co_return co_await _document.fetchTolbekDefaultTemplateId(*uid);
}

ShellUserState CurrentUserDocument::currentShellUserStateForUid(const std::optional<QString>& uid) const {
  // The argument decides just the signed-in flag; the e-mail address and label are read from the
  // options at this moment. Pass the current uid, or the state may mix two users.
  return ShellUserState{currentUserEmail(), uid.has_value(), currentUserLabel()};
}

Stream<ShellUserState> CurrentUserDocument::watchCurrentShellUserState() const {
  // The closure holds a copy, so the stream does not depend on this object staying alive.
  const CurrentUserDocument self = *this;
  return _options.uidChanges().map(
      [self](const std::optional<QString>& uid) { return self.currentShellUserStateForUid(uid); });
}

SettingsUserState CurrentUserDocument::currentSettingsUserStateForUid(const std::optional<QString>& uid) const {
  const bool supports = supportsFirebaseBackedFeatures();
  // The second field needs both a user and support, the third a user alone. Signed in without
  // support gives false, true and, as the last field, false.
  return SettingsUserState{currentUserEmail(), uid.has_value() && supports, uid.has_value(), currentUserLabel(),
                           supports};
}

Stream<SettingsUserState> CurrentUserDocument::watchCurrentSettingsUserState() const {
  const CurrentUserDocument self = *this;
  return _options.uidChanges().map(
      [self](const std::optional<QString>& uid) { return self.currentSettingsUserStateForUid(uid); });
}

Stream<QString> CurrentUserDocument::watchJournalIntegrationForCurrentFirebaseUser() const {
  // Support is tested when the stream is made, not at each uid, so a later change of the switches
  // does not reach a stream already handed out.
  if (!supportsFirebaseBackedFeatures()) return Stream<QString>::value(kOwnRegister);
  const UserDocumentAccess document = _document;
  return followSignedInUser<QString>(_options.uidChanges(), kOwnRegister,
                                     [document](const QString& uid) { return document.watchJournalIntegration(uid); });
}

Stream<JournalIntegrationState> CurrentUserDocument::watchJournalIntegrationStateForCurrentUser() const {
  // The flag separates the signed-out default from a signed-in user whose stored mode is the same
  // text.
  const JournalIntegrationState signedOut{false, kOwnRegister};
  if (!supportsFirebaseBackedFeatures()) return Stream<JournalIntegrationState>::value(signedOut);
  const UserDocumentAccess document = _document;
  return followSignedInUser<JournalIntegrationState>(_options.uidChanges(), signedOut, [document](const QString& uid) {
    return document.watchJournalIntegration(uid).map(
        [](const QString& mode) { return JournalIntegrationState{true, mode}; });
  });
}

Stream<QString> CurrentUserDocument::watchPlanStateForCurrentFirebaseUser() const {
  const QString signedOut = QStringLiteral("free");
  if (!supportsFirebaseBackedFeatures()) return Stream<QString>::value(signedOut);
  const UserDocumentAccess document = _document;
  // The plan goes out as the document access gives it; normalizeSupportedPlanMode is not applied
  // on this path.
  return followSignedInUser<QString>(_options.uidChanges(), signedOut,
                                     [document](const QString& uid) { return document.watchPlanState(uid); });
}

Stream<UserOrganizationAccess> CurrentUserDocument::watchOrganizationAccessForCurrentUser() const {
  // The same empty value stands for missing support and for nobody signed in, so a listener cannot
  // tell the two apart.
  if (!supportsFirebaseBackedFeatures()) return Stream<UserOrganizationAccess>::value(UserOrganizationAccess::empty());
  const UserDocumentAccess document = _document;
  return followSignedInUser<UserOrganizationAccess>(
      _options.uidChanges(), UserOrganizationAccess::empty(),
      [document](const QString& uid) { return document.watchOrganizationAccess(uid); });
}

// ---- Writes ----
// The write is named before the co_await: GCC 12 destroys a capturing lambda twice when it is
// converted to std::function inside a co_await expression.

Task<bool> CurrentUserDocument::_writeForCurrentFirebaseUser(UidWrite write) const {
  // False means nothing was attempted, true that the write finished. A write that throws gives
  // neither: its exception passes to the caller.
  const auto uid = currentUserUid();
  if (!uid) co_return false;
  if (!supportsFirebaseBackedFeatures()) co_return false;
  co_await write(*uid);
  co_return true;
}

Task<bool> CurrentUserDocument::saveHealthDeclarationTemplateForCurrentUser(HealthFormTemplate tmpl) const {
  // Captures this, unlike the watches with their copies, so the object must live until the task
  // has finished. The template itself is copied into the closure.
  UidWrite write = [this, tmpl](QString uid) { return _document.saveHealthDeclarationTemplate(std::move(uid), tmpl); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveTolbekDefaultTemplateIdForCurrentUser(std::optional<QString> id) const {
  // An id of none is handed on like any other value; it does not skip the write.
  UidWrite write = [this, id](QString uid) { return _document.saveTolbekDefaultTemplateId(std::move(uid), id); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveJournalIntegrationForCurrentUser(std::optional<QString> mode) const {
  UidWrite write = [this, mode](QString uid) { return _document.saveJournalIntegration(std::move(uid), mode); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::savePlanModeForCurrentUser(std::optional<QString> mode) const {
  // The mode is passed on as given, without normalizing, so the caller settles its spelling.
  UidWrite write = [this, mode](QString uid) { return _document.savePlanMode(std::move(uid), mode); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveSignatureNameForCurrentUser(std::optional<QString> name) const {
  UidWrite write = [this, name](QString uid) { return _document.saveSignatureName(std::move(uid), name); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveTolbekClinicIdForCurrentUser(std::optional<QString> id) const {
  UidWrite write = [this, id](QString uid) { return _document.saveTolbekClinicId(std::move(uid), id); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveTolbekSettingsForCurrentUser(QString apiKey, QString journalIntegration,
                                                                 bool readOnly) const {
  UidWrite write = [this, apiKey, journalIntegration, readOnly](QString uid) {
    // Here the uid goes last, after the settings. It is a QString like the key and the
    // integration, so a swapped order would still compile.
    return _document.saveTolbekSettings(apiKey, journalIntegration, readOnly, std::move(uid));
  };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveDizoduRorariSettingsForCurrentUser(QString deliveryEmail,
                                                                       QString journalIntegration, bool sendSummaries,
                                                                       bool sendTranscripts) const {
  UidWrite write = [this, deliveryEmail, journalIntegration, sendSummaries, sendTranscripts](QString uid) {
    // The two texts share a type and so do the two switches, so the order matters: address before
    // integration, summaries before transcripts.
    return _document.saveDizoduRorariSettings(deliveryEmail, journalIntegration, sendSummaries, sendTranscripts,
                                              std::move(uid));
  };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::savePreferredSummaryLanguageForCurrentUser(std::optional<QString> language) const {
  UidWrite write = [this, language](QString uid) {
    return _document.savePreferredSummaryLanguage(std::move(uid), language);
  };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

// The result tells whether the write was made, not the state of the setting: saving false for a
// signed-in user with support gives true.
Task<bool> CurrentUserDocument::saveHelpImproveEnabledForCurrentUser(bool enabled) const {
  UidWrite write = [this, enabled](QString uid) { return _document.saveHelpImproveEnabled(std::move(uid), enabled); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> CurrentUserDocument::saveTranscriptionLanguageForCurrentUser(std::optional<QString> language) const {
  // The language is copied into the closure, and the uid is filled in later by the shared write
  // path, after its checks.
  UidWrite write = [this, language](QString uid) {
    return _document.saveTranscriptionLanguage(std::move(uid), language);
  };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}
