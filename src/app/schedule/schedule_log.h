// Logging category of the clinic's own register: bookings, patients and the day's patients
// ("app.schedule"). No line names a patient: no name, identity number or note, only document ids.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSchedule)
