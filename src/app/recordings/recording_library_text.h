// The sort keys of the library list and the text forms of the library's small records, as debug
// output and log lines show them. Patient-free: a PatientRecording carries no patient.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "recordings/recording_item.h"

// In declaration order: the date (the default), the patient name, the file name.
enum class RecordingLibrarySortField { date, patientName, fileName };

// "RecordingLibrarySortField." and the value's name.
QString toString(RecordingLibrarySortField field);

// "PatientRecording(audioFileName: …, hasAudio: …, hasTranscript: …, hasSummary: …, jobStatus: …,
// createdAt: …, updatedAt: …, nearestBooking: …)", each value in its own text form: booleans as
// true/false, an absent time as null, a time as "2024-03-05 07:08:09.000" (a "Z" after a UTC one).
QString toString(const PatientRecording& recording);

namespace recording_library_text {
QString dateTime(const std::optional<QDateTime>& value);
}  // namespace recording_library_text
