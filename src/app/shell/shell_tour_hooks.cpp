/*
 * Provides one shared hooks object, created on the first call.
 */
#include "shell/shell_tour_hooks.h"

ShellTourHooks& ShellTourHooks::none() {
  static ShellTourHooks hooks;
  return hooks;
}
