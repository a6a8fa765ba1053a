/*
 * Builds the rows a picker can offer and the record of the patient chosen. A selection keeps typed
 * fields for display and search beside the source map that is stored, so changing a typed field
 * later does not alter the stored link. The filter prepares the query once and hands it to each
 * record, which lower-cases only its own row text.
 */
#include "schedule/patient_picker_records.h"

#include "base/text/ecma_text.h"
#include "base/text/text_fmt.h"
#include "odontogram/unicode_case.h"
#include "schedule/record_values.h"

std::optional<PatientPickerRecord> PatientPickerRecord::fromClinicPatientDoc(const QString& id, const DocMap& data) {
  const QString fullName = ecma::trimmed(record_values::text(data.find(QStringLiteral("fullName"))));
  const QString personalId = ecma::trimmed(record_values::text(data.find(QStringLiteral("personalId"))));
  // Checked after trimming, so a value of blanks alone also drops the document from the picker.
  if (fullName.isEmpty() || personalId.isEmpty()) return std::nullopt;
  const NameParts parts = text_fmt::splitFullName(fullName);
  return PatientPickerRecord{id,          fullName,   personalId,
                             parts.first, parts.last, record_values::text(data.find(QStringLiteral("email")))};
}

// All six parameters are strings, so swapped arguments still compile; check the order at each
// call. The name and identity number go into the map under the same keys that fromTolbekMap reads.
PatientSelectionRecord PatientSelectionRecord::fromDizoduRorari(const QString& email, const QString& firstName,
                                                                const QString& fullName, const QString& lastName,
                                                                const QString& patientId, const QString& personalId) {
  DocMap raw;
  raw.insert(QStringLiteral("first_name"), firstName);
  raw.insert(QStringLiteral("last_name"), lastName);
  raw.insert(QStringLiteral("social_security_number"), personalId);
  raw.insert(QStringLiteral("fullName"), fullName);
  raw.insert(QStringLiteral("patientId"), patientId);
  raw.insert(QStringLiteral("email"), email);
  return PatientSelectionRecord{firstName, lastName, personalId, std::move(raw)};
}

PatientSelectionRecord PatientSelectionRecord::fromTolbekMap(const DocMap& map) {
  return PatientSelectionRecord{record_values::text(map.find(QStringLiteral("first_name"))),
                                record_values::text(map.find(QStringLiteral("last_name"))),
                                record_values::text(map.find(QStringLiteral("social_security_number"))), map};
}

QString PatientSelectionRecord::displayName() const {
  return ecma::trimmed(firstName + QLatin1Char(' ') + lastName);
}

QString PatientSelectionRecord::displayEntry() const {
  // The outer trim matters when both names are empty: the text is then "(SSN: 123)" without a
  // leading space.
  return ecma::trimmed(displayName() + QStringLiteral(" (SSN: ") + personalId + QLatin1Char(')'));
}

bool PatientSelectionRecord::matchesPickerQuery(const QString& query) const {
  // The label is part of the searched text, so the query "ssn" matches whatever the name or
  // number.
  return unicode_case::toLower(displayEntry()).contains(query);
}

DocMap PatientSelectionRecord::toPendingJournalJson() const {
  // Works on a copy, so the record's own map keeps its earlier state.
  DocMap out = raw;
  out.insert(QStringLiteral("journalSent"), QStringLiteral("Pending"));
  return out;
}

QList<PatientSelectionRecord> PatientSelectionPickerProjection::filter(const QString& query,
                                                                       const QList<PatientSelectionRecord>& records) {
  const QString q = unicode_case::toLower(ecma::trimmed(query));
  if (q.isEmpty()) return records;
  QList<PatientSelectionRecord> out;
  for (const PatientSelectionRecord& r : records)
    if (r.matchesPickerQuery(q)) out << r;
  return out;
}
