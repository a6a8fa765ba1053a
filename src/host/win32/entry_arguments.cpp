/*
 * Splits the process's command line with the Windows parser and converts each argument from UTF-16
 * to UTF-8, leaving out the program path.
 */
#ifdef _WIN32

#include "entry_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

std::string WideToUtf8(const wchar_t* text) {
  if (!text) return {};
  // The measured length counts the terminating zero.
  const int measured = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  const int length = measured - 1;
  // A failed measurement gives 0 - 1 = -1 and an empty text 1 - 1 = 0, so both end here.
  if (length <= 0) return {};
  std::string utf8(static_cast<size_t>(length), '\0');
  // Passing the length without the terminator makes the output fill the string exactly: a text
  // that measures 3 is written as 2 bytes.
  const int written = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(std::wcslen(text)),
                                            utf8.data(), length, nullptr, nullptr);
  if (written == 0) return {};
  return utf8;
}

std::vector<std::string> CollectEntryArgumentsFrom(const wchar_t* commandLine) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(commandLine, &count);
  if (!argv) return arguments;
  // The first entry is the program's own path.
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
  ::LocalFree(argv);
  return arguments;
}

std::vector<std::string> CollectEntryArguments() { return CollectEntryArgumentsFrom(::GetCommandLineW()); }

#endif  // _WIN32
