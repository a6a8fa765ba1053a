// What the booking editor works with besides its draft: the patient it opens with, the value it
// closes with, and the range of days its date picker offers.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "schedule/booking.h"
#include "schedule/patient_kv.h"

// What the editor closes with: a booking to save with its patient, or the request to cancel the
// edited booking. Closing without either gives no result at all.
struct SheetResult {
  std::optional<Booking> booking;  // for a new booking its id is empty
  std::optional<PatientKv> patient;
  bool cancel = false;

  static SheetResult save(Booking booking, PatientKv patient);
  // The one cancel result: cancel set, neither booking nor patient.
  static const SheetResult cancelResult;
};

struct ScheduleSheetPatientSelection {
  // Without an existing booking the first patient of the list (none for an empty list); with one,
  // the listed patient of its personal id, else a placeholder made from the booking.
  static std::optional<PatientKv> initialPatient(const QList<PatientKv>& patients,
                                                 const std::optional<Booking>& existing);
  // The first patient whose personal id equals `personalId` exactly.
  static std::optional<PatientKv> byPersonalId(const QList<PatientKv>& patients, const QString& personalId);
  // Stands for a booked patient missing from the list: empty id and answers, the booking's name and
  // personal id, nothing else.
  static PatientKv placeholderFor(const Booking& booking);
};

// The first and last moment a date may be picked from.
struct ScheduleDatePickerBounds {
  static constexpr int kDaysBack = 365;
  static constexpr int kDaysAhead = 1095;

  QDateTime first;
  QDateTime last;

  // `moment` less 365 and plus 1095 days of 24 hours.
  static ScheduleDatePickerBounds around(const QDateTime& moment);
  // `date` moved to the nearest bound when it lies outside them; the bounds are never widened.
  QDate clamp(const QDate& date) const;
};
