// Console output for a GUI program: the console of the process that started it, or a console of
// its own under a debugger.
#pragma once

#ifdef _WIN32

#include <cstdio>

// Attaches to the console of the parent process. Standard output and error that were not handed
// over by the parent (no handle, or not a valid one) are opened on that console; streams that
// already lead somewhere, such as a redirection to a file, are left alone. Gives false when the
// parent has no console.
bool AttachParentConsole();

// Opens a new console and sends standard output and error to it.
void AttachDebugConsole();

// Whether a C stream is backed by a valid operating-system handle.
bool StreamHasValidHandle(FILE* stream);

#endif  // _WIN32
