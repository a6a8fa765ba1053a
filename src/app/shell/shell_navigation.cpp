#include "shell/shell_navigation.h"

ShellNavigation& ShellNavigation::instance() {
  static auto* navigation = new ShellNavigation();  // lives until the process ends
  return *navigation;
}
