// Whether the platform asks for animations to be switched off. Views that animate (entrances,
// pulses, gliding highlights) ask here and show their end state at once when it is true.
//
// The answer is the process's own when it set one (tests, a start-up option), else the platform's
// as last reported: the desktop's "enable animations" setting read through the settings portal on
// Linux, the system's client-area animations setting passed on by the Windows host. Until the
// platform has answered, and where nothing answers, animations stay on. Views read it every time
// they start an animation, so a change takes effect with the next one.
#pragma once

#include <optional>

namespace reduced_motion {

bool enabled();

// Sets the answer for the whole process; nullopt returns to the platform's answer.
void setOverride(std::optional<bool> reduced);

// The platform's answer (true: animations off); nullopt: none known, animations on.
void setPlatformAnswer(std::optional<bool> reduced);
std::optional<bool> platformAnswer();

}  // namespace reduced_motion
