#!/usr/bin/env bash
# The kit's file chooser in the four languages and the About text in Swedish and Arabic, in a real
# window on a 1280×800 virtual screen (GALLERY_SCREEN=1280x720x24 for a shorter one); pictures of
# the whole screen, for a look by eye.
#   scripts/lib/kit_dialogs_gallery.sh [folder]     (default: build/kit-dialogs-gallery)
# GALLERY_WM=<window manager> (e.g. openbox) runs that window manager on the virtual screen first.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
GALLERY="$BUILD_DIR/tests/kit_dialogs_gallery"
for tool in xvfb-run "$GALLERY" ${GALLERY_WM:-}; do
  command -v "$tool" >/dev/null || { echo "kit-dialogs-gallery: $tool is missing" >&2; exit 1; }
done
OUT="${1:-$BUILD_DIR/kit-dialogs-gallery}"
PROFILE="$(mktemp -d /tmp/dizodu-kit-dialogs.XXXXXX)"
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
