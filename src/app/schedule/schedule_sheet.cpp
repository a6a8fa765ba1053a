#include "schedule/schedule_sheet.h"

#include <utility>

SheetResult SheetResult::save(Booking booking, PatientKv patient) {
  return SheetResult{.booking = std::move(booking), .patient = std::move(patient), .cancel = false};
}

const SheetResult SheetResult::cancelResult{.booking = std::nullopt, .patient = std::nullopt, .cancel = true};

std::optional<PatientKv> ScheduleSheetPatientSelection::initialPatient(const QList<PatientKv>& patients,
                                                                       const std::optional<Booking>& existing) {
  if (!existing) {
    if (patients.isEmpty()) return std::nullopt;
    return patients.first();
  }
  if (std::optional<PatientKv> listed = byPersonalId(patients, existing->personalId)) return listed;
  // Falling back to the first listed patient here would show the booking under someone else's
  // name.
  return placeholderFor(*existing);
}

std::optional<PatientKv> ScheduleSheetPatientSelection::byPersonalId(const QList<PatientKv>& patients,
                                                                     const QString& personalId) {
  for (const PatientKv& patient : patients) {
    if (patient.personalId == personalId) return patient;
  }
  return std::nullopt;
}

PatientKv ScheduleSheetPatientSelection::placeholderFor(const Booking& booking) {
  PatientKv placeholder;
  placeholder.displayName = booking.patientName;
  placeholder.personalId = booking.personalId;
  return placeholder;
}

ScheduleDatePickerBounds ScheduleDatePickerBounds::around(const QDateTime& moment) {
  constexpr qint64 kDay = 24 * 60 * 60;
  // Days are counted in seconds, so a clock change in between can shift the local time of a bound
  // by an hour.
  return {moment.addSecs(-kDaysBack * kDay), moment.addSecs(kDaysAhead * kDay)};
}

QDate ScheduleDatePickerBounds::clamp(const QDate& date) const {
  // Only the days are compared, so both bound days can be picked whole. An invalid date sorts
  // below valid ones and gives the first day.
  const QDate firstDay = first.date();
  const QDate lastDay = last.date();
  if (date < firstDay) return firstDay;
  if (date > lastDay) return lastDay;
  return date;
}
