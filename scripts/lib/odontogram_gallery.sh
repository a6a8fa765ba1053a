#!/usr/bin/env bash
# The chart's views (mini mouth, quadrant views, dictation views, tooth sheet, chart page and the
# overview of a recording's marks) in a real window under a virtual screen: pictures in the light
# and dark themes and in Arabic from right to left.
#   scripts/lib/odontogram_gallery.sh [folder]      (default: build/odontogram-gallery)
set -euo pipefail
GALLERY_TOOL=odontogram_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
