// The signals with which the system or a terminal ends a process (SIGTERM at the end of a session or
// a shutdown, SIGINT for Ctrl-C, SIGHUP when the terminal goes) quit the application on its event
// loop instead of ending the process on the spot, so that what ends with the application ends (the
// documents folder's lock is given up). A second such signal while the quit runs ends the process
// at once, as the signal would have without this. Nothing happens on Windows, where the system
// ends a windowed application through its window.
#pragma once

namespace termination_signals {

// Installs the handlers once; later calls do nothing. Needs the application object.
void install();

}  // namespace termination_signals
