/*
 * Reads a clinic's patients and the odontogram findings of a recording from Firestore, and writes
 * health-declaration answers back. The clinic id is by default the signed-in user's uid. Having
 * none is answered differently by each entry point: fetchClinicPatients throws, the two fetches
 * for the current clinic return no value, the watch gives an empty stream, and saving does
 * nothing. The fetches wrap database errors in a RepoFailure that carries the operation name and
 * the cause.
 */
#include "schedule/patients_repo.h"

#include <algorithm>

#include "base/errors/repo_failure.h"
#include "base/text/ecma_text.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/doc_fields.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "odontogram/unicode_case.h"
#include "schedule/schedule_log.h"

namespace {

QList<PatientKv> patientsOf(const FsQuerySnapshot& snapshot) {
  QList<PatientKv> out;
  out.reserve(snapshot.size());
  for (const FsDocumentSnapshot& doc : snapshot.docs) out << PatientKv::fromFirestore(doc.data(), doc.id());
  return out;
}

// Sorts here instead of relying on the order of the snapshot, since watchPatientsKv listens to the
// plain collection. Each lower-cased key is computed once, not at every comparison.
QList<PatientKv> patientsByLowerCasedName(const FsQuerySnapshot& snapshot) {
  QList<std::pair<QString, PatientKv>> keyed;
  // The braces evaluate left to right, so the name is read before the patient is moved from. A
  // call with ordinary parentheses would not promise that order.
  for (PatientKv& p : patientsOf(snapshot)) keyed.append({unicode_case::toLower(p.displayName), std::move(p)});
  // Compares UTF-16 code units, not a language's alphabet, so "ärla" comes after "zoe". Patients
  // with equal keys keep the snapshot's order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<PatientKv> out;
  out.reserve(keyed.size());
  for (auto& [key, patient] : keyed) out << std::move(patient);
  return out;
}

}  // namespace

PatientsRepo::PatientsRepo() : PatientsRepo(Options{}) {}

// Fills the two function members once, so the accessors can call them without checking for empty
// ones. The database pointer may stay null; _database() resolves it at each use.
PatientsRepo::PatientsRepo(Options options) : _options(std::move(options)) {
  if (!_options.currentClinicId)
    _options.currentClinicId = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
  if (!_options.clinicIdChanges)
    _options.clinicIdChanges = [] {
      return CloudAuth::authStateChanges().map([](const std::optional<CloudUser>& user) -> std::optional<QString> {
        if (user) return user->uid;
        return std::nullopt;
      });
    };
}

FsDatabase& PatientsRepo::_database() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

std::optional<QString> PatientsRepo::currentClinicId() const { return _options.currentClinicId(); }

Stream<std::optional<QString>> PatientsRepo::currentClinicIdChanges() const { return _options.clinicIdChanges(); }

// The clinic id is read once, at the call. The stream does not follow a later change of user, so a
// caller must watch currentClinicIdChanges() and ask again.
Stream<QList<PatientKv>> PatientsRepo::watchPatientsKv() const {
  const auto clinicId = currentClinicId();
  if (!clinicId) return Stream<QList<PatientKv>>::empty();
  return FsPaths::clinicPatients(*clinicId, _database()).snapshots().map(&patientsByLowerCasedName);
}

