/*
 * Reads, watches and merges one user's document through either the database client or the REST
 * client. The reads and the watches of single values build on fetchUserData and watchUserData, and
 * the settings writes end in mergeUserData, except the health template, which needs a commit of
 * two writes. The choice of client is asked anew for each operation, while a watch keeps the
 * client it began with. What the stored keys mean is left to user_document_fields and
 * UserSettingsData, so both clients share one interpretation.
 */
#include "accounts/user_document_access.h"

#include <vector>

#include "cloud/firestore/polled_stream.h"
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "accounts/user_document_fields.h"

namespace {

const QString kUsers = QStringLiteral("users");

// The path is taken by value so that the coroutine's own frame holds it while the request runs,
// whatever becomes of the caller's string.
Task<std::optional<DocMap>> fetchRestDocument(FirestoreRestClient* rest, QString path) {
  co_return co_await rest->getDocument(std::move(path));
}

}  // namespace

UserDocumentAccess::UserDocumentAccess(Options options) : _options(std::move(options)) {
  // Calling an empty std::function throws, so the default is put in here once; the two client
  // pointers stay null and are resolved at each use instead.
  if (!_options.useCloudSdk) _options.useCloudSdk = [] { return true; };
}

bool UserDocumentAccess::_useCloudSdk() const { return _options.useCloudSdk(); }

// The shared instance is asked for only when a call needs it and none was given, so constructing
// this object does not touch it.
FsDatabase& UserDocumentAccess::_database() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

FirestoreRestClient& UserDocumentAccess::_rest() const {
  return _options.rest ? *_options.rest : FirestoreRestClient::instance();
}

// ---- Reads, watches and merges ----

Task<std::optional<DocMap>> UserDocumentAccess::fetchUserData(QString uid) const {
  if (!_useCloudSdk()) co_return co_await _rest().getDocument(_docPath(uid));
  const FsDocumentSnapshot snap = co_await _database().collection(kUsers).doc(uid).get();
  if (!snap.exists()) co_return std::nullopt;
  co_return snap.data();
}

Task<UserSettingsData> UserDocumentAccess::fetchUserSettings(QString uid) const {
  const auto data = co_await fetchUserData(uid);
  // A missing document is read as an empty map, which lets fromMap supply the defaults in one
  // place.
  co_return UserSettingsData::fromMap(data.value_or(DocMap()));
}

Task<std::optional<QString>> UserDocumentAccess::fetchTolbekDefaultTemplateId(QString uid) const {
  const auto data = co_await fetchUserData(uid);
  co_return user_document_fields::tolbekDefaultTemplateIdFromData(data);
}

Stream<std::optional<DocMap>> UserDocumentAccess::watchUserData(const QString& uid) const {
  using Data = std::optional<DocMap>;
  if (!_useCloudSdk()) {
    // The poll function captures the client and the path rather than this object, so the stream
    // can outlive the access object it came from; the client itself must live as long as the
    // stream.
    FirestoreRestClient* rest = &_rest();
    const QString path = _docPath(uid);
    // With the default options the interval is 30,000 ms, one poll every 30 seconds.
    return polledStream<Data, QString>([rest, path] { return fetchRestDocument(rest, path); }, _options.pollInterval,
                                       rest->writeEventsFor(path));
  }
  // The snapshot is reduced to an optional map here, so that listeners get the same type from both
  // clients.
  return _database().collection(kUsers).doc(uid).snapshots().map([](const FsDocumentSnapshot& snap) -> Data {
    if (!snap.exists()) return std::nullopt;
    return snap.data();
  });
}

Stream<QString> UserDocumentAccess::watchJournalIntegration(const QString& uid) const {
  return watchUserData(uid).map(&user_document_fields::journalIntegrationFromData);
}

Stream<QString> UserDocumentAccess::watchPlanState(const QString& uid) const {
  return watchUserData(uid).map(&user_document_fields::planModeFromData);
}

Stream<UserOrganizationAccess> UserDocumentAccess::watchOrganizationAccess(const QString& uid) const {
  return watchUserData(uid).map(&UserOrganizationAccess::fromData);
}

Task<void> UserDocumentAccess::mergeUserData(QString uid, DocMap data) const {
  if (!_useCloudSdk()) {
    co_await _rest().setDocument(_docPath(uid), std::move(data), /*merge=*/true);
    co_return;
  }
  co_await _database().collection(kUsers).doc(uid).set(std::move(data), /*merge=*/true);
}

Task<void> UserDocumentAccess::persistSignInProfile(std::optional<QString> displayName, std::optional<QString> email,
                                                    std::optional<QString> photoUrl, QString uid) const {
  // The read comes first because the stored keys decide what is merged below; if it fails, the
  // exception leaves this method and nothing is written.
  const DocMap stored = (co_await fetchUserData(uid)).value_or(DocMap());
  // These keys are in the map even when the argument is none, so a sign-in without a photo address
  // writes null over a stored one. The time is a marker that the server fills in, not this
  // device's clock.
  DocMap profile{
      {QStringLiteral("displayName"), DocValue(displayName)},
      {QStringLiteral("email"), DocValue(email)},
      {QStringLiteral("photoURL"), DocValue(photoUrl)},
      {QStringLiteral("lastSignIn"), DocValue(FirestoreRestServerTimestamp{})},
  };
  // Only the presence of the key counts: a stored "plus" stays, and so does a stored null.
  if (!stored.contains(QStringLiteral("planMode"))) profile.insert(QStringLiteral("planMode"), QStringLiteral("free"));
  // Consent is never written for the user: "helpImproveEnabled" holds only what they chose.
  co_await mergeUserData(uid, std::move(profile));
}

