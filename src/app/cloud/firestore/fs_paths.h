// The document paths of the system as references of the database client (FsDatabase::instance
// unless another database is given). Ids are single path segments: the client refuses an empty
// one, "." or "..", one holding "/" and the reserved "__…__" form.
#pragma once

#include <QDateTime>
#include <QString>

#include "cloud/firestore/fs_database.h"

class FsPaths {
 public:
  static FsDocumentRef userDoc(const QString& uid, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef savedReports(const QString& uid, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef scans(const QString& uid, FsDatabase& db = FsDatabase::instance());

  // clinics/{clinicId}: the document under which every clinic collection lies.
  static FsDocumentRef _clinic(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef bookings(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  // The active bookings whose "start" lies in [dayStart, dayStart + 86400 s), whatever the
  // length of that calendar day.
  static FsQuery bookingsForDay(const QString& clinicId, const QDateTime& dayStart,
                                FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef clinicPatients(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  // Ordered by "fullName", at most 1000.
  static FsQuery patientsByName(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  // "personalId" equal to the id, at most 1.
  static FsQuery patientByPersonalId(const QString& clinicId, const QString& personalId,
                                     FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef odontogramFindings(const QString& clinicId, const QString& patientId,
                                            FsDatabase& db = FsDatabase::instance());
  static FsQuery odontogramFindingsForRecording(const QString& clinicId, const QString& patientId,
                                                const QString& recordingId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef findingEvents(const QString& clinicId, const QString& patientId,
                                       FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef forms(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef complianceAttestations(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsDocumentRef journalDelivery(const QString& clinicId, const QString& recordingId,
                                       FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef visitAuditConfig(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef visitAudits(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef dashboardCache(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef signedNotes(const QString& clinicId, FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef signedNoteEvents(const QString& clinicId, const QString& noteId,
                                          FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef deletionEvents(const QString& clinicId, FsDatabase& db = FsDatabase::instance());

  static FsCollectionRef jobs(FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef trainingSamples(FsDatabase& db = FsDatabase::instance());
  static FsCollectionRef extractedText(FsDatabase& db = FsDatabase::instance());
};
