/*
 * Sends a summary to the journal service and records the outcome in Firestore. The two steps are
 * separate: createJournalEntry returns the status and body, and the caller passes them to a
 * receipt method, which extracts the entry id from the body. Errors thrown in either step are
 * logged and rethrown as RepoFailure with the original error inside.
 */
#include "schedule/journal_delivery_repo.h"

#include "base/errors/repo_failure.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/cloud_endpoints.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "cloud/http/authed_http.h"
#include "schedule/journal_log.h"

JournalDeliveryRepo::JournalDeliveryRepo() : JournalDeliveryRepo(Options{}) {}

// Fills the empty options once, so later code can use them unchecked. The user id remains a
// function, asked again at each use, while the service address is fixed from here on.
JournalDeliveryRepo::JournalDeliveryRepo(Options options) : _options(std::move(options)) {
  if (!_options.http) _options.http = &AuthedHttp::instance();
  if (!_options.currentUid) {
    _options.currentUid = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  }
  if (_options.serviceUrl.isEmpty())
    _options.serviceUrl = CloudEndpoints::instance().cloudRunServiceUrl(QStringLiteral("createjournalentry"));
  if (!_options.database) _options.database = &FsDatabase::instance();
}

nlohmann::ordered_json JournalDeliveryRepo::createJournalEntryPayload(const nlohmann::ordered_json& patientId,
                                                                      const QString& summaryText,
                                                                      const std::optional<QString>& journalUserId) const {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  // Inserted as JSON, so a numeric id stays a number and a string stays a string. ordered_json
  // keeps the insertion order: patientId, userId, text.
  body["patientId"] = patientId;
  // A given journal user wins over the signed-in one, even if it is an empty string, since just
  // its presence is tested. With neither, userId is sent as null.
  const std::optional<QString> userId = journalUserId ? journalUserId : _options.currentUid();
  body["userId"] = userId ? nlohmann::ordered_json(userId->toStdString()) : nlohmann::ordered_json(nullptr);
  body["text"] = summaryText.toStdString();
  return body;
}

Task<JournalEntryResult> JournalDeliveryRepo::createJournalEntry(nlohmann::ordered_json patientId, QString summaryText,
                                                                 std::optional<QString> journalUserId) {
  try {
    const nlohmann::ordered_json payload = createJournalEntryPayload(patientId, summaryText, journalUserId);
    const QString body = QString::fromStdString(payload.dump());
    const HttpResponse response = co_await _options.http->post(_options.serviceUrl, body);
    // The status is not judged here: a response with an error status that post returns becomes a
    // normal result, so the caller has to check statusCode.
    co_return JournalEntryResult{response.statusCode, response.body()};
  } catch (...) {
    qCWarning(lcJournal) << "journal entry request failed:" << exceptionText(std::current_exception());
    throw RepoFailure(QStringLiteral("journalDelivery.createJournalEntry"), std::current_exception());
  }
}

Task<bool> JournalDeliveryRepo::writeCurrentUserDeliveryReceipt(int statusCode, QString recordingId,
                                                                QString responseBody) {
  const std::optional<QString> uid = currentDeliveryUid();
  // False means nobody was signed in and nothing was written. True follows after the write has
  // completed; a failed write throws instead.
  if (!uid) co_return false;
  co_await writeDeliveryReceipt(statusCode, std::move(recordingId), std::move(responseBody), *uid);
  co_return true;
}

Task<void> JournalDeliveryRepo::writeDeliveryReceipt(int statusCode, QString recordingId, QString responseBody,
                                                     QString uid) {
  try {
    // Taken before the write starts, so the client time does not include the wait for the
    // database.
    const PreciseDateTime clientTime = AppClock::nowPrecise().toLocalTime();
    const std::optional<QString> entryId = tolbekEntryIdFromResponse(responseBody);
    DocMap receipt = deliveryReceiptPayload(uid, clientTime, statusCode, entryId, recordingId);
    const FsDocumentRef ref = FsPaths::journalDelivery(uid, recordingId, *_options.database);
    // Set without the merge flag, so this receipt is meant to stand as the whole document for its
    // user and recording, not to be combined with an earlier one.
    co_await ref.set(std::move(receipt));
  } catch (...) {
    qCWarning(lcJournal) << "delivery receipt write failed:" << exceptionText(std::current_exception());
    throw RepoFailure(QStringLiteral("journalDelivery.writeReceipt"), std::current_exception());
  }
}

DocMap JournalDeliveryRepo::deliveryReceiptPayload(const QString& uid, const PreciseDateTime& clientTime,
                                                   int statusCode, const std::optional<QString>& entryId,
                                                   const QString& recordingId, DocValue serverTimestamp) {
  DocMap receipt;
  receipt.insert(QStringLiteral("recordingId"), recordingId);
  receipt.insert(QStringLiteral("httpStatus"), statusCode);
  receipt.insert(QStringLiteral("deliveredAtClient"), clientTime.toIsoString());
  receipt.insert(QStringLiteral("deliveredAtServer"), std::move(serverTimestamp));
  receipt.insert(QStringLiteral("actorUid"), uid);
  // The key is left out when no id was found, so a reader tests for its presence, not for null.
  if (entryId) receipt.insert(QStringLiteral("tolbekEntryId"), *entryId);
  return receipt;
}

std::optional<QString> JournalDeliveryRepo::tolbekEntryIdFromResponse(const QString& body) {
  // With exceptions switched off, text that is not JSON gives a discarded value, so an HTML error
  // page yields no id and the receipt is still written.
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  // The order is the priority, and a null moves on to the next key: {"id": null, "entryId": 42}
  // gives "42".
  for (const char* key : {"id", "entryId", "journalEntryId"}) {
    const auto it = json.find(key);
    if (it == json.end() || it->is_null()) continue;
    // Strings are taken directly because dump would put quotes around them; other values, such as
    // numbers, are stored as their JSON text.
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
  }
  return std::nullopt;
}
