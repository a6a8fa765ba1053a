#!/usr/bin/env bash
# The Recordings detail frame's views in a real window under a virtual screen: pictures in the light
# and dark themes and in Arabic from right to left.
#   scripts/lib/recordings_frame_gallery.sh [folder]      (default: build/recordings-frame-gallery)
set -euo pipefail
GALLERY_TOOL=recordings_frame_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
