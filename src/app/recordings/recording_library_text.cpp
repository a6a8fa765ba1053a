/*
 * Builds the text forms by plain concatenation; the record's form sends its three times through
 * the same helper, so absent values look alike.
 */
#include "recordings/recording_library_text.h"

QString toString(RecordingLibrarySortField field) {
  QString name;
  // A value outside the enum matches no case and leaves the name empty, so the result is the bare
  // prefix.
  switch (field) {
    case RecordingLibrarySortField::date: name = QStringLiteral("date"); break;
    case RecordingLibrarySortField::patientName: name = QStringLiteral("patientName"); break;
    case RecordingLibrarySortField::fileName: name = QStringLiteral("fileName"); break;
  }
  return QStringLiteral("RecordingLibrarySortField.") + name;
}

namespace recording_library_text {

QString dateTime(const std::optional<QDateTime>& value) {
  // An invalid time counts as absent.
  if (!value || !value->isValid()) return QStringLiteral("null");
  // Only a time whose spec is UTC keeps its clock and gets the "Z". Others are turned into local
  // time: 07:08:09 at +03:00 reads 05:08:09.000 on a computer at +01:00, with no offset shown.
  const bool utc = value->timeSpec() == Qt::UTC;
  const QDateTime shown = utc ? *value : value->toLocalTime();
  return shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + (utc ? QStringLiteral("Z") : QString());
}

}  // namespace recording_library_text

QString toString(const PatientRecording& r) {
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  using recording_library_text::dateTime;
  return QStringLiteral("PatientRecording(audioFileName: ") + r.audioFileName + QStringLiteral(", hasAudio: ") +
         flag(r.hasAudio) + QStringLiteral(", hasTranscript: ") + flag(r.hasTranscript) +
         QStringLiteral(", hasSummary: ") + flag(r.hasSummary) + QStringLiteral(", jobStatus: ") + r.jobStatus +
         QStringLiteral(", createdAt: ") + dateTime(r.createdAt) + QStringLiteral(", updatedAt: ") +
         dateTime(r.updatedAt) + QStringLiteral(", nearestBooking: ") + dateTime(r.nearestBooking) +
         QStringLiteral(")");
}
