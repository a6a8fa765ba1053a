#!/usr/bin/env bash
# The scan detail page (text and image tabs), the image viewer, the library tab and the capture page
# in each of its states in a real window under a virtual screen: pictures in the light and dark
# themes and in Arabic from right to left.
#   scripts/lib/scans_gallery.sh [folder]      (default: build/scans-gallery)
set -euo pipefail
GALLERY_TOOL=scans_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
