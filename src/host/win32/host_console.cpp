#ifdef _WIN32

#include "host_console.h"

#include <windows.h>
#include <io.h>

#include <iostream>

#include "engine/engine.h"

namespace {

void FinishStreamSetup() {
  std::ios::sync_with_stdio(true);
  engine::ResyncOutputStreams();
}

}  // namespace

bool StreamHasValidHandle(FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return false;
  // -1: no handle; -2: the runtime found no standard handle at start-up.
  const intptr_t handle = _get_osfhandle(descriptor);
  if (handle == 0 || handle == -1 || handle == -2) return false;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

bool AttachParentConsole() {
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  // A GUI program's runtime set up its standard streams before the console existed.
  FILE* reopened = nullptr;
  if (!StreamHasValidHandle(stdout)) freopen_s(&reopened, "CONOUT$", "w", stdout);
  if (!StreamHasValidHandle(stderr)) freopen_s(&reopened, "CONOUT$", "w", stderr);
  FinishStreamSetup();
  return true;
}

void AttachDebugConsole() {
  if (!::AllocConsole()) return;
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) _dup2(_fileno(stdout), 1);
  if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) _dup2(_fileno(stdout), 2);
  FinishStreamSetup();
}

#endif  // _WIN32
