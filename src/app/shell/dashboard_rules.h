// The Home tab's rules that need no view: the greeting by the hour, the header's subtitle, the
// four newest on-device jobs, the state chip of a job, and the start of the next booking of the
// day, which decides whether a stopped recording is processed at once.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "jobs/local_recording_job.h"
#include "schedule/patient.h"
#include "ui/kv/kv_chip.h"

class AppLocalizations;

namespace dashboard_rules {

inline constexpr int kRecentLimit = 4;

enum class DayPart { morning, afternoon, evening };
// Before 12 morning, from 18 evening, afternoon in between.
DayPart dayPartAt(int hour);
// The first word of the trimmed label; none for a missing or blank label.
std::optional<QString> greetingName(const std::optional<QString>& label);
// "Good morning" (by the local hour of `localNow`), followed by the name when there is one after the
// language's own comma ("، " in Arabic).
QString greeting(const QDateTime& localNow, const std::optional<QString>& label, const AppLocalizations& l10n);

// Jobs that the language model works on now (correcting, summarizing or auditing).
bool isProcessing(LocalJobStatus status);
int processingCount(const QList<LocalRecordingJob>& jobs);
// The header's subtitle: the date ("EEEE, MMMM d"), the appointments of today when signed in, the
// jobs in progress when there are any, joined by " · ".
QString subtitle(const QDateTime& localNow, const QString& localeTag, bool hasUser, int patientCount,
                 int processing, const AppLocalizations& l10n);

// Newest first by creation time, at most four.
QList<LocalRecordingJob> recentJobs(const QList<LocalRecordingJob>& jobs);
// The state chip of a job: queued, processing (pulsing), summarized, failed.
KvStateChip::Props chipFor(LocalJobStatus status, const AppLocalizations& l10n);

// Of the booking times of `patients`, the earliest strictly after `now`; none when there is none.
std::optional<QDateTime> nextUpcomingBookingStart(const QList<Patient>& patients, const QDateTime& now);

}  // namespace dashboard_rules
