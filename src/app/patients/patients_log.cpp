/*
 * Defines the logging category the patient page writes its warnings to.
 */
#include "patients/patients_log.h"

Q_LOGGING_CATEGORY(lcPatients, "app.patients")
