#!/usr/bin/env bash
# The dialog of a start that cannot hold the documents folder (another computer's lock, an
# unreadable one, a running start of this computer, the question before opening here anyway) in a
# real window on a 1280×800 virtual screen; pictures of the whole screen, for a look by eye.
#   scripts/lib/already_running_gallery.sh [folder]     (default: build/already-running-gallery)
# GALLERY_WM=<window manager> (e.g. openbox) runs that window manager on the virtual screen first,
# so that the pictures show the dialog's title bar and icon.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
GALLERY="$BUILD_DIR/tests/already_running_gallery"
for tool in xvfb-run "$GALLERY" ${GALLERY_WM:-}; do
  command -v "$tool" >/dev/null || { echo "already-running-gallery: $tool is missing" >&2; exit 1; }
done
OUT="${1:-$BUILD_DIR/already-running-gallery}"
PROFILE="$(mktemp -d /tmp/dizodu-already-running.XXXXXX)"
trap 'rm -rf "$PROFILE"' EXIT
run() {
  env HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${GALLERY_SCREEN:-1280x800x24} -dpi 96 -nolisten tcp" "$@"
}
if [ -n "${GALLERY_WM:-}" ]; then
  # The window manager takes the screen before the gallery's windows show.
  run bash -c '"$1" >/dev/null 2>&1 & wm=$!; sleep 2; "$2" "$3"; rc=$?; kill "$wm"; exit "$rc"' \
    _ "$GALLERY_WM" "$GALLERY" "$OUT"
else
  run "$GALLERY" "$OUT"
fi
