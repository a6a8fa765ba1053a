/*
 * Reads and writes a clinic's bookings in Firestore and derives the patients of a day from them.
 * Operations on the signed-in clinic ask for its id first and build their path from it, so a live
 * list stays with the clinic it was opened for. Snapshots pass through Booking::fromFirestore for
 * the booking lists, or through dayPatientsFromDocuments for the patient list. The patient cache
 * is separate: fetching does not fill it, so a caller has to store the list itself.
 */
#include "schedule/bookings_repo.h"

#include <QHash>

#include "base/async/release_on_worker.h"
#include "base/errors/repo_failure.h"
#include "base/text/ecma_text.h"
#include "base/time/app_clock.h"
#include "cloud/auth/cloud_auth.h"
#include "cloud/firestore/fs_database.h"
#include "cloud/firestore/fs_paths.h"
#include "schedule/schedule_log.h"

namespace {

// The day's patients of every clinic and day asked for in this process: replaced when stored
// again, never pruned, touched only from the UI thread. Never destroyed.
QHash<QString, QList<Patient>>& dayPatientsCache() {
  // Allocated once and left alive, so no destructor runs at process exit while other static
  // objects are being torn down.
  static auto* cache = new QHash<QString, QList<Patient>>();
  return *cache;
}

QList<Booking> bookingsOf(const FsQuerySnapshot& snapshot) {
  QList<Booking> out;
  out.reserve(snapshot.size());
  for (const FsDocumentSnapshot& doc : snapshot.docs) out << Booking::fromFirestore(doc.id(), doc.data());
  return out;
}

QList<Booking> sortedBookingsOf(const FsQuerySnapshot& snapshot) { return Booking::sortedByStart(bookingsOf(snapshot)); }

bool isBlank(const QString& text) { return ecma::trimmed(text).isEmpty(); }

}  // namespace

BookingsRepo::BookingsRepo() : BookingsRepo(Options{}) {}

BookingsRepo::BookingsRepo(Options options) : _options(std::move(options)) {
  // Only the provider is stored, not the id it returns, so a change of user takes effect at the
  // next operation. Filling it in here lets currentClinicId call it without a check.
  if (!_options.currentClinicId)
    _options.currentClinicId = []() -> std::optional<QString> {
      if (auto user = CloudAuth::currentUser()) return user->uid;
      return std::nullopt;
    };
}

FsDatabase& BookingsRepo::_database() const {
  return _options.database ? *_options.database : FsDatabase::instance();
}

std::optional<QString> BookingsRepo::currentClinicId() const { return _options.currentClinicId(); }

// ---- Local days ----

QDateTime BookingsRepo::localDayStart(const QDateTime& dateTime) {
  // Takes the date as the argument shows it. Callers with a time in another zone convert it first,
  // as BookingDraft does with toLocalTime: 23:30 UTC on May 6 is already May 7 at UTC+4, but would
  // give May 6 here.
  return QDateTime(dateTime.date(), QTime(0, 0), Qt::LocalTime);
}

QDateTime BookingsRepo::currentLocalDayStart() { return localDayStart(AppClock::now()); }

QString BookingsRepo::dayPatientsCacheKey(const QString& clinicId, const QDateTime& dateTime) {
  const QDate day = localDayStart(dateTime).date();
  // Pads to two digits, so May 6 gives 05-06 and the date part of the key has a fixed width.
  const auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
  return clinicId + QLatin1Char(':') + QString::number(day.year()).rightJustified(4, QLatin1Char('0')) +
         QLatin1Char('-') + two(day.month()) + QLatin1Char('-') + two(day.day());
}

// ---- Live lists ----

Stream<QList<Booking>> BookingsRepo::watchRange(const QDateTime& start, const QDateTime& end) const {
  const auto clinicId = currentClinicId();
  if (!clinicId) throw RepoFailure(QStringLiteral("bookings.watchRange"));
  // Selects by start alone: a booking that began before the range and runs into it is not listed.
  // The end is exclusive, so two adjoining ranges do not both return a booking that starts on
  // their border. Firestore needs a composite index for an equality filter combined with a range
  // on another field.
  return FsPaths::bookings(*clinicId, _database())
      .whereEqualTo(QStringLiteral("active"), true)
      .where(QStringLiteral("start"), FsFilterOp::GreaterThanOrEqual, DocValue(start))
      .where(QStringLiteral("start"), FsFilterOp::LessThan, DocValue(end))
      .snapshots()
      .map(&sortedBookingsOf);
}

