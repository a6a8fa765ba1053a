// Whether the platform asks for animations to be switched off. Views that animate (entrances,
// pulses, gliding highlights) ask here and show their end state at once when it is true.
//
// Qt reports no such setting on this platform, so the answer is off unless the process sets it
// (tests, or a start-up option); views read it every time they start an animation, so a change takes
// effect with the next one.
#pragma once

#include <optional>

namespace reduced_motion {

bool enabled();

// Sets the answer for the whole process; nullopt returns to the platform's answer (off).
void setOverride(std::optional<bool> reduced);

}  // namespace reduced_motion
