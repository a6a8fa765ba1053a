#!/usr/bin/env bash
# The component kit's gallery in a real window under a virtual screen: pictures of the whole screen in
# the light and dark themes and in Arabic from right to left, each bare and with the modal dialog
# open, for a look by eye.
#   scripts/lib/kv_gallery.sh [folder]      (default: build/kv-gallery)
# GALLERY_TOOL names a sibling gallery of the same build (settings_kit_gallery.sh sets it);
# GALLERY_SCREEN the virtual screen (default 1280x900x24). GALLERY_WM=<window manager> (e.g. openbox)
# runs that window manager on the virtual screen first, so that the pictures show title bars; the
# gallery is then told GALLERY_SUFFIX=-wm (those that read it end their pictures' names with it).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
GALLERY_TOOL="${GALLERY_TOOL:-kv_gallery}"
GALLERY="$BUILD_DIR/tests/$GALLERY_TOOL"
for tool in xvfb-run "$GALLERY" ${GALLERY_WM:-}; do
  command -v "$tool" >/dev/null || { echo "kv-gallery: $tool is missing (run scripts/setup and scripts/build)" >&2; exit 1; }
done
OUT="${1:-$BUILD_DIR/${GALLERY_TOOL//_/-}}"
PROFILE="$(mktemp -d /tmp/dizodu-kv-gallery.XXXXXX)"
trap 'rm -rf "$PROFILE"' EXIT
run() {
  env HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${GALLERY_SCREEN:-1280x900x24} -dpi 96 -nolisten tcp" "$@"
}
if [ -n "${GALLERY_WM:-}" ]; then
  # The window manager takes the screen before the gallery's windows show.
  run bash -c '"$1" >/dev/null 2>&1 & wm=$!; sleep 2; GALLERY_SUFFIX=-wm "$2" "$3"; rc=$?; kill "$wm"; exit "$rc"' \
    _ "$GALLERY_WM" "$GALLERY" "$OUT"
else
  run "$GALLERY" "$OUT"
fi
