#!/usr/bin/env bash
# The whole-app walk (tests/app/app_walk.h) in a real window under a virtual screen, in each
# language: a window system places, sizes and activates the window as a desktop does (its title bar
# and menus take room that the offscreen walk in ctest never loses), so the tour's cards, the pages
# at every size and the keyboard's way are checked where a user meets them. Needs the test peers
# (scripts/test starts them first); by hand:
#   scripts/lib/with_peers.sh scripts/lib/walk_check.sh
#   DIZODU_WALK_SHOTS=/tmp/shots scripts/lib/with_peers.sh scripts/lib/walk_check.sh Arabic
#                                        pictures of the whole screen at each stop, for a look by eye
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
WALK="$BUILD_DIR/tests/test_app"
for tool in xvfb-run "$WALK"; do
  command -v "$tool" >/dev/null || { echo "walk-check: $tool is missing (run scripts/setup and scripts/build)" >&2; exit 1; }
done
[ $# -gt 0 ] || set -- English Swedish Ukrainian Arabic
if [ -n "${DIZODU_WALK_SHOTS:-}" ]; then mkdir -p "$DIZODU_WALK_SHOTS"; fi
LOG="$(mktemp /tmp/dizodu-walk-check.XXXXXX)"
trap 'rm -f "$LOG"' EXIT
status=0
for language in "$@"; do
  # The app's own log lines go to the file; it is shown when the walk finds something.
  if env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24 -dpi 96 -nolisten tcp" \
    "$WALK" --gtest_filter="AppWalk.EveryViewIsWholeIn$language" >"$LOG" 2>&1; then
    echo "walk-check: the whole app in a real window, $language: whole"
  else
    echo "walk-check: the whole app in a real window, $language: FAILED" >&2
    grep -v '^app\.' "$LOG" | tail -n 80 >&2
    status=1
  fi
done
exit "$status"
