// The clinic's own appointment register, clinics/{clinicId}/bookings, where the clinic id is the
// signed-in user's id (asked for again by every operation). Live lists of bookings (a time range,
// one day, one patient), the writes of the booking editor (create, update, cancel; a booking is
// never deleted, cancelling clears "active"), the local-day arithmetic that every screen uses to
// cut days, and the list of a day's booked patients with its process-wide cache.
//
// A day is the span from local midnight to 86,400 s of elapsed time later, not to the next local
// midnight: on the day the clock is put forward it runs one hour into the next day.
//
// Each page makes its own repository; only the day-patient cache is shared. Signed out, the live
// lists of a range or a day throw RepoFailure at the call, the list of a patient is empty, a
// create does nothing and the other writes fail with RepoFailure.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "base/async/stream.h"
#include "base/async/task.h"
#include "cloud/firestore/doc_value.h"
#include "schedule/booking.h"
#include "schedule/patient.h"

class FsDatabase;

class BookingsRepo {
 public:
  using ClinicIdProvider = std::function<std::optional<QString>()>;
  // A booking document that could not be made into a patient: its id and the error.
  using BadDocumentHandler = std::function<void(const QString& documentId, std::exception_ptr error)>;

  // Construction seams; an empty member takes its default.
  struct Options {
    ClinicIdProvider currentClinicId;  // default: the signed-in user's id
    FsDatabase* database = nullptr;    // default: FsDatabase::instance()
  };

  BookingsRepo();
  explicit BookingsRepo(Options options);

  std::optional<QString> currentClinicId() const;
  bool hasCurrentClinic() const { return currentClinicId().has_value(); }

  // Local midnight of the date-time's own year, month and day (its calendar fields as they are,
  // without a time-zone change).
  static QDateTime localDayStart(const QDateTime& dateTime);
  // localDayStart of the application clock's now.
  static QDateTime currentLocalDayStart();
  // clinicId + ":" + the local day as yyyy-MM-dd (u1:2024-05-06).
  static QString dayPatientsCacheKey(const QString& clinicId, const QDateTime& dateTime);

  // ---- Live lists: one complete list per database result ----
  // Active bookings with start in [start, end), earliest first.
  Stream<QList<Booking>> watchRange(const QDateTime& start, const QDateTime& end) const;
  // Active bookings of the local day of `moment` (86,400 s from its local midnight), earliest first.
  Stream<QList<Booking>> watchDay(const QDateTime& moment) const;
  // Every booking of the identity number, cancelled ones included, in the database's order.
  Stream<QList<Booking>> watchByPersonalId(const QString& personalId) const;

  // ---- Writes ----
  // Adds a document with a new id and server times of creation and update.
  Task<void> createBooking(QDateTime start, int durationMin, std::optional<QString> notes, QString patientId,
                           QString patientName, QString personalId);
  // Merges the booking into its document and makes it active again; an empty patient id keeps
  // the stored one.
  Task<void> updateBooking(Booking booking, QString patientId);
  // The map that updateBooking merges, keys in the order they are written.
  static DocMap updateBookingPayload(const Booking& booking, const QString& patientId);
  // Merges "active" false into the document; its other fields stay.
  Task<void> cancelBooking(QString bookingId);

  // ---- The day's patients (for the Home tab) ----
  // None when signed out; else fetchDayPatientsForClinic for the signed-in clinic.
  Task<std::optional<QList<Patient>>> fetchDayPatientsForCurrentClinic(QDateTime moment,
                                                                       BadDocumentHandler onBadDocument);
  // One read of the active bookings of the local day of `moment`, each made into a patient; those
  // without a name or without an identity number are left out, a document that cannot be made into
  // a patient goes to `onBadDocument` and the others are still returned. Earliest booking first.
  // A database failure, or an error thrown by the handler, fails with RepoFailure.
  Task<QList<Patient>> fetchDayPatientsForClinic(QString clinicId, QDateTime moment,
                                                 BadDocumentHandler onBadDocument);
  // The per-document step of fetchDayPatientsForClinic over (id, data) pairs in query order.
  static QList<Patient> dayPatientsFromDocuments(const QList<std::pair<QString, DocMap>>& documents,
                                                 const BadDocumentHandler& onBadDocument);
  // Stores a copy of the list for the signed-in clinic and the local day of `moment`; nothing when
  // signed out.
  void cacheDayPatientsForCurrentClinic(const QDateTime& moment, const QList<Patient>& patients) const;
  // A copy of the cached list of the signed-in clinic and that local day; none when signed out or
  // nothing is cached.
  std::optional<QList<Patient>> cachedDayPatientsForCurrentClinic(const QDateTime& moment) const;

 private:
  FsDatabase& _database() const;

  Options _options;
};
