// The booking editor's time and date pickers: small modal layers over the window, each a titled
// card placed by the field it was opened from (`context`), that complete with the picked value,
// or with none when they were closed without a choice (a click beside them, Escape, or the
// picker's cancel button). Both work from the keyboard: digits are typed into the time, the arrow
// keys move through the days, and Enter takes the value. Neither blocks: the editor awaits them
// on the event loop.
#pragma once

#include <QDate>
#include <QTime>
#include <optional>

#include "base/async/task.h"
#include "schedule/schedule_sheet.h"

class QWidget;

namespace booking_pickers {

inline constexpr const char* kTimePickerName = "bookingTimePicker";
inline constexpr const char* kTimeEditName = "bookingTimeEdit";
inline constexpr const char* kTimeOkName = "bookingTimeOk";
inline constexpr const char* kTimeCancelName = "bookingTimeCancel";
inline constexpr const char* kDatePickerName = "bookingDatePicker";
inline constexpr const char* kCalendarName = "bookingDateCalendar";
inline constexpr const char* kDateCancelName = "bookingDateCancel";

// Opens with `initial` (hours and minutes, 24-hour clock).
Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial);
// Offers the days from `bounds.first` to `bounds.last` and opens at `initial`, moved to the nearest
// bound when it lies outside them.
Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, ScheduleDatePickerBounds bounds);

}  // namespace booking_pickers
