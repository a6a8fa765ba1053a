/*
 * Turns the clock, the patients and the recording jobs into the texts, chips and picks that the
 * Home tab shows. The functions keep no state between calls, and the current time is passed in
 * rather than read, so the same input gives the same result. Small rules feed the larger ones:
 * dayPartAt and greetingName make up the greeting, and isProcessing decides what processingCount
 * counts, a number that subtitle takes as a parameter.
 */
#include "shell/dashboard_rules.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "base/text/date_fmt.h"
#include "ui/l10n/app_localizations.h"

namespace dashboard_rules {

namespace {

// Used for jobs without words as well as for queued ones.
constexpr QRgb kQueued = 0xFF8A7D72;
constexpr QRgb kProcessing = 0xFFD68B3E;
constexpr QRgb kSummarized = 0xFF7A8C6A;
constexpr QRgb kFailed = 0xFFB3402C;

const QString& separator() {
  static const QString dot = QStringLiteral(" · ");
  return dot;
}

}  // namespace

// Hours 11, 12, 17 and 18 give morning, afternoon, afternoon and evening. An invalid QTime reports
// hour -1 and so counts as morning.
DayPart dayPartAt(int hour) {
  if (hour < 12) return DayPart::morning;
  if (hour >= 18) return DayPart::evening;
  return DayPart::afternoon;
}

std::optional<QString> greetingName(const std::optional<QString>& label) {
  if (!label) return std::nullopt;
  const QString trimmed = label->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Trimming comes first because leading blanks would make the first part empty. "  Anna  Lee "
  // gives "Anna".
  return trimmed.split(QRegularExpression(QStringLiteral("\\s+"))).constFirst();
}

QString greeting(const QDateTime& localNow, const std::optional<QString>& label, const AppLocalizations& l10n) {
  QString text;
  switch (dayPartAt(localNow.time().hour())) {
    case DayPart::morning: text = l10n.home_greetingMorning(); break;
    case DayPart::afternoon: text = l10n.home_greetingAfternoon(); break;
    case DayPart::evening: text = l10n.home_greetingEvening(); break;
  }
  if (const std::optional<QString> name = greetingName(label)) return l10n.home_greetingWithName(text, *name);
  return text;
}

// chipFor groups the same three states under its processing chip; a new working state belongs in
// both places.
bool isProcessing(LocalJobStatus status) {
  return status == LocalJobStatus::correcting || status == LocalJobStatus::summarizing ||
         status == LocalJobStatus::auditing;
}

int processingCount(const QList<LocalRecordingJob>& jobs) {
  return int(std::count_if(jobs.begin(), jobs.end(), [](const LocalRecordingJob& j) { return isProcessing(j.status); }));
}

QString subtitle(const QDateTime& localNow, const QString& localeTag, bool hasUser, int patientCount,
                 int processing, const AppLocalizations& l10n) {
  QStringList parts{date_fmt::localizedPattern(localNow, localeTag, QStringLiteral("EEEE, MMMM d"))};
  // Zero appointments are still shown to a signed-in user, whereas zero jobs in progress are left
  // out.
  if (hasUser) parts << l10n.home_subAppointments(patientCount);
  if (processing > 0) parts << l10n.home_subProcessing(processing);
  return parts.join(separator());
}

QList<LocalRecordingJob> recentJobs(const QList<LocalRecordingJob>& jobs) {
  // The newest few, picked in one pass: the list is not copied or sorted whole at every change of
  // a visit. Of two at the same time, the one listed first comes first.
  std::vector<qsizetype> newest;
  newest.reserve(kRecentLimit + 1);
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    // Finds the first kept job that is older than job i, so one of equal time goes behind those
    // already kept. Creation times 5, 9, 7, 9, 8 end as 9, 9, 8, 7: the 8 goes in third and pushes
    // the 5 out.
    const auto later = std::upper_bound(newest.begin(), newest.end(), i, [&jobs](qsizetype a, qsizetype b) {
      return jobs[a].createdAt > jobs[b].createdAt;
    });
    // Four kept jobs are at least as new, so this one can't make the list.
    if (later - newest.begin() >= kRecentLimit) continue;
    newest.insert(later, i);
    if (qsizetype(newest.size()) > kRecentLimit) newest.pop_back();
  }
  QList<LocalRecordingJob> recent;
  for (const qsizetype i : newest) recent << jobs[i];
  return recent;
}

KvStateChip::Props chipFor(LocalJobStatus status, const AppLocalizations& l10n) {
  switch (status) {
    case LocalJobStatus::queued:
      return {l10n.home_chipQueued(), SymbolIcon{0xEFD6}, QColor::fromRgba(kQueued), false};
    case LocalJobStatus::correcting:
    case LocalJobStatus::summarizing:
    case LocalJobStatus::auditing:
      return {l10n.home_chipProcessing(), SymbolIcon{0xE1B8}, QColor::fromRgba(kProcessing), true};
    case LocalJobStatus::done:
      return {l10n.home_chipSummarized(), SymbolIcon{0xF0BE}, QColor::fromRgba(kSummarized), false};
    case LocalJobStatus::failed:
      return {l10n.home_chipFailed(), SymbolIcon{0xF8B6}, QColor::fromRgba(kFailed), false};
    case LocalJobStatus::noWords:
      return {l10n.visit_keeping_chipNoWords(), SymbolIcon{0xE02B}, QColor::fromRgba(kQueued), false};
  }
  // Reached only by a value outside the listed states.
  return {};
}

std::optional<QDateTime> nextUpcomingBookingStart(const QList<Patient>& patients, const QDateTime& now) {
  std::optional<QDateTime> next;
  for (const Patient& p : patients) {
    const QDateTime start = p.nearestBookingDate.dateTime();
    // A booking that starts exactly now is skipped. At 10:00, starts of 10:00, 11:30 and 10:45
    // give 10:45. No limit to the day is applied here; the list passed in sets it.
    if (!start.isValid() || start <= now) continue;
    if (!next || start < *next) next = start;
  }
  return next;
}

}  // namespace dashboard_rules
