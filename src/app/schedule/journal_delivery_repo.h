// Delivery of a finished visit summary to the patient's journal in the outside journal system,
// through the backend's service "createjournalentry", and the receipt of each delivery in
// clinics/{uid}/journalDeliveries/{recordingId}. The upload sync service decides what to deliver
// and when; this repository only sends and records.
//
// The answer's status is not judged here: the caller treats 200 as delivered. A failed request
// (no connection, a refusal after the signing client's retry) is a RepoFailure. Neither the
// summary nor the answer body is ever logged.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/async/task.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/doc_value.h"

class AuthedHttp;
class FsDatabase;

struct JournalEntryResult {
  int statusCode = 0;
  QString body;
};

class JournalDeliveryRepo {
 public:
  // Construction seams; an empty member takes its default.
  struct Options {
    AuthedHttp* http = nullptr;                         // default: AuthedHttp::instance()
    std::function<std::optional<QString>()> currentUid;  // default: the signed-in user's id
    QUrl serviceUrl;                                     // default: the "createjournalentry" service
    FsDatabase* database = nullptr;                      // default: FsDatabase::instance()
  };

  JournalDeliveryRepo();
  explicit JournalDeliveryRepo(Options options);

  // Sends one journal entry: `patientId` as the patient link holds it (null when it has none),
  // the summary as it was fetched, the journal user of the link or else the signed-in uid.
  Task<JournalEntryResult> createJournalEntry(nlohmann::ordered_json patientId, QString summaryText,
                                              std::optional<QString> journalUserId);
  // The request body: "patientId", "userId", "text", in this order.
  nlohmann::ordered_json createJournalEntryPayload(const nlohmann::ordered_json& patientId, const QString& summaryText,
                                                   const std::optional<QString>& journalUserId) const;

  // Writes the receipt for the signed-in user; false, without writing, when nobody is signed in.
  Task<bool> writeCurrentUserDeliveryReceipt(int statusCode, QString recordingId, QString responseBody);
  // Replaces clinics/{uid}/journalDeliveries/{recordingId} whole. A recording id that is no valid
  // document id fails like any other write: RepoFailure "journalDelivery.writeReceipt".
  Task<void> writeDeliveryReceipt(int statusCode, QString recordingId, QString responseBody, QString uid);

  // The receipt map; "tolbekEntryId" only when there is an entry id.
  static DocMap deliveryReceiptPayload(const QString& uid, const PreciseDateTime& clientTime, int statusCode,
                                       const std::optional<QString>& entryId, const QString& recordingId,
                                       DocValue serverTimestamp = DocValue(FirestoreRestServerTimestamp{}));
  // The journal's id of the new entry: "id", else "entryId", else "journalEntryId" of a JSON
  // object body (null counts as missing); numbers as decimal text. None otherwise.
  static std::optional<QString> tolbekEntryIdFromResponse(const QString& body);

  std::optional<QString> currentDeliveryUid() const { return _options.currentUid(); }

 private:
  Options _options;
};
