// The texts and splits of the patient page that need no widget: an answer as text, the bookings
// before and after a moment, a booking's title line and a recording's subtitle.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "accounts/health_form_template.h"
#include "cloud/firestore/doc_value.h"
#include "recordings/recording_item.h"
#include "schedule/booking.h"

class AppLocalizations;

// An answer as the page shows and edits it: none or null gives empty text, text stays as it is,
// numbers and booleans are written out, anything else in its plain text form.
QString patientDetailAnswerText(const DocValue* value);

// The question an answer was given to, as the clinic reads it: the label of the question `key` in
// `language` (else in another language) of the clinic's form, else of the ready-made health
// declaration, else the identity question's own label; the key itself when none knows it.
QString patientDetailQuestionLabel(const QString& key, const QString& language,
                                   const std::optional<HealthFormTemplate>& clinicForm);

// The answers whose text differs from the stored answer's text, each as the text typed; questions
// the stored answers do not hold are ignored. In the order of `stored`.
DocMap patientDetailChangedAnswers(const DocMap& stored, const QList<std::pair<QString, QString>>& typed);

// The bookings split at a moment: upcoming start strictly after it (earliest first), past at or
// before it (newest first).
struct BookingTimeline {
  QList<Booking> upcoming;
  QList<Booking> past;

  static BookingTimeline split(const QList<Booking>& bookings, const QDateTime& now);
};

// The result of the new-booking dialog.
struct NewBookingConfig {
  int durationMin = 30;
  std::optional<QString> note;  // trimmed; none when blank
};

namespace patient_detail_text {

// "2025-03-12 • 09:30 – 10:15" (local time; the end is the start plus the duration).
QString bookingTitle(const Booking& booking);
// The booking's notes, or "—" without any.
QString bookingSubtitle(const Booking& booking);
// "nearest: 2025-03-12 09:30 • status: done • audio ✓ • transcription – • summary –", the
// nearest booking and the status only when present.
QString recordingSubtitle(const PatientRecording& recording, const AppLocalizations& l10n);

}  // namespace patient_detail_text
