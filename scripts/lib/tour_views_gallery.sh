#!/usr/bin/env bash
# The guided tour's cards and spotlight in a real window under a virtual screen, in the light and
# dark themes and in Arabic from right to left.
#   scripts/lib/tour_views_gallery.sh [folder]      (default: build/tour-views-gallery)
set -euo pipefail
GALLERY_TOOL=tour_views_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