Stream<QList<Booking>> BookingsRepo::watchDay(const QDateTime& moment) const {
  const auto clinicId = currentClinicId();
  if (!clinicId) throw RepoFailure(QStringLiteral("bookings.watchDay"));
  return FsPaths::bookingsForDay(*clinicId, localDayStart(moment), _database()).snapshots().map(&sortedBookingsOf);
}

Stream<QList<Booking>> BookingsRepo::watchByPersonalId(const QString& personalId) const {
  const auto clinicId = currentClinicId();
  if (!clinicId) return Stream<QList<Booking>>::empty();
  // There is no filter on "active" and no sort, unlike the other two lists, so callers must handle
  // cancelled bookings and the order themselves.
  return FsPaths::bookings(*clinicId, _database())
      .whereEqualTo(QStringLiteral("personalId"), personalId)
      .snapshots()
      .map(&bookingsOf);
}

// ---- Writes ----

Task<void> BookingsRepo::createBooking(QDateTime start, int durationMin, std::optional<QString> notes,
                                       QString patientId, QString patientName, QString personalId) {
  // The parameters are taken by value because a coroutine keeps its own copies across co_await,
  // where references to a caller's temporaries could dangle.
  const auto clinicId = currentClinicId();
  if (!clinicId) co_return;
  DocMap data;
  data.insert(QStringLiteral("patientId"), patientId);
  data.insert(QStringLiteral("patientName"), patientName);
  data.insert(QStringLiteral("personalId"), personalId);
  data.insert(QStringLiteral("start"), DocValue(start));
  data.insert(QStringLiteral("durationMin"), durationMin);
  data.insert(QStringLiteral("notes"), DocValue(notes));
  // The day and range lists filter on this field, so a booking stored without it would not show up
  // in watchRange.
  data.insert(QStringLiteral("active"), true);
  data.insert(QStringLiteral("updatedAt"), FsFieldValue::serverTimestamp());
  data.insert(QStringLiteral("createdAt"), FsFieldValue::serverTimestamp());
  const FsCollectionRef bookings = FsPaths::bookings(*clinicId, _database());
  co_await bookings.add(std::move(data));
}

DocMap BookingsRepo::updateBookingPayload(const Booking& booking, const QString& patientId) {
  DocMap data;
  // A merge leaves fields alone that the map does not name, so leaving the key out keeps the
  // stored patient id. An empty string would overwrite it.
  if (!patientId.isEmpty()) data.insert(QStringLiteral("patientId"), patientId);
  data.insert(QStringLiteral("patientName"), booking.patientName);
  data.insert(QStringLiteral("personalId"), booking.personalId);
  data.insert(QStringLiteral("start"), DocValue(booking.start));
  data.insert(QStringLiteral("durationMin"), booking.durationMin);
  // Put in the map even when the booking has no notes; with the key left out, the merge would keep
  // the old text after the user cleared it.
  data.insert(QStringLiteral("notes"), DocValue(booking.notes));
  // Saving an edit of a cancelled booking therefore brings it back into the active lists.
  data.insert(QStringLiteral("active"), true);
  data.insert(QStringLiteral("updatedAt"), FsFieldValue::serverTimestamp());
  return data;
}

