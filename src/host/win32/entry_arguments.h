// The host's own command line, as the UTF-8 arguments that the application module receives.
#pragma once

#ifdef _WIN32

#include <string>
#include <vector>

// UTF-8 form of a zero-terminated UTF-16 text. Null, and text that is not valid UTF-16 (such as a
// lone surrogate), give an empty text.
std::string WideToUtf8(const wchar_t* text);

// The process's arguments without the program path, each converted with WideToUtf8 (an argument
// that cannot be converted is passed as an empty text in its place). Empty when the command line
// cannot be split.
std::vector<std::string> CollectEntryArguments();

// The same for a given command line.
std::vector<std::string> CollectEntryArgumentsFrom(const wchar_t* commandLine);

#endif  // _WIN32
