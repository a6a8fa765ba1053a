// The process's peak resident memory so far (VmHWM), in KiB; -1 where the system does not say.
// Header-only, so that a program can report it without linking the engine.
#pragma once

#include <cstdio>
#include <cstring>

namespace engine {

inline long peakResidentKiB() {
#if defined(__linux__)
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      std::sscanf(line + 6, "%ld", &kib);
      break;
    }
  }
  std::fclose(status);
  return kib;
#else
  return -1;
#endif
}

}  // namespace engine
