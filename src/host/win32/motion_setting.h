// The system's animation setting on Windows ("Show animations in Windows": the client-area
// animations of SystemParametersInfo), passed to the application module as an argument, since
// the module's arguments are all that crosses from the host to it.
#pragma once

#ifdef _WIN32

#include <string>
#include <vector>

// The argument that tells the module that animations are off; the module reads it by this name.
inline constexpr const char* kReducedMotionArgument = "--reduced-motion";

// Whether the system asks for animations to be switched off. False when the system does not say.
bool SystemAnimationsOff();

// Appends kReducedMotionArgument to `arguments` when `animationsOff` and it is not there yet.
void AddMotionArgument(std::vector<std::string>& arguments, bool animationsOff);

#endif  // _WIN32
