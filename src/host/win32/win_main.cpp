// The Windows entry point of the host executable.
#ifdef _WIN32

#include <windows.h>
#include <objbase.h>

#include "entry_arguments.h"
#include "host_console.h"
#include "host_project.h"
#include "host_window.h"
#include "motion_setting.h"

int APIENTRY wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, wchar_t* /*commandLine*/, int /*showCommand*/) {
  // Output goes to the console of the program that started us; under a debugger without one, to a
  // console of our own.
  if (!AttachParentConsole() && ::IsDebuggerPresent()) AttachDebugConsole();

  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  HostProject project = MakeProjectPaths(u"data");
  project.entrypointArgs = CollectEntryArguments();
  AddMotionArgument(project.entrypointArgs, SystemAnimationsOff());

  HostWindow window(project);
  const Win32Window::Point origin{10, 10};
  const Win32Window::Size size{1280, 720};
  if (!window.CreateHostWindow(L"DizoduRorari", origin, size)) return 1;
  window.SetQuitOnClose(true);

  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0)) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }

  ::CoUninitialize();
  return 0;
}

#endif  // _WIN32
