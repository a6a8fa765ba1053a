// Settings writes: one merge per key into users/{uid}, and the same for the signed-in user.
#include "cloud/firestore/firestore_rest_client.h"
#include "cloud/firestore/fs_database.h"
#include "accounts/users_repo.h"

// Runs `write` with the signed-in user's uid. False means nothing was written, because nobody is
// signed in or Firebase-backed features are not supported; true means the awaited write completed.
// An exception from the write is not caught here, so a failure does not turn into false.
Task<bool> UsersRepo::_writeForCurrentFirebaseUser(UidWrite write) {
  const auto uid = currentUserUid();
  if (!uid) co_return false;
  if (!supportsFirebaseBackedFeatures()) co_return false;
  // `write` is a by-value parameter, so the callback and its captures stay in this coroutine's
  // frame until the awaited task is done.
  co_await write(*uid);
  co_return true;
}

// Wraps one setting in a one-entry map for mergeUserData: key "planMode" with value "x" becomes
// {planMode: "x"}. The parameters are taken by value because the coroutine may suspend after the
// caller's own strings are gone.
Task<void> UsersRepo::_mergeOneKey(QString uid, QString key, DocValue value) {
  DocMap data;
  data.insert(key, std::move(value));
  co_await mergeUserData(std::move(uid), std::move(data));
}

// ---- Given uid ----

Task<void> UsersRepo::saveHealthDeclarationTemplate(QString uid, HealthFormTemplate tmpl) {
  // Typed templates become a DocMap here and then share the replacing write below, so the two
  // entry points cannot differ in how they store a template.
  co_await saveHealthDeclarationTemplateJson(std::move(uid), DocValue::fromJson(tmpl.toJson()).toMap());
}

// Replaces the whole template field through whichever transport is in use. With {a: 1, b: 2}
// stored and {b: 3} saved, a plain merge would leave {a: 1, b: 3}; emptying the field first leaves
// {b: 3}.
Task<void> UsersRepo::saveHealthDeclarationTemplateJson(QString uid, DocMap json) {
  // A merge alone would merge the nested maps key by key and keep questions and languages that
  // the new template no longer has. One atomic commit first empties the field, then merges the
  // template into it; the document's other keys stay as they are.
  const QString key = QStringLiteral("healthDeclarationTemplate");
  // In a Firestore merge an empty map overwrites the field it is given for, while a filled map is
  // merged into it. That difference is what makes this first step clear the old template.
  DocMap emptied;
  emptied.insert(key, DocMap());
  DocMap replaced;
  replaced.insert(key, std::move(json));
  if (!_useCloudSdk()) {
    std::vector<FirestoreRestWrite> writes;
    // Order matters: the emptying write has to come before the filling one, or the commit would
    // end with an empty template. `uid` is needed for both paths, so it is not moved.
    writes.push_back(FirestoreRestWrite::set(_docPath(uid), std::move(emptied), /*merge=*/true));
    writes.push_back(FirestoreRestWrite::set(_docPath(uid), std::move(replaced), /*merge=*/true));
    // Both writes travel in one commit, so no reader finds the field emptied but not yet refilled.
    co_await _rest().commitWrites(std::move(writes));
    co_return;
  }
  const FsDocumentRef ref = _database().collection(QStringLiteral("users")).doc(uid);
  FsWriteBatch batch = _database().batch();
  // The same two steps in the same order as the REST branch; a change to one branch has to be made
  // in the other too.
  batch.set(ref, std::move(emptied), /*merge=*/true).set(ref, std::move(replaced), /*merge=*/true);
  co_await batch.commit();
}

// An absent id does not skip the write: the key is still merged, with the DocValue made from the
// empty optional. The other saves that take an optional work the same way.
Task<void> UsersRepo::saveTolbekDefaultTemplateId(QString uid, std::optional<QString> id) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("tolbekDefaultTemplateId"), DocValue(id));
}

// The integration settings payloads below also carry this key, so whichever save runs last decides
// its value.
Task<void> UsersRepo::saveJournalIntegration(QString uid, std::optional<QString> mode) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("journalIntegration"), DocValue(mode));
}

Task<void> UsersRepo::savePlanMode(QString uid, std::optional<QString> mode) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("planMode"), DocValue(mode));
}

Task<void> UsersRepo::saveSignatureName(QString uid, std::optional<QString> name) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("signatureName"), DocValue(name));
}

Task<void> UsersRepo::saveTolbekClinicId(QString uid, std::optional<QString> id) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("tolbekClinicId"), DocValue(id));
}

Task<void> UsersRepo::savePreferredSummaryLanguage(QString uid, std::optional<QString> language) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("preferredSummaryLanguage"), DocValue(language));
}

// Takes a plain bool, so unlike the optional settings this one has no way to store "not chosen".
Task<void> UsersRepo::saveHelpImproveEnabled(QString uid, bool enabled) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("helpImproveEnabled"), DocValue(enabled));
}

Task<void> UsersRepo::saveTranscriptionLanguage(QString uid, std::optional<QString> language) {
  co_await _mergeOneKey(std::move(uid), QStringLiteral("transcriptionLanguage"), DocValue(language));
}

