// The editable state of one opened booking editor: the patient, the day, start and end, the notes
// and the validation message. It writes nothing; saving only yields the result the editor closes
// with. Every change is announced through changed(); typing in the notes is not a change of the
// draft (the notes field writes straight into its controller).
//
// An edited booking keeps its stored length until the user picks a new start or end: the picked end
// never passes 23:59, so a booking that runs past midnight would otherwise be shortened by just
// opening and saving it. The end the editor shows is the one a save stores (`savedEnd`).
#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <optional>

#include "schedule/booking.h"
#include "schedule/patient_kv.h"
#include "schedule/schedule_sheet.h"
#include "ui/kv/kv_text_field.h"

// Why a save was refused; the editor shows it as its message.
enum class BookingDraftError { selectPatient, endNotAfterStart };

class BookingDraft : public QObject {
  Q_OBJECT
 public:
  static constexpr int kNewBookingMinutes = 30;

  // `initialDay` gives a new booking its day and start time; an edited booking brings its own.
  BookingDraft(QList<PatientKv> patients, std::optional<Booking> editedBooking, const QDateTime& initialDay,
               QObject* parent = nullptr);

  const QList<PatientKv>& patients() const { return _patients; }
  const std::optional<Booking>& editedBooking() const { return _editedBooking; }
  bool isEdit() const { return _editedBooking.has_value(); }
  const std::optional<PatientKv>& patient() const { return _patient; }
  // Local midnight of the booking's day.
  const QDateTime& date() const { return _date; }
  QTime start() const { return _start; }
  QTime end() const { return _end; }
  // Where the booking a save stores ends: start plus `lengthMin`, past midnight for an edited
  // booking whose stored length runs there.
  QDateTime savedEnd() const;
  KvTextController* notes() { return &_notes; }
  const std::optional<BookingDraftError>& error() const { return _error; }
  // The length a save stores: the edited booking's own until a time was picked, else end − start.
  int lengthMin() const;

  // A picked start keeps the booking's length (30 minutes when it is not positive).
  void pickStart(QTime picked);
  // A picked end is taken as it is; the save checks it.
  void pickEnd(QTime picked);
  // Stored as the day's local midnight.
  void pickDate(const QDate& picked);
  // The listed patient of that document id; none when no listed patient has it.
  void choosePatient(const QString& id);

  // The save result, or none after setting the message that keeps the editor open.
  std::optional<SheetResult> trySave();

 Q_SIGNALS:
  void changed();

 private:
  // End minus start in minutes; zero or negative while the user edits.
  int _durationMin() const;
  // Minutes added to a time of day, clamped to 00:00 … 23:59.
  static QTime _addMinutes(QTime time, int minutes);
  void setError(std::optional<BookingDraftError> error);

  QList<PatientKv> _patients;
  std::optional<Booking> _editedBooking;
  std::optional<PatientKv> _patient;
  QDateTime _date;
  QTime _start;
  QTime _end;
  KvTextController _notes;
  std::optional<BookingDraftError> _error;
  bool _timesPicked = false;
};