Task<QList<PatientKv>> PatientsRepo::fetchClinicPatients() {
  const QString operation = QStringLiteral("patients.fetchClinicPatients");
  const auto clinicId = currentClinicId();
  if (!clinicId) throw RepoFailure(operation);
  // The exception is kept here and thrown again after the handler as the cause of a RepoFailure,
  // so no partly filled list is returned.
  std::exception_ptr failure;
  QList<PatientKv> patients;
  try {
    const FsQuery query = FsPaths::patientsByName(*clinicId, _database());
    const FsQuerySnapshot snapshot = co_await query.get();
    // Keeps the order in which the query delivers the documents, unlike the watched list, which is
    // sorted again here.
    patients = patientsOf(snapshot);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw RepoFailure(operation, failure);
  co_return patients;
}

// No value means that there is no current clinic; an empty list means that the clinic has no
// patient fit for the picker.
Task<std::optional<QList<PatientPickerRecord>>> PatientsRepo::fetchPatientPickerRecordsForCurrentClinic() {
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return std::nullopt;
  QList<PatientPickerRecord> records = co_await fetchPatientPickerRecordsForClinic(*clinicId);
  co_return records;
}

// The id is taken by value because a coroutine keeps its own copy across a suspension, whereas a
// reference could outlive the caller's string.
Task<QList<PatientPickerRecord>> PatientsRepo::fetchPatientPickerRecordsForClinic(QString clinicId) {
  std::exception_ptr failure;
  QList<PatientPickerRecord> records;
  try {
    const FsQuery query = FsPaths::patientsByName(clinicId, _database());
    const FsQuerySnapshot snapshot = co_await query.get();
    // Documents without a usable name or identity number are skipped, so the result can be shorter
    // than the snapshot.
    for (const FsDocumentSnapshot& doc : snapshot.docs)
      if (auto record = PatientPickerRecord::fromClinicPatientDoc(doc.id(), doc.data())) records << std::move(*record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw RepoFailure(QStringLiteral("patients.fetchPatientPickerRecordsForClinic"), failure);
  co_return records;
}

Task<std::optional<QList<Finding>>> PatientsRepo::fetchOdontogramFindingsForCurrentClinic(QString personalId,
                                                                                         QString recordingId) {
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return std::nullopt;
  QList<Finding> findings = co_await fetchOdontogramFindingsForRecording(*clinicId, personalId, recordingId);
  co_return findings;
}

Task<QList<Finding>> PatientsRepo::fetchOdontogramFindingsForRecording(QString clinicId, QString personalId,
                                                                      QString recordingId) {
  const QString clinic = ecma::trimmed(clinicId);
  const QString number = ecma::trimmed(personalId);
  const QString recording = ecma::trimmed(recordingId);
  // A blank id ends here with an empty list, before any query is made.
  if (clinic.isEmpty() || number.isEmpty() || recording.isEmpty()) co_return QList<Finding>{};
  // Both lookups use this one database, which must stay alive until the second has finished.
  FsDatabase* db = &_database();
  std::exception_ptr failure;
  QList<Finding> findings;
  try {
    // Findings are queried by patient document id, so the identity number has to be resolved
    // first. An unknown number gives an empty list, not a failure.
    const std::optional<QString> patientId = co_await _patientDocIdByPersonalId(db, clinic, number);
    if (patientId) findings = co_await _findingDocsForRecording(db, clinic, *patientId, recording);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw RepoFailure(QStringLiteral("patients.fetchOdontogramFindingsForRecording"), failure);
  co_return findings;
}

Task<std::optional<QString>> PatientsRepo::_patientDocIdByPersonalId(FsDatabase* db, QString clinicId,
                                                                    QString personalId) {
  const FsQuery query = FsPaths::patientByPersonalId(clinicId, personalId, *db);
  const FsQuerySnapshot snapshot = co_await query.get();
  if (snapshot.isEmpty()) co_return std::nullopt;
  // If several documents share the number, the first one the query returns is used.
  co_return snapshot.docs.front().id();
}

Task<QList<Finding>> PatientsRepo::_findingDocsForRecording(FsDatabase* db, QString clinicId, QString patientId,
                                                            QString recordingId) {
  const FsQuery query = FsPaths::odontogramFindingsForRecording(clinicId, patientId, recordingId, *db);
  const FsQuerySnapshot snapshot = co_await query.get();
  QList<Finding> findings;
  for (const FsDocumentSnapshot& doc : snapshot.docs) {
    DocMap data = doc.data();
    // The document id is added before parsing, so that Finding::fromJson receives it along with
    // the stored fields.
    data.insert(QStringLiteral("id"), doc.id());
    // The try covers a single document: one that cannot be parsed is logged and left out while the
    // others are kept. An error from the query above lies outside it and reaches the caller, which
    // wraps it.
    try {
      findings << Finding::fromJson(doc_fields::toJson(DocValue(std::move(data))));
    } catch (...) {
      qCWarning(lcSchedule).noquote() << QStringLiteral("Recording findings: finding %1 skipped: %2")
                                             .arg(doc.id(), exceptionText(std::current_exception()));
    }
  }
  co_return findings;
}

Task<void> PatientsRepo::saveAnswers(QString patientId, DocMap answers) {
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return;
  DocMap declaration;
  // This nesting is the path that PatientKv::fromFirestore reads, so both have to change together.
  declaration.insert(QStringLiteral("answers"), std::move(answers));
  DocMap data;
  data.insert(QStringLiteral("healthDeclaration"), std::move(declaration));
  const FsDocumentRef ref = FsPaths::clinicPatients(*clinicId, _database()).doc(patientId);
  // Merging keeps the document's other top-level fields, which a plain set would remove. Errors
  // are not wrapped in a RepoFailure here.
  co_await ref.set(std::move(data), /*merge=*/true);
}
