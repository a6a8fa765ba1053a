/*
 * Converts attestation documents to and from the model. Reading goes from the public method to a
 * static coroutine that holds the shared fields itself, fetches the whole collection and passes
 * each document through attestationFromMap(). A failure there is logged and turned into an empty
 * map, whereas a failed write in attest() reaches the caller.
 */
#include "audits/compliance_repo_attestations.h"

#include "audits/audits_log.h"
#include "audits/compliance_repo_fields.h"
#include "base/async/stream.h"
#include "base/errors/format_error.h"
#include "base/time/app_clock.h"
#include "base/time/precise_date_time.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"

ComplianceRepoAttestations::ComplianceRepoAttestations(std::shared_ptr<ComplianceRepoFields> fields)
    : _fields(std::move(fields)) {}

std::optional<QDateTime> ComplianceRepoAttestations::_readDate(const DocValue& value) {
  if (value.isTimestamp()) return value.toDateTime();
  if (value.isString()) {
    const std::optional<PreciseDateTime> parsed = PreciseDateTime::fromIsoString(value.toString());
    // Text may parse and still give an invalid date, so both are checked before the value is used.
    if (parsed && parsed->dateTime().isValid()) return parsed->dateTime();
  }
  return std::nullopt;
}

ComplianceAttestation ComplianceRepoAttestations::attestationFromMap(const DocMap& data) {
  ComplianceAttestation attestation;
  // The epoch stands in for an unreadable date, so the attestation is kept but looks as old as
  // possible, for example 1970-01-01 instead of being dropped.
  attestation.attestedAt = _readDate(data.value(QStringLiteral("attestedAt")))
                               .value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
  attestation.validUntil = _readDate(data.value(QStringLiteral("validUntil")));
  const DocValue note = data.value(QStringLiteral("note"));
  if (note.isString()) {
    attestation.note = note.toString();
  } else if (!note.isNull()) {
    // Within _fetchAttestations() this exception ends the loop and lands in its catch block.
    throw TypeError(QStringLiteral("an attestation's note is a %1, not text").arg(note.typeName()));
  }
  return attestation;
}

Task<QHash<QString, ComplianceAttestation>> ComplianceRepoAttestations::fetchAttestations(QString clinicId) {
  Task<QHash<QString, ComplianceAttestation>> reading = _fetchAttestations(_fields, std::move(clinicId));
  QHash<QString, ComplianceAttestation> attestations = co_await std::move(reading);
  co_return attestations;
}

Task<QHash<QString, ComplianceAttestation>> ComplianceRepoAttestations::_fetchAttestations(
    std::shared_ptr<ComplianceRepoFields> fields, QString clinicId) {
  QHash<QString, ComplianceAttestation> attestations;
  try {
    const FsCollectionRef collection = FsPaths::complianceAttestations(clinicId, fields->db());
    Task<FsQuerySnapshot> reading = collection.get();
    const FsQuerySnapshot snapshot = co_await std::move(reading);
    for (const FsDocumentSnapshot& doc : snapshot.docs) attestations.insert(doc.id(), attestationFromMap(doc.data()));
  } catch (...) {
    qCDebug(lcAudits).noquote() << QStringLiteral("fetchAttestations failed: ") + describeError(std::current_exception());
    // Documents read before the failure are already in the map. If the second of three has a
    // numeric note, the first is dropped here too, so callers get the complete set or nothing.
    attestations.clear();
  }
  co_return attestations;
}

Task<void> ComplianceRepoAttestations::attest(QString clinicId, QString itemId, std::optional<QDateTime> validUntil) {
  const std::shared_ptr<ComplianceRepoFields> fields = _fields;
  // attestedAt comes from the app's clock, while updatedAt below is filled in by the server, so
  // the two may differ slightly.
  const ComplianceAttestation attestation{AppClock::now(), std::move(validUntil), std::nullopt};
  DocMap data = attestation.toJson();
  data.insert(QStringLiteral("updatedAt"), FsFieldValue::serverTimestamp());
  const FsDocumentRef ref = FsPaths::complianceAttestations(clinicId, fields->db()).doc(itemId);
  // The false turns merging off: a note or expiry left from an earlier attestation disappears
  // instead of surviving beside the new date.
  Task<void> writing = ref.set(std::move(data), false);
  co_await std::move(writing);
}
