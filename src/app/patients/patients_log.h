// Logging category of the Patients tab and the patient page ("app.patients"). No line names a
// patient: no name, identity number, answer or note, only document ids.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPatients)
