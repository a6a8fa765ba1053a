#!/usr/bin/env bash
# The compact tour overlay in a stand-in phone window under a virtual screen, in the light and dark
# themes and in Arabic from right to left.
#   scripts/lib/tour_guide_gallery.sh [folder]      (default: build/tour-guide-gallery)
set -euo pipefail
GALLERY_TOOL=tour_guide_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
