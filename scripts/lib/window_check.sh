#!/usr/bin/env bash
# The root view in a real window under a virtual screen (xvfb-run, the host's window size): signed
# out, the sign-in modal opens; the language chip switches to Arabic with the mouse, and the rebuilt
# content must stay below the modal (the root's stacking order, and the widget the window finds
# under the content's placeholder); a dialog's blurred backdrop lies in place below the window's
# title bar (pixels of the screen). Takes a few seconds. scripts/test runs it; by hand:
#   scripts/lib/window_check.sh                       the check
#   DIZODU_WINDOW_SHOTS=/tmp/shots scripts/lib/window_check.sh --gtest_filter='*Screenshots*'
#                                                     pictures of the whole screen, for a look by eye
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
CHECK="$BUILD_DIR/tests/root_window_check"
for tool in xvfb-run "$CHECK"; do
  command -v "$tool" >/dev/null || { echo "window-check: $tool is missing (run scripts/setup and scripts/build)" >&2; exit 1; }
done
[ $# -gt 0 ] || set -- --gtest_filter='RealWindow.TheLanguageChipSwitchesToArabic*:RealWindowDialog.*'
# A profile of its own: the chosen language and theme of the check stay out of the user's.
PROFILE="$(mktemp -d /tmp/dizodu-window-check.XXXXXX)"
trap 'rm -rf "$PROFILE"' EXIT
env HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x720x24 -dpi 96 -nolisten tcp" "$CHECK" "$@"
