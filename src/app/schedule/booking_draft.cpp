/*
 * Holds the choices of one booking editor and turns them into a SheetResult. The pick and choose
 * methods change a field and emit changed(); trySave checks the draft and either sets the error or
 * builds the booking. Both the shown end and the saved length go through lengthMin, which depends
 * on whether a time was picked.
 */
#include "schedule/booking_draft.h"

#include <QtGlobal>
#include <utility>

#include "schedule/bookings_repo.h"

namespace {

int minutesOf(QTime time) { return time.hour() * 60 + time.minute(); }

}  // namespace

BookingDraft::BookingDraft(QList<PatientKv> patients, std::optional<Booking> editedBooking,
                           const QDateTime& initialDay, QObject* parent)
    : QObject(parent), _patients(std::move(patients)), _editedBooking(std::move(editedBooking)) {
  // Reads the members, since the constructor's parameters have already been moved from.
  _patient = ScheduleSheetPatientSelection::initialPatient(_patients, _editedBooking);
  const QDateTime from = (_editedBooking ? _editedBooking->start : initialDay).toLocalTime();
  _date = BookingsRepo::localDayStart(from);
  _start = QTime(from.time().hour(), from.time().minute());
  // The clamp affects just the shown time: a stored 23:30 plus 60 minutes gives 23:59 here, while
  // lengthMin still answers 60.
  _end = _addMinutes(_start, _editedBooking ? _editedBooking->durationMin : kNewBookingMinutes);
  if (_editedBooking && _editedBooking->notes) _notes.setText(*_editedBooking->notes);
}

int BookingDraft::_durationMin() const { return minutesOf(_end) - minutesOf(_start); }

int BookingDraft::lengthMin() const {
  if (_editedBooking && !_timesPicked) return _editedBooking->durationMin;
  return _durationMin();
}

QDateTime BookingDraft::savedEnd() const {
  // Adds to a full date-time, so 23:30 plus 60 minutes ends at 00:30 the next day.
  return QDateTime(_date.date(), _start, Qt::LocalTime).addSecs(qint64(lengthMin()) * 60);
}

QTime BookingDraft::_addMinutes(QTime time, int minutes) {
  const int total = qBound(0, minutesOf(time) + minutes, 24 * 60 - 1);
  return QTime(total / 60, total % 60);
}

void BookingDraft::pickStart(QTime picked) {
  // Must be read before _timesPicked is set, which switches lengthMin from the stored length to
  // end minus start. Moving 10:00–10:45 to 14:00 gives 14:45.
  int length = lengthMin();
  if (length < 1) length = kNewBookingMinutes;
  _timesPicked = true;
  _start = QTime(picked.hour(), picked.minute());
  _end = _addMinutes(_start, length);
  Q_EMIT changed();
}

void BookingDraft::pickEnd(QTime picked) {
  _timesPicked = true;
  _end = QTime(picked.hour(), picked.minute());
  Q_EMIT changed();
}

void BookingDraft::pickDate(const QDate& picked) {
  // Noon is a placeholder that localDayStart replaces with midnight. _timesPicked stays as it is,
  // so a new date keeps an edited booking's stored length.
  _date = BookingsRepo::localDayStart(QDateTime(picked, QTime(12, 0), Qt::LocalTime));
  Q_EMIT changed();
}

void BookingDraft::choosePatient(const QString& id) {
  // Cleared first, so an unknown id leaves no patient selected.
  _patient.reset();
  for (const PatientKv& listed : std::as_const(_patients)) {
    if (listed.id == id) {
      _patient = listed;
      break;
    }
  }
  Q_EMIT changed();
}

void BookingDraft::setError(std::optional<BookingDraftError> error) {
  if (_error == error) return;
  _error = error;
  Q_EMIT changed();
}

std::optional<SheetResult> BookingDraft::trySave() {
  // The patient is checked first: with both problems present, the message is selectPatient.
  if (!_patient) {
    setError(BookingDraftError::selectPatient);
    return std::nullopt;
  }
  const int length = lengthMin();
  if (length <= 0) {
    setError(BookingDraftError::endNotAfterStart);
    return std::nullopt;
  }
  setError(std::nullopt);
  const QString notes = _notes.text().trimmed();
  Booking booking;
  booking.id = _editedBooking ? _editedBooking->id : QString();
  booking.start = QDateTime(_date.date(), _start, Qt::LocalTime);
  booking.durationMin = length;
  booking.patientName = _patient->displayName;
  booking.personalId = _patient->personalId;
  if (!notes.isEmpty()) booking.notes = notes;
  return SheetResult::save(std::move(booking), *_patient);
}
