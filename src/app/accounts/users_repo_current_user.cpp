// The signed-in user's reads and watches, each with a fixed signed-out value.
#include <memory>

#include "accounts/users_repo.h"

namespace {

// Shared by both journal watches, so their signed-out values cannot drift apart.
const QString kOwnRegister = QStringLiteral("DizoduRorari");

// Blank counts as absent: "  " gives none and " A " gives "A". currentUserLabel relies on this to
// move on to the e-mail address when the name is only spaces.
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
  // Runs once per listener, so each listener has its own pair of subscriptions. Everything is
  // captured by value because listening may start after followSignedInUser has returned.
  return Stream<T>([uids, signedOut, watchUid](StreamListener<T> l) {
    // Shared by the callbacks and the returned Subscription, so all of them act on the watch that
    // is current. It starts empty, and the first uid cancels it in that state.
    auto inner = std::make_shared<Subscription>();
    // The inner watch gets no done callback: its end is not the end of this stream, as another uid
    // may still follow.
    Subscription outer = uids.listen(
        [inner, l, signedOut, watchUid](const std::optional<QString>& uid) {
          // Must come before anything is sent for the new uid, or a late value of user A could
          // arrive after the signed-out value or after user B's data.
          inner->cancel();
          if (!uid) {
            if (l.onData) l.onData(signedOut);
            return;
          }
          *inner = watchUid(*uid).listen(StreamListener<T>{l.onData, l.onError, {}});
        },
        l.onError,
        [inner, l] {
          // Ends the watch before reporting done, so no data follows it.
          inner->cancel();
          if (l.onDone) l.onDone();
        });
    auto outerHolder = std::make_shared<Subscription>(std::move(outer));
    return Subscription([outerHolder, inner] {
      // The outer one goes first; otherwise a uid arriving in between could start a watch that
      // nobody cancels.
      outerHolder->cancel();
      inner->cancel();
    });
  });
}

}  // namespace

std::optional<QString> UsersRepo::currentUserUid() const { return _options.currentUid(); }

std::optional<QString> UsersRepo::currentUserEmail() const { return trimmedOrNone(_options.currentEmail()); }

std::optional<QString> UsersRepo::currentUserDisplayName() const {
  return trimmedOrNone(_options.currentDisplayName());
}

std::optional<QString> UsersRepo::currentUserLabel() const {
  if (auto name = currentUserDisplayName()) return name;
  return currentUserEmail();
}

// Either source is enough, and `supportsBackend` is not asked when the cloud SDK is in use.
bool UsersRepo::supportsFirebaseBackedFeatures() const {
  return _options.useCloudSdk() || _options.supportsBackend();
}

Task<std::optional<UserSettingsData>> UsersRepo::fetchUserSettingsForCurrentUser() {
  // Read once and kept, so a sign-in change during the fetch does not switch users halfway; the
  // result belongs to the user at the start.
  const auto uid = currentUserUid();
  if (!uid || !supportsFirebaseBackedFeatures()) co_return std::nullopt;
  co_return co_await fetchUserSettings(*uid);
}

Task<std::optional<QString>> UsersRepo::fetchTolbekDefaultTemplateIdForCurrentUser() {
  const auto uid = currentUserUid();
  if (!uid || !supportsFirebaseBackedFeatures()) co_return std::nullopt;
  co_return co_await fetchTolbekDefaultTemplateId(*uid);
}

// The uid only decides the flag. E-mail and label come from the current sign-in, whichever uid is
// passed.
ShellUserState UsersRepo::currentShellUserStateForUid(const std::optional<QString>& uid) const {
  return ShellUserState{currentUserEmail(), uid.has_value(), currentUserLabel()};
}

Stream<ShellUserState> UsersRepo::watchCurrentShellUserState() const {
  // The stream keeps its own copy, so it can outlive the repository it was asked from.
  const UsersRepo self = *this;
  return _options.uidChanges().map(
      [self](const std::optional<QString>& uid) { return self.currentShellUserStateForUid(uid); });
}

SettingsUserState UsersRepo::currentSettingsUserStateForUid(const std::optional<QString>& uid) const {
  const bool supports = supportsFirebaseBackedFeatures();
  // Signed in without backend features gives false for the second field and true for the third.
  return SettingsUserState{currentUserEmail(), uid.has_value() && supports, uid.has_value(), currentUserLabel(),
                           supports};
}

Stream<SettingsUserState> UsersRepo::watchCurrentSettingsUserState() const {
  const UsersRepo self = *this;
  return _options.uidChanges().map(
      [self](const std::optional<QString>& uid) { return self.currentSettingsUserStateForUid(uid); });
}

Stream<QString> UsersRepo::watchJournalIntegrationForCurrentFirebaseUser() const {
  // Decided once, at the call: this stream does not follow sign-in changes, even if support
  // appears later.
  if (!supportsFirebaseBackedFeatures()) return Stream<QString>::value(kOwnRegister);
  const UsersRepo self = *this;
  return followSignedInUser<QString>(_options.uidChanges(), kOwnRegister,
                                     [self](const QString& uid) { return self.watchJournalIntegration(uid); });
}

Stream<JournalIntegrationState> UsersRepo::watchJournalIntegrationStateForCurrentUser() const {
  const JournalIntegrationState signedOut{false, kOwnRegister};
  if (!supportsFirebaseBackedFeatures()) return Stream<JournalIntegrationState>::value(signedOut);
  const UsersRepo self = *this;
  // The flag is true for any value from a user's document, so "DizoduRorari" chosen by a user
  // differs from the signed-out state.
  return followSignedInUser<JournalIntegrationState>(_options.uidChanges(), signedOut, [self](const QString& uid) {
    return self.watchJournalIntegration(uid).map(
        [](const QString& mode) { return JournalIntegrationState{true, mode}; });
  });
}

Stream<QString> UsersRepo::watchPlanStateForCurrentFirebaseUser() const {
  const QString signedOut = QStringLiteral("free");
  if (!supportsFirebaseBackedFeatures()) return Stream<QString>::value(signedOut);
  const UsersRepo self = *this;
  return followSignedInUser<QString>(_options.uidChanges(), signedOut,
                                     [self](const QString& uid) { return self.watchPlanState(uid); });
}

// Without backend features no uid is followed and the empty membership is the value given.
Stream<UserOrganizationAccess> UsersRepo::watchOrganizationAccessForCurrentUser() const {
  if (!supportsFirebaseBackedFeatures()) return Stream<UserOrganizationAccess>::value(UserOrganizationAccess::empty());
  const UsersRepo self = *this;
  return followSignedInUser<UserOrganizationAccess>(
      _options.uidChanges(), UserOrganizationAccess::empty(),
      [self](const QString& uid) { return self.watchOrganizationAccess(uid); });
}
