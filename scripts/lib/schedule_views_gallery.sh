#!/usr/bin/env bash
# The Schedule tab's day and week views in a real window under a virtual screen: pictures of the
# whole screen in the light and dark themes and in Arabic from right to left.
#   scripts/lib/schedule_views_gallery.sh [folder]      (default: build/schedule-views-gallery)
set -euo pipefail
GALLERY_TOOL=schedule_views_gallery exec "$(dirname "$0")/kv_gallery.sh" "$@"
