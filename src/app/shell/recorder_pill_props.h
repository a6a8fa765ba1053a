// The recorder pill's properties as the shell hands them over: the labels from the catalogue of the
// shell's scope, and a stop through the pill that failed shown in the shell's snack bar. The pill
// is usually gone by the time its stop ends (the recording flag falls first), so the notice goes
// through the shell, which stays; without it the user would take the visit for saved.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/recorder_pill.h"

RecorderPill::Props recorderPillPropsFor(QWidget* shell, std::function<void()> onOpenHome,
                                         std::function<void(bool forAnotherAccount)> onStopped);

// Shows in the shell's snack bar that the stop from the pill failed and the visit was not stored.
void showRecorderPillStopFailed(QWidget* shell);
