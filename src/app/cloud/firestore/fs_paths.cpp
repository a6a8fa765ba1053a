/*
 * Builds references and queries from fixed collection names and the ids passed in; none of the
 * methods here reads or writes a document. Two private trees start at users/{uid} and
 * clinics/{clinicId}, and longer paths are made by calling the shorter ones, so a change to a root
 * reaches everything below it. Each call passes its database on, which keeps a whole path on one
 * client. The last three collections lie at the top level, outside both trees.
 */
#include "cloud/firestore/fs_paths.h"

FsDocumentRef FsPaths::userDoc(const QString& uid, FsDatabase& db) {
  return db.collection(QStringLiteral("users")).doc(uid);
}
FsCollectionRef FsPaths::savedReports(const QString& uid, FsDatabase& db) {
  return userDoc(uid, db).collection(QStringLiteral("savedReports"));
}
FsCollectionRef FsPaths::scans(const QString& uid, FsDatabase& db) {
  return userDoc(uid, db).collection(QStringLiteral("scans"));
}

FsDocumentRef FsPaths::_clinic(const QString& clinicId, FsDatabase& db) {
  return db.collection(QStringLiteral("clinics")).doc(clinicId);
}
FsCollectionRef FsPaths::bookings(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("bookings"));
}
// The caller chooses where the day begins: dayStart is used as given and not moved back to
// midnight. From 08:00 the window normally runs to 08:00 the next day.
FsQuery FsPaths::bookingsForDay(const QString& clinicId, const QDateTime& dayStart, FsDatabase& db) {
  // addSecs counts elapsed time, so a day with a clock change still spans exactly 86400 s.
  const QDateTime dayEnd = dayStart.addSecs(86400);
  // The lower bound is inclusive and the upper one exclusive, so a booking starting exactly at
  // dayEnd falls only in the following window and is not listed twice. Firestore needs a composite
  // index to combine the equality on "active" with a range on "start".
  return bookings(clinicId, db)
      .whereEqualTo(QStringLiteral("active"), true)
      .where(QStringLiteral("start"), FsFilterOp::GreaterThanOrEqual, DocValue(dayStart))
      .where(QStringLiteral("start"), FsFilterOp::LessThan, DocValue(dayEnd));
}
FsCollectionRef FsPaths::clinicPatients(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("patients"));
}
// Firestore leaves documents without the ordering field out of an ordered query, so a patient
// lacking "fullName" does not appear here. Past 1000 patients, the last names in the order are cut
// off.
FsQuery FsPaths::patientsByName(const QString& clinicId, FsDatabase& db) {
  return clinicPatients(clinicId, db).orderBy(QStringLiteral("fullName")).limit(1000);
}
// An unknown id gives an empty result, not an error. If two patients share the id, only one comes
// back and nothing signals the duplicate.
FsQuery FsPaths::patientByPersonalId(const QString& clinicId, const QString& personalId, FsDatabase& db) {
  return clinicPatients(clinicId, db).whereEqualTo(QStringLiteral("personalId"), personalId).limit(1);
}
FsCollectionRef FsPaths::odontogramFindings(const QString& clinicId, const QString& patientId, FsDatabase& db) {
  return clinicPatients(clinicId, db).doc(patientId).collection(QStringLiteral("odontogram_findings"));
}
// Searches the findings of this one patient only, so a recording id stored under another patient
// is not found.
FsQuery FsPaths::odontogramFindingsForRecording(const QString& clinicId, const QString& patientId,
                                                const QString& recordingId, FsDatabase& db) {
  return odontogramFindings(clinicId, patientId, db).whereEqualTo(QStringLiteral("recordingId"), recordingId);
}
FsCollectionRef FsPaths::findingEvents(const QString& clinicId, const QString& patientId, FsDatabase& db) {
  return clinicPatients(clinicId, db).doc(patientId).collection(QStringLiteral("finding_events"));
}
FsCollectionRef FsPaths::forms(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("forms"));
}
FsCollectionRef FsPaths::complianceAttestations(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("complianceAttestations"));
}
// The recording id serves as the document id, so a clinic has at most one delivery document per
// recording, reachable without a query.
FsDocumentRef FsPaths::journalDelivery(const QString& clinicId, const QString& recordingId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("journalDeliveries")).doc(recordingId);
}
FsCollectionRef FsPaths::visitAuditConfig(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("visitAuditConfig"));
}
FsCollectionRef FsPaths::visitAudits(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("visitAudits"));
}
FsCollectionRef FsPaths::dashboardCache(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("dashboardCache"));
}
FsCollectionRef FsPaths::signedNotes(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("signedNotes"));
}
// Firestore does not delete subcollections with their parent, so these events outlive a deleted
// note.
FsCollectionRef FsPaths::signedNoteEvents(const QString& clinicId, const QString& noteId, FsDatabase& db) {
  return signedNotes(clinicId, db).doc(noteId).collection(QStringLiteral("events"));
}
FsCollectionRef FsPaths::deletionEvents(const QString& clinicId, FsDatabase& db) {
  return _clinic(clinicId, db).collection(QStringLiteral("deletionEvents"));
}

FsCollectionRef FsPaths::jobs(FsDatabase& db) { return db.collection(QStringLiteral("jobs")); }
FsCollectionRef FsPaths::trainingSamples(FsDatabase& db) { return db.collection(QStringLiteral("training_samples")); }
FsCollectionRef FsPaths::extractedText(FsDatabase& db) { return db.collection(QStringLiteral("extractedText")); }
