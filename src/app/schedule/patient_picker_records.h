// The patient picker of a cloud recording: the patients it offers (PatientPickerRecord, from the
// own register) and the one chosen (PatientSelectionRecord, from the own register or the outside
// journal system), whose source object becomes the recording's pending patient link.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "cloud/firestore/doc_value.h"

struct PatientPickerRecord {
  QString id;  // the patients document id
  QString fullName;
  QString personalId;
  QString firstName;
  QString lastName;
  QString email;

  // None when the trimmed full name or identity number is empty.
  static std::optional<PatientPickerRecord> fromClinicPatientDoc(const QString& id, const DocMap& data);

  bool operator==(const PatientPickerRecord&) const = default;
};

struct PatientSelectionRecord {
  QString firstName;
  QString lastName;
  QString personalId;
  DocMap raw;  // the whole source object, stored as the patient link

  // A patient of the own register; `raw` holds, in this order, "first_name", "last_name",
  // "social_security_number", "fullName", "patientId" and "email".
  static PatientSelectionRecord fromDizoduRorari(const QString& email, const QString& firstName,
                                                 const QString& fullName, const QString& lastName,
                                                 const QString& patientId, const QString& personalId);
  // A patient object of the outside journal system, kept whole in `raw`.
  static PatientSelectionRecord fromTolbekMap(const DocMap& map);

  // First and last name, trimmed.
  QString displayName() const;
  // displayName() + " (SSN: " + personalId + ")", trimmed: the picker's row text.
  QString displayEntry() const;
  // `query` is already trimmed and lower-cased.
  bool matchesPickerQuery(const QString& query) const;
  // `raw` with "journalSent" set to "Pending".
  DocMap toPendingJournalJson() const;
};

struct PatientSelectionPickerProjection {
  // The records whose row text holds the trimmed, lower-cased query; all of them for a blank one.
  static QList<PatientSelectionRecord> filter(const QString& query, const QList<PatientSelectionRecord>& records);
};