Task<void> BookingsRepo::updateBooking(Booking booking, QString patientId) {
  const QString operation = QStringLiteral("bookings.updateBooking");
  const auto clinicId = currentClinicId();
  if (!clinicId) throw RepoFailure(operation);
  // Carries the error out of the handler, so that the RepoFailure below names the operation and
  // takes the original error with it. The signed-out failure above has no such cause.
  std::exception_ptr failure;
  try {
    const FsDocumentRef ref = FsPaths::bookings(*clinicId, _database()).doc(booking.id);
    DocMap data = updateBookingPayload(booking, patientId);
    co_await ref.set(std::move(data), /*merge=*/true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw RepoFailure(operation, failure);
}

Task<void> BookingsRepo::cancelBooking(QString bookingId) {
  const QString operation = QStringLiteral("bookings.cancelBooking");
  const auto clinicId = currentClinicId();
  if (!clinicId) throw RepoFailure(operation);
  std::exception_ptr failure;
  try {
    const FsDocumentRef ref = FsPaths::bookings(*clinicId, _database()).doc(bookingId);
    DocMap data;
    // Just two fields go into the merge, so the patient, time and notes remain readable in
    // watchByPersonalId, which also lists cancelled bookings.
    data.insert(QStringLiteral("active"), false);
    data.insert(QStringLiteral("updatedAt"), FsFieldValue::serverTimestamp());
    co_await ref.set(std::move(data), /*merge=*/true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw RepoFailure(operation, failure);
}

// ---- The day's patients ----

Task<std::optional<QList<Patient>>> BookingsRepo::fetchDayPatientsForCurrentClinic(QDateTime moment,
                                                                                   BadDocumentHandler onBadDocument) {
  const auto clinicId = currentClinicId();
  // None means signed out; a signed-in clinic with no patients that day gets an empty list.
  // Failures of the inner fetch pass through as they are.
  if (!clinicId) co_return std::nullopt;
  QList<Patient> patients = co_await fetchDayPatientsForClinic(*clinicId, moment, std::move(onBadDocument));
  co_return patients;
}

Task<QList<Patient>> BookingsRepo::fetchDayPatientsForClinic(QString clinicId, QDateTime moment,
                                                             BadDocumentHandler onBadDocument) {
  std::exception_ptr failure;
  QList<Patient> patients;
  try {
    const FsQuery query =
        FsPaths::bookingsForDay(clinicId, localDayStart(moment), _database()).orderBy(QStringLiteral("start"));
    FsQuerySnapshot snapshot = co_await query.get();
    QList<std::pair<QString, DocMap>> documents;
    documents.reserve(snapshot.size());
    for (const FsDocumentSnapshot& doc : snapshot.docs) documents.append({doc.id(), doc.data()});
    // Runs inside the try, so an exception thrown by the caller's handler also ends up as a
    // RepoFailure. The patients are complete before the documents are given away below.
    patients = dayPatientsFromDocuments(documents, onBadDocument);
    // A booking may carry a large document: the answer is freed on a worker, not on the event loop.
    releaseOnWorker(std::move(documents));
    releaseOnWorker(std::move(snapshot));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw RepoFailure(QStringLiteral("bookings.fetchDayPatientsForClinic"), failure);
  co_return patients;
}

QList<Patient> BookingsRepo::dayPatientsFromDocuments(const QList<std::pair<QString, DocMap>>& documents,
                                                      const BadDocumentHandler& onBadDocument) {
  QList<Patient> out;
  for (const auto& [id, data] : documents) {
    std::optional<Patient> patient;
    try {
      patient = Patient::fromDizoduRorariBookingDoc(data);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      qCWarning(lcSchedule).noquote() << QStringLiteral("Day patients: booking %1 left out: %2")
                                             .arg(id, exceptionText(error));
      // Called from within the catch block: if the handler throws, the loop ends and the patients
      // gathered so far are lost. When it returns, the next document follows.
      if (onBadDocument) onBadDocument(id, error);
      continue;
    }
    // One of the two names is enough. A document dropped by the next line is neither logged nor
    // reported to the handler, because it was readable and merely lacks data.
    const bool named = !isBlank(patient->firstName) || !isBlank(patient->lastName);
    if (!named || isBlank(patient->personalId)) continue;
    out << std::move(*patient);
  }
  return Patient::sortedByBookingTime(std::move(out));
}

void BookingsRepo::cacheDayPatientsForCurrentClinic(const QDateTime& moment, const QList<Patient>& patients) const {
  const auto clinicId = currentClinicId();
  if (!clinicId) return;
  QList<Patient> copy = patients;
  // QList shares its storage between copies until one changes; detaching gives the cache its own
  // storage at once.
  copy.detach();
  dayPatientsCache().insert(dayPatientsCacheKey(*clinicId, moment), std::move(copy));
}

std::optional<QList<Patient>> BookingsRepo::cachedDayPatientsForCurrentClinic(const QDateTime& moment) const {
  const auto clinicId = currentClinicId();
  if (!clinicId) return std::nullopt;
  const auto& cache = dayPatientsCache();
  // The key contains the clinic id, so after a change of user the lists of the previous clinic are
  // not found.
  const auto it = cache.constFind(dayPatientsCacheKey(*clinicId, moment));
  if (it == cache.constEnd()) return std::nullopt;
  return *it;  // implicitly shared: a caller's change detaches its own copy
}
