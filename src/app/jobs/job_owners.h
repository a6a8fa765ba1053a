// Whose on-device jobs are whose. Every job belongs to the account that recorded it: the account
// signed in when its recording started, carried by the recording's draft and by the job, whoever
// is signed in when the recording stops, is taken up after a crash, or is stored again. Only its
// owner sees a job, acts on it, and has it processed.
//
// A job without an owner (stored before jobs had owners, or recorded while nobody was signed in)
// goes to its signer when signed, else to the first account signed in while the list is loaded;
// until then it is shown only while nobody is signed in. A job whose owner could not be read
// (LocalRecordingJob::kOwnerUnreadable) is never given to an account, nor shown to one.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "jobs/local_recording_job.h"

namespace job_owners {

// Whether the job's owner could not be read.
bool ownerUnreadable(const LocalRecordingJob& job);

// Whether `account` (none: nobody signed in) sees and acts on the job.
bool belongsTo(const LocalRecordingJob& job, const std::optional<QString>& account);

// Whether a visit being recorded for `owner` is `account`'s now (none: nobody signed in): its
// owner's, and one recorded while nobody was signed in anyone's, as its job becomes the first
// signed-in account's. Only then is the visit's patient shown and can it be paused or resumed; any
// account may stop it, and the visit stays its owner's.
bool isAccountsRecording(const std::optional<QString>& owner, const std::optional<QString>& account);

// Gives every job without an owner its owner, once someone is signed in (see above); true when
// some job changed and the list is due to be stored.
bool claimUnowned(QList<LocalRecordingJob>& jobs, const std::optional<QString>& account);

// The jobs `account` sees, newest first (jobs created at the same time in the list's order).
QList<LocalRecordingJob> listFor(const QList<LocalRecordingJob>& jobs, const std::optional<QString>& account);

}  // namespace job_owners
