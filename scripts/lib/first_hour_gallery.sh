#!/usr/bin/env bash
# A user's first screens in a real window on a 1280×800 virtual screen: the Home tab, the booking
# editor over it and its date picker, the Settings tab's plan card and checklists, in English and
# Arabic (or the languages of GALLERY_LANGUAGES, e.g. "en,sv,uk,ar"); pictures of the whole
# screen, for a look by eye. The Settings tab reads the document-database emulator:
#   PEERS=firestore scripts/lib/with_peers.sh scripts/lib/first_hour_gallery.sh [folder]
#   (default folder: build/first-hour-gallery)
# GALLERY_WM=<window manager> (e.g. openbox) runs that window manager on the virtual screen first;
# its pictures end in "-wm".
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
GALLERY="$BUILD_DIR/tests/first_hour_gallery"
for tool in xvfb-run "$GALLERY" ${GALLERY_WM:-}; do
  command -v "$tool" >/dev/null || { echo "first-hour-gallery: $tool is missing" >&2; exit 1; }
done
OUT="${1:-$BUILD_DIR/first-hour-gallery}"
PROFILE="$(mktemp -d /tmp/dizodu-first-hour.XXXXXX)"
trap 'rm -rf "$PROFILE"' EXIT
run() {
  env HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${GALLERY_SCREEN:-1280x800x24} -dpi 96 -nolisten tcp" "$@"
}
if [ -n "${GALLERY_WM:-}" ]; then
  # The window manager takes the screen before the gallery's windows show.
  run bash -c '"$1" >/dev/null 2>&1 & wm=$!; sleep 2; GALLERY_SUFFIX=-wm "$2" "$3"; rc=$?; kill "$wm"; exit "$rc"' \
    _ "$GALLERY_WM" "$GALLERY" "$OUT"
else
  run "$GALLERY" "$OUT"
fi