// Builds the three top-level keys that are saved together, without touching the database.
DocMap UsersRepo::tolbekSettingsPayload(const QString& apiKey, const QString& journalIntegration, bool readOnly) {
  return DocMap{{QStringLiteral("journalIntegration"), journalIntegration},
                {QStringLiteral("tolbekApiKey"), apiKey},
                {QStringLiteral("tolbekReadOnly"), readOnly}};
}

// Puts the delivery options in a nested "dizoduRorari" map but keeps journalIntegration at the top
// level, where the single-key save also writes it. The two bools are adjacent, so swapped
// arguments would compile and exchange summaries with transcripts.
DocMap UsersRepo::dizoduRorariSettingsPayload(const QString& deliveryEmail, const QString& journalIntegration,
                                              bool sendSummaries, bool sendTranscripts) {
  DocMap delivery{{QStringLiteral("sendTranscriptsToEmail"), sendTranscripts},
                  {QStringLiteral("sendSummariesToEmail"), sendSummaries},
                  {QStringLiteral("deliveryEmail"), deliveryEmail}};
  return DocMap{{QStringLiteral("journalIntegration"), journalIntegration},
                {QStringLiteral("dizoduRorari"), std::move(delivery)}};
}

// Here `uid` comes last, not first as in the single-key saves. It shares its type with the other
// strings, so the compiler will not notice a wrong order.
Task<void> UsersRepo::saveTolbekSettings(QString apiKey, QString journalIntegration, bool readOnly, QString uid) {
  co_await mergeUserData(std::move(uid), tolbekSettingsPayload(apiKey, journalIntegration, readOnly));
}

Task<void> UsersRepo::saveDizoduRorariSettings(QString deliveryEmail, QString journalIntegration, bool sendSummaries,
                                               bool sendTranscripts, QString uid) {
  // One merge carries the integration choice and its delivery options, so they are not sent as
  // separate writes.
  co_await mergeUserData(std::move(uid),
                         dizoduRorariSettingsPayload(deliveryEmail, journalIntegration, sendSummaries, sendTranscripts));
}

// ---- Signed-in user ----
// The write is named before the co_await: GCC 12 destroys a capturing lambda twice when it is
// converted to std::function inside a co_await expression.

Task<bool> UsersRepo::saveHealthDeclarationTemplateForCurrentUser(HealthFormTemplate tmpl) {
  // The lambda copies the template but holds a plain `this`, so the repository must outlive the
  // returned task. The other signed-in saves have the same requirement.
  UidWrite write = [this, tmpl](QString uid) { return saveHealthDeclarationTemplate(std::move(uid), tmpl); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveTolbekDefaultTemplateIdForCurrentUser(std::optional<QString> id) {
  UidWrite write = [this, id](QString uid) { return saveTolbekDefaultTemplateId(std::move(uid), id); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveJournalIntegrationForCurrentUser(std::optional<QString> mode) {
  UidWrite write = [this, mode](QString uid) { return saveJournalIntegration(std::move(uid), mode); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::savePlanModeForCurrentUser(std::optional<QString> mode) {
  UidWrite write = [this, mode](QString uid) { return savePlanMode(std::move(uid), mode); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveSignatureNameForCurrentUser(std::optional<QString> name) {
  UidWrite write = [this, name](QString uid) { return saveSignatureName(std::move(uid), name); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveTolbekClinicIdForCurrentUser(std::optional<QString> id) {
  UidWrite write = [this, id](QString uid) { return saveTolbekClinicId(std::move(uid), id); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveTolbekSettingsForCurrentUser(QString apiKey, QString journalIntegration, bool readOnly) {
  // Adapts the argument order: the callback receives only the uid, which saveTolbekSettings
  // expects last.
  UidWrite write = [this, apiKey, journalIntegration, readOnly](QString uid) {
    return saveTolbekSettings(apiKey, journalIntegration, readOnly, std::move(uid));
  };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveDizoduRorariSettingsForCurrentUser(QString deliveryEmail, QString journalIntegration,
                                                             bool sendSummaries, bool sendTranscripts) {
  // Captures the two bools in the order saveDizoduRorariSettings declares them, summaries before
  // transcripts.
  UidWrite write = [this, deliveryEmail, journalIntegration, sendSummaries, sendTranscripts](QString uid) {
        return saveDizoduRorariSettings(deliveryEmail, journalIntegration, sendSummaries, sendTranscripts,
                                        std::move(uid));
      };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::savePreferredSummaryLanguageForCurrentUser(std::optional<QString> language) {
  UidWrite write = [this, language](QString uid) { return savePreferredSummaryLanguage(std::move(uid), language); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

Task<bool> UsersRepo::saveHelpImproveEnabledForCurrentUser(bool enabled) {
  UidWrite write = [this, enabled](QString uid) { return saveHelpImproveEnabled(std::move(uid), enabled); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}

// The language is captured as an optional, so "none" reaches the uid-based save unchanged and
// still causes a write.
Task<bool> UsersRepo::saveTranscriptionLanguageForCurrentUser(std::optional<QString> language) {
  UidWrite write = [this, language](QString uid) { return saveTranscriptionLanguage(std::move(uid), language); };
  co_return co_await _writeForCurrentFirebaseUser(std::move(write));
}
