#!/usr/bin/env bash
# The component kit's gallery in a real window under a virtual screen: pictures of the whole screen in
# the light and dark themes and in Arabic from right to left, each bare and with the modal dialog
# open, for a look by eye.
#   scripts/lib/kv_gallery.sh [folder]      (default: build/kv-gallery)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${BUILD_DIR:-build}"
GALLERY="$BUILD_DIR/tests/kv_gallery"
for tool in xvfb-run "$GALLERY"; do
  command -v "$tool" >/dev/null || { echo "kv-gallery: $tool is missing (run scripts/setup and scripts/build)" >&2; exit 1; }
done
OUT="${1:-$BUILD_DIR/kv-gallery}"
PROFILE="$(mktemp -d /tmp/dizodu-kv-gallery.XXXXXX)"
trap 'rm -rf "$PROFILE"' EXIT
env HOME="$PROFILE" XDG_CONFIG_HOME="$PROFILE/config" XDG_DATA_HOME="$PROFILE/data" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24 -dpi 96 -nolisten tcp" "$GALLERY" "$OUT"
