/*
 * Reads the Windows client-area animation setting and turns "off" into a single argument for the
 * module.
 */
#ifdef _WIN32

#include "motion_setting.h"

#include <windows.h>

#include <algorithm>

bool SystemAnimationsOff() {
  BOOL animations = TRUE;
  if (!::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0)) return false;
  return animations == FALSE;
}

void AddMotionArgument(std::vector<std::string>& arguments, bool animationsOff) {
  if (!animationsOff) return;
  // Compares the text, so a flag already given on the command line is not added twice.
  if (std::find(arguments.begin(), arguments.end(), kReducedMotionArgument) != arguments.end()) return;
  arguments.emplace_back(kReducedMotionArgument);
}

#endif  // _WIN32
