/*
 * Turns stored patient data into the texts and lists the page shows, with no state beyond one form
 * template that is built when first needed. patientDetailAnswerText serves both the display and
 * the check for changes, so an answer counts as changed exactly when its shown text differs.
 * Bookings are divided around a given moment and each half gets its own sort order. Question
 * labels come from a chain of sources that ends at the raw key, so a lookup has an answer even for
 * an unknown question.
 */
#include "patients/patient_detail_rules.h"

#include <QStringList>
#include <algorithm>

#include "accounts/form_languages.h"
#include "base/text/bidi_text.h"
#include "base/text/date_fmt.h"
#include "forms/default_health_declaration.h"
#include "schedule/record_values.h"
#include "ui/l10n/app_localizations.h"

namespace {

const QString kBullet = QStringLiteral(" \u2022 ");
const QString kEnDash = QStringLiteral("\u2013");

QString flagText(const QString& label, bool present) {
  return label + QLatin1Char(' ') + (present ? QStringLiteral("\u2713") : kEnDash);
}

}  // namespace

QString patientDetailAnswerText(const DocValue* value) { return record_values::text(value); }

DocMap patientDetailChangedAnswers(const DocMap& stored, const QList<std::pair<QString, QString>>& typed) {
  DocMap changed;
  for (const auto& [question, value] : stored) {
    // The first typed entry for a question counts if there are several.
    const auto it = std::find_if(typed.begin(), typed.end(), [&](const auto& entry) { return entry.first == question; });
    if (it == typed.end()) continue;
    // Texts are compared, not kinds: a stored number 5 whose field still reads "5" is left out,
    // while "6" goes in as the string "6".
    if (it->second != patientDetailAnswerText(&value)) changed.insert(question, it->second);
  }
  return changed;
}

BookingTimeline BookingTimeline::split(const QList<Booking>& bookings, const QDateTime& now) {
  BookingTimeline timeline;
  // The end of a booking plays no part: at 10:00 one that began at 09:30 for 60 minutes is already
  // past, and so is one starting at 10:00 sharp.
  for (const Booking& booking : bookings) (booking.start > now ? timeline.upcoming : timeline.past) << booking;
  timeline.upcoming = Booking::sortedByStart(timeline.upcoming);
  // The swapped comparison puts the newest first; being stable, the sort keeps bookings with equal
  // starts in the order given.
  std::stable_sort(timeline.past.begin(), timeline.past.end(),
                   [](const Booking& a, const Booking& b) { return b.start < a.start; });
  return timeline;
}

namespace patient_detail_text {

QString bookingTitle(const Booking& booking) {
  const QDateTime start = booking.start.toLocalTime();
  // The widening to qint64 comes before the multiplication, so the seconds cannot overflow an int.
  // 09:30 with 45 minutes ends at 10:15; an end after midnight appears as a time alone, without
  // its date.
  const QDateTime end = start.addSecs(qint64(booking.durationMin) * 60);
  // One run written left to right, in every interface.
  return bidi_text::isolated(date_fmt::ymd(start) + kBullet + date_fmt::hm(start) + QLatin1Char(' ') + kEnDash +
                             QLatin1Char(' ') + date_fmt::hm(end));
}

QString bookingSubtitle(const Booking& booking) {
  // Notes made only of spaces are not empty and are shown as they are.
  if (booking.notes && !booking.notes->isEmpty()) return *booking.notes;
  return QStringLiteral("\u2014");
}

QString recordingSubtitle(const PatientRecording& recording, const AppLocalizations& l10n) {
  QStringList parts;
  if (recording.nearestBooking) parts << l10n.patientDetail_nearest(bidi_text::isolated(date_fmt::ymdHm(*recording.nearestBooking)));
  if (!recording.jobStatus.isEmpty()) parts << l10n.patientDetail_status(recording.jobStatus);
  parts << flagText(l10n.patientDetail_audio(), recording.hasAudio);
  parts << flagText(l10n.patientDetail_transcription(), recording.hasTranscript);
  parts << flagText(l10n.patientDetail_summary(), recording.hasSummary);
  return parts.join(kBullet);
}

}  // namespace patient_detail_text

namespace {

// The label of `key` in the form's `language`, else in the first language that has one.
std::optional<QString> labelInForm(const HealthFormTemplate& form, const QString& key, const QString& language) {
  // A blank label counts as none, so the search moves on to the next question or language.
  const auto find = [&key](const std::vector<HealthQuestion>& questions) -> std::optional<QString> {
    for (const HealthQuestion& q : questions)
      if (q.key == key && !q.label.trimmed().isEmpty()) return q.label;
    return std::nullopt;
  };
  if (const std::vector<HealthQuestion>* own = form.questionsByLang.find(language))
    if (std::optional<QString> label = find(*own)) return label;
  for (const auto& [code, questions] : form.questionsByLang)
    if (std::optional<QString> label = find(questions)) return label;
  return std::nullopt;
}

}  // namespace

QString patientDetailQuestionLabel(const QString& key, const QString& language,
                                   const std::optional<HealthFormTemplate>& clinicForm) {
  // The source outranks the language: a label the clinic's form has only in another language still
  // wins over the ready-made form's label in `language`.
  if (clinicForm)
    if (std::optional<QString> label = labelInForm(*clinicForm, key, language)) return *label;
  static const HealthFormTemplate ready = buildDefaultEuHealthDeclarationTemplate();
  if (std::optional<QString> label = labelInForm(ready, key, language)) return *label;
  if (FormCore::isCore(key)) {
    // English steps in only when the whole language is absent. If the language is there but lacks
    // this key, the key itself is returned.
    const OrderedMap<QString>* labels = FormCore::defaultLabels().find(language);
    if (!labels) labels = FormCore::defaultLabels().find(QStringLiteral("en"));
    if (const QString* label = labels ? labels->find(key) : nullptr) return *label;
  }
  return key;
}