// ---- Settings writes: one merge per key ----

Task<void> UserDocumentAccess::_mergeOneKey(QString uid, QString key, DocValue value) const {
  // The map holds this key alone, so the merge leaves the settings stored by the other methods
  // untouched.
  DocMap data;
  data.insert(key, std::move(value));
  co_await mergeUserData(std::move(uid), std::move(data));
}

Task<void> UserDocumentAccess::saveHealthDeclarationTemplate(QString uid, HealthFormTemplate tmpl) const {
  // The template goes through its JSON form so that both save methods share the replacing commit
  // below.
  co_await saveHealthDeclarationTemplateJson(std::move(uid), DocValue::fromJson(tmpl.toJson()).toMap());
}

Task<void> UserDocumentAccess::saveHealthDeclarationTemplateJson(QString uid, DocMap json) const {
  // A merge alone would merge the nested maps key by key and keep questions and languages that
  // the new template no longer has. One atomic commit first empties the field, then merges the
  // template into it; the document's other keys stay as they are.
  const QString key = QStringLiteral("healthDeclarationTemplate");
  // For example, with questions a and b stored and only a in the new template, a plain merge would
  // leave both; emptying first leaves a alone.
  DocMap emptied;
  emptied.insert(key, DocMap());
  DocMap replaced;
  replaced.insert(key, std::move(json));
  if (!_useCloudSdk()) {
    std::vector<FirestoreRestWrite> writes;
    writes.push_back(FirestoreRestWrite::set(_docPath(uid), std::move(emptied), /*merge=*/true));
    // The order of the two writes matters: the other way round, the commit would end with an empty
    // template.
    writes.push_back(FirestoreRestWrite::set(_docPath(uid), std::move(replaced), /*merge=*/true));
    co_await _rest().commitWrites(std::move(writes));
    co_return;
  }
  const FsDocumentRef ref = _database().collection(kUsers).doc(uid);
  FsWriteBatch batch = _database().batch();
  // Same order as in the REST branch, first the emptied field and then the template, and nothing
  // is sent before commit().
  batch.set(ref, std::move(emptied), /*merge=*/true).set(ref, std::move(replaced), /*merge=*/true);
  co_await batch.commit();
}

Task<void> UserDocumentAccess::saveTolbekDefaultTemplateId(QString uid, std::optional<QString> id) const {
  const QString key = QStringLiteral("tolbekDefaultTemplateId");
  const DocValue value(id);
  co_await _mergeOneKey(std::move(uid), key, value);
}

Task<void> UserDocumentAccess::saveJournalIntegration(QString uid, std::optional<QString> mode) const {
  const QString key = QStringLiteral("journalIntegration");
  const DocValue value(mode);
  co_await _mergeOneKey(std::move(uid), key, value);
}

// The mode is stored as given, without normalising; on reading, planModeFromData takes any text
// other than "plus" as "free".
Task<void> UserDocumentAccess::savePlanMode(QString uid, std::optional<QString> mode) const {
  const QString key = QStringLiteral("planMode");
  const DocValue value(mode);
  co_await _mergeOneKey(std::move(uid), key, value);
}

Task<void> UserDocumentAccess::saveSignatureName(QString uid, std::optional<QString> name) const {
  const QString key = QStringLiteral("signatureName");
  const DocValue value(name);
  co_await _mergeOneKey(std::move(uid), key, value);
}

Task<void> UserDocumentAccess::saveTolbekClinicId(QString uid, std::optional<QString> id) const {
  const QString key = QStringLiteral("tolbekClinicId");
  const DocValue value(id);
  co_await _mergeOneKey(std::move(uid), key, value);
}

Task<void> UserDocumentAccess::savePreferredSummaryLanguage(QString uid, std::optional<QString> language) const {
  const QString key = QStringLiteral("preferredSummaryLanguage");
  const DocValue value(language);
  co_await _mergeOneKey(std::move(uid), key, value);
}

// Takes a plain bool, unlike the optional settings around it, so a written choice is either true
// or false and never null.
Task<void> UserDocumentAccess::saveHelpImproveEnabled(QString uid, bool enabled) const {
  const QString key = QStringLiteral("helpImproveEnabled");
  const DocValue value(enabled);
  co_await _mergeOneKey(std::move(uid), key, value);
}

// None is stored as null, which still leaves the key in the document. UserSettingsData::fromMap
// then counts the language as configured, so the recogniser gets automatic detection instead of
// the "sv" used where the key is absent.
Task<void> UserDocumentAccess::saveTranscriptionLanguage(QString uid, std::optional<QString> language) const {
  const QString key = QStringLiteral("transcriptionLanguage");
  const DocValue value(language);
  co_await _mergeOneKey(std::move(uid), key, value);
}

// The user id comes last here, and the other texts are of the same type, so swapped arguments
// would still compile.
Task<void> UserDocumentAccess::saveTolbekSettings(QString apiKey, QString journalIntegration, bool readOnly,
                                                  QString uid) const {
  co_await mergeUserData(std::move(uid),
                         user_document_fields::tolbekSettingsPayload(apiKey, journalIntegration, readOnly));
}

// The integration and its delivery map go out in one merge, so one cannot be stored without the
// other. The summaries flag comes before the transcripts flag.
Task<void> UserDocumentAccess::saveDizoduRorariSettings(QString deliveryEmail, QString journalIntegration,
                                                        bool sendSummaries, bool sendTranscripts, QString uid) const {
  co_await mergeUserData(std::move(uid), user_document_fields::dizoduRorariSettingsPayload(
                                             deliveryEmail, journalIntegration, sendSummaries, sendTranscripts));
}
