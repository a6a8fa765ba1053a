// The clinic's own patient register, clinics/{clinicId}/patients, where the clinic id is the
// signed-in user's id (asked for again by every operation): the live list of the Patients tab, the
// patients by name for the booking editor and the recording's patient picker, saving
// health-declaration answers, and the chart findings that a recording added to a patient.
//
// Each page makes its own repository; nothing is cached. Signed out, the live list is empty, the
// picker and findings reads give none, saving answers does nothing and fetchClinicPatients fails
// with RepoFailure.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"
#include "odontogram/finding.h"
#include "schedule/patient_kv.h"
#include "schedule/patient_picker_records.h"

class FsDatabase;

class PatientsRepo {
 public:
  using ClinicIdProvider = std::function<std::optional<QString>()>;

  // Construction seams; an empty member takes its default.
  struct Options {
    ClinicIdProvider currentClinicId;  // default: the signed-in user's id
    // The signed-in user's id (or none) at every sign-in change; default: the sign-in facade's.
    std::function<Stream<std::optional<QString>>()> clinicIdChanges;
    FsDatabase* database = nullptr;  // default: FsDatabase::instance()
  };

  PatientsRepo();
  explicit PatientsRepo(Options options);

  std::optional<QString> currentClinicId() const;
  Stream<std::optional<QString>> currentClinicIdChanges() const;

  // Every patient of the clinic, one list per database result, ordered by the lower-cased display
  // name.
  Stream<QList<PatientKv>> watchPatientsKv() const;
  // At most 1000 patients ordered by "fullName" (documents without that field are not returned).
  Task<QList<PatientKv>> fetchClinicPatients();
  // None when signed out.
  Task<std::optional<QList<PatientPickerRecord>>> fetchPatientPickerRecordsForCurrentClinic();
  // The patients by name that have a full name and an identity number, in the query's order.
  Task<QList<PatientPickerRecord>> fetchPatientPickerRecordsForClinic(QString clinicId);
  // None when signed out.
  Task<std::optional<QList<Finding>>> fetchOdontogramFindingsForCurrentClinic(QString personalId,
                                                                              QString recordingId);
  // The findings of the recording on the chart of the (first) patient with that identity number;
  // empty, without any read, when an argument is blank. A findings document that cannot be read is
  // skipped.
  Task<QList<Finding>> fetchOdontogramFindingsForRecording(QString clinicId, QString personalId,
                                                           QString recordingId);
  // Merges the answers into the patient's "healthDeclaration"; stored answers it does not name stay.
  Task<void> saveAnswers(QString patientId, DocMap answers);

 private:
  FsDatabase& _database() const;
  // These take the database, not the repository: the repository may be gone when they resume.
  static Task<std::optional<QString>> _patientDocIdByPersonalId(FsDatabase* db, QString clinicId, QString personalId);
  static Task<QList<Finding>> _findingDocsForRecording(FsDatabase* db, QString clinicId, QString patientId,
                                                       QString recordingId);

  Options _options;
};
