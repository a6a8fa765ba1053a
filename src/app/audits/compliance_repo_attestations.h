// The clinic's stored attestations: clinics/{clinicId}/complianceAttestations/{itemId}, one
// document per catalogue item, written whole on each attestation ("attestedAt", "validUntil" when
// the attestation runs out, "note" when it has one, "updatedAt" as the server's time).
#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

#include "audits/compliance_model.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"

struct ComplianceRepoFields;

class ComplianceRepoAttestations {
 public:
  explicit ComplianceRepoAttestations(std::shared_ptr<ComplianceRepoFields> fields);

  // Item id → attestation. Never fails: any unreadable document (a "note" that is not text among
  // them) abandons the whole read and gives an empty map.
  Task<QHash<QString, ComplianceAttestation>> fetchAttestations(QString clinicId);
  // Writes an attestation made now (AppClock) without a note, replacing the item's document whole.
  // Fails with the database's error.
  Task<void> attest(QString clinicId, QString itemId, std::optional<QDateTime> validUntil);

  // One stored document read leniently: a missing or unreadable "attestedAt" is the epoch, a
  // missing or unreadable "validUntil" means no expiry. TypeError for a "note" that is not text.
  static ComplianceAttestation attestationFromMap(const DocMap& data);
  // A database timestamp, or ISO 8601 text; none for anything else or unparsable text.
  static std::optional<QDateTime> _readDate(const DocValue& value);

 protected:
  static Task<QHash<QString, ComplianceAttestation>> _fetchAttestations(std::shared_ptr<ComplianceRepoFields> fields,
                                                                      QString clinicId);

  std::shared_ptr<ComplianceRepoFields> _fields;
};
